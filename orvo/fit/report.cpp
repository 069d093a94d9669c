// The fit report, on the screen and in the results file, and reading a results file
// back into the parameter set.
#include <algorithm>
#include <cmath>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "kernels/record_fields.h"
#include "orvo/fit/engine.h"
#include "orvo/shell/files.h"

namespace orvo {

using common::fmt_g;
using common::fmt_i;
using common::FreeLine;
using common::pad;

namespace {

const std::string DASH(93, '-');

// The results name without its code and ending ("sample1.pol.res" gives "sample1."),
// from the first blank among its first 31 characters, at most 23.
std::string results_name_field(const std::string& results_name) {
  const std::string head = pad(results_name, 31);
  const std::size_t blank = head.find(' ');
  const int n = std::min(blank == std::string::npos ? 23 : static_cast<int>(blank) + 1, 23);
  return pad(n - 8 > 0 ? head.substr(0, n - 8) : "", 31);
}

bool lm_method(const std::string& method) { return method.compare(0, 3, "sin") != 0; }

std::string name_of(const FitReport& r, int i) {
  return i >= 1 && i <= r.par.np ? pad(r.names[i - 1], FIT_NAME_LEN) : pad("", FIT_NAME_LEN);
}

namespace rf = kernels::fields;
using kernels::field_text;

std::string free_row(const FitReport& r, int i) {
  const float lo = r.par.lower[i - 1], hi = r.par.upper[i - 1];
  std::string row = name_of(r, i) + " (" + field_text(rf::results_index, i) + ")" +
                    field_text(rf::results_free_value, r.values[i - 1]) + " " + fmt_g(r.errors[i - 1], 8, 1);
  if (std::fabs(lo) < 1.0e-35f && std::fabs(hi) < 1.0e-35f) return row;
  return row + "  " + " [" + field_text(rf::results_lower, lo) + "," + field_text(rf::results_upper, hi) + "]";
}

std::string fixed_row(const FitReport& r, int i) {
  std::string row = name_of(r, i) + " (" + field_text(rf::results_index, i) + ")" +
                    field_text(rf::results_fixed_value, r.values[i - 1]);
  if (!r.par.correlated(i - 1)) return row;
  const int j = r.par.partner[i - 1];
  return row + "  " + name_of(r, j) + " (" + field_text(rf::results_partner, j) + ")" +
         field_text(rf::results_offset, r.par.offset[i - 1]) + "," + field_text(rf::results_slope, r.par.slope[i - 1]);
}

}  // namespace

std::vector<std::string> fitwin(const FitReport& r) {
  const FitParameters& par = r.par;
  const bool lm = lm_method(r.method);
  std::vector<std::string> out;
  auto line = [&](const std::string& s) { out.push_back(s); };
  auto blank = [&] { out.push_back(" "); };
  auto free_line = [&](const FreeLine& f) { out.push_back(f.str()); };

  line(DASH);
  blank();
  line(" " + pad(r.version, HIST_LEN));
  blank();
  line("fit of: " + results_name_field(r.results_name) + " with fit mode: " + pad(r.fitname, FIT_NAME_LEN));
  line("fit method: " + pad(r.method, 80));
  blank();
  line(" " + r.time + " " + r.date);
  blank();
  line(" " + pad(r.title, TITLE_LEN));
  blank();
  line(DASH);
  blank();
  std::string counts = "no. of total, free, correlated and confined parameters:";
  for (int c = 0; c < 4; ++c)
    counts += field_text(rf::results_count[c], std::array{par.np, par.free_count, par.correlated_count,
                                                          par.confined_count}[static_cast<std::size_t>(c)]);
  line(counts + " ");
  blank();
  line(DASH);
  blank();
  line(" variable fit parameters:");
  blank();
  line(" name                index    value        error");
  if (par.confined_count != 0) line(" " + std::string(47, ' ') + "      confining interval");
  blank();
  for (int k = 0; k < par.free_count; ++k) line(free_row(r, par.lista[k]));
  blank();
  if (par.np > par.free_count) {
    line(DASH);
    blank();
    line(" fixed fit parameters:");
    blank();
    line(" name                index    value    ");
    if (par.correlated_count != 0)
      line(" " + std::string(38, ' ') + "  linear correlation to    with offset and slope");
    blank();
    for (int k = par.free_count; k < par.np; ++k) line(fixed_row(r, par.lista[k]));
    blank();
  }
  line(DASH);
  blank();
  free_line(FreeLine() << "chi:                      " << r.chi);
  free_line(FreeLine() << "R[%]:                     " << r.r);
  free_line(FreeLine() << "goodness of fit:          " << r.q);
  blank();
  if (lm)
    free_line(FreeLine() << (r.converged != 0 ? "fit converged  at lambda: " : "no convergence at lambda: ") << r.lambda
                         << " after: " << r.steps << " iteration steps");
  blank();
  free_line(FreeLine() << "no. of data fitted:       " << r.n);
  free_line(FreeLine() << "no. of independend data:  " << r.nind);
  free_line(FreeLine() << "degrees of freedom:       " << r.dof);
  blank();
  free_line(FreeLine() << "minimum x:                " << r.xmin);
  free_line(FreeLine() << "maximum x:                " << r.xmax);
  blank();
  line(DASH);
  blank();
  line(" fit control parameters: ");
  if (lm) {
    free_line(FreeLine() << "- convergence criterion (delta(chisq)/chisq): " << r.convergence_criterion);
    free_line(FreeLine() << "- finite step for numerical derivative      : " << r.finite_difference);
  }
  free_line(FreeLine() << "- error mode for individual data points     : " << r.error_mode);
  free_line(FreeLine() << "- confidence limit for error estimation     : " << r.confidence_limit);
  blank();
  line(DASH);
  if (par.free_count > 1) {
    blank();
    line(" correlation matrix of variable parameters: ");
    blank();
    std::string head = "    ";
    for (int q = 0; q < par.free_count - 1; ++q) head += fmt_i(par.lista[q], 5) + " ";
    line(head);
    blank();
    for (int p = 1; p < par.free_count; ++p) {
      std::string row = " " + fmt_i(par.lista[p], 2) + " ";
      for (int q = 0; q < p; ++q)
        row += common::fmt_f(r.corr[(par.lista[p] - 1) * LM_LD + (par.lista[q] - 1)], 5, 2) + " ";
      line(row);
    }
    blank();
    line(DASH);
  }
  blank();
  blank();
  return out;
}

FitReport make_report(Dialogue& d, const char* method) {
  const FitCon& fc = d.ctx.fitcon;
  FitReport r;
  r.par = d.par;
  r.convergence_criterion = fc.convergence_criterion;
  r.finite_difference = fc.finite_difference;
  r.confidence_limit = fc.confidence_limit;
  r.names = d.values.names;
  r.values = d.values.p;
  r.errors = d.values.perr;
  r.fitname = d.fitname;
  r.method = method;
  r.results_name = d.s.results_name;
  r.title = d.title;
  r.version = d.s.version_copy;
  r.error_mode = fc.error_mode;
  return r;
}

void report_to_screen(Dialogue& d, FitReport r) {
  timdat(d.ctx, r.time, r.date);
  for (const auto& l : fitwin(r)) d.ctx.con.raw_line(l);
}

bool report_to_file(Dialogue& d, FitReport r, const common::FileId* asked) {
  timdat(d.ctx, r.time, r.date);
  TextFile f;
  std::string status = "unknown";
  if (filopn(d.ctx, f, d.s.results_name, status, asked) != 0) return false;
  for (const auto& l : fitwin(r)) f.write_line(l);
  status = "keep";
  return filcls(d.ctx, f, status) == 0;
}

namespace {

// The file the report goes to, as results_target decides it; asked: what stood there.
// named: the user typed the name. false when left.
bool find_target(Dialogue& d, bool question, bool named, common::FileId& asked) {
  std::string name = d.s.results_name;
  const std::string n = file_name(name);
  asked = common::link_id(n);
  if (!asked.exists) return true;
  if (!question && (asked == d.s.results_agreed || (!asked.link && own_output(n, Output::results)))) return true;
  bool exists = false;
  if (filinq(d.ctx, name, 'd', exists, &asked, Output::results, named) != 0) return false;
  d.s.results_name = name_field(file_name(name));
  d.s.results_agreed = asked;
  return true;
}

}  // namespace

bool results_target(Dialogue& d, bool question) {
  common::FileId asked;
  return find_target(d, question, false, asked);
}

Outcome write_results(Dialogue& d, FitReport r, std::string_view who, bool question) {
  auto& con = d.ctx.con;
  bool named = false, looked_again = false, write_failed = false;
  // Left at a question after a write that failed: the step failed, not the user's leaving.
  auto ended = [&] { return write_failed ? Outcome::failed : Outcome::left; };
  for (;;) {
    common::FileId asked;
    if (!find_target(d, question, named, asked)) return ended();
    r.results_name = d.s.results_name;
    if (report_to_file(d, r, &asked)) return Outcome::taken;
    const std::string name = file_name(d.s.results_name);
    // Made or changed by another since it was looked at: looked at again, once.
    if (common::link_id(name) != asked && !looked_again) {
      looked_again = true;
      continue;
    }
    if (!who.empty()) con.line(naming(std::string(who) + ": open/close file error", name));
    write_failed = true;
    con.line("another name for the results file:");
    std::string other = name_field("");
    if (fildia(d.ctx, other, 'r') != 0) return ended();
    d.s.results_name = name_field(file_name(other));
    named = question = true;
    looked_again = false;
  }
}

namespace {

// The parameter set as a results file gives it, taken over only when read whole.
struct ReadBack {
  int free_count = 0, correlated_count = 0, confined_count = 0;
  std::array<int, FIT_MAX_PARAMETERS> lista{};
  std::array<float, FIT_MAX_PARAMETERS> value{}, lower{}, upper{}, offset{}, slope{};
  std::array<int, FIT_MAX_PARAMETERS> partner{};
};

enum class Read { ok, wrong_format, refused };

struct Lines {
  TextFile& f;
  std::string name;  // the file, as its messages name it
  std::string line;
  std::string fault;  // why a number read broke the number rule or did not read, naming the line
  bool next() { return f.read_line(line); }
  bool skip(int n) {
    for (int i = 0; i < n; ++i)
      if (!next()) return false;
    return true;
  }
  std::string col(int first, int width) const { return common::column(line, first, width); }
  // Whether the field's room holds anything.
  bool present(const kernels::RecordField& at) const {
    return !common::trim(common::blank_out(common::column(line, at.at.room_first(), at.at.lead + at.at.width))).empty();
  }
  // orvo wrote the file, a person may have edited it: "1.5 2" is never 1.52, nor
  // "1111.1795" cut to the columns of its field.
  template <class T>
  bool field(const kernels::RecordField& at, T& v) {
    return checked(kernels::read_record_field(line, at, v));
  }
  // A row of numbers from column `from` on, a name of 20 characters at name_at a text: a
  // comma between digits is a decimal comma, whatever field it falls in; of `expected`
  // numbers only `found` are there. False with the fault set.
  bool row(int from, int found, int expected, int name_at = 0) {
    if (fault.empty()) {
      std::string numbers = line;
      if (name_at > 0 && numbers.size() >= static_cast<std::size_t>(name_at)) {
        const std::size_t n = std::min<std::size_t>(FIT_NAME_LEN, numbers.size() - (name_at - 1));
        numbers.replace(name_at - 1, n, n, ' ');
      }
      // The row's own marks around its numbers are no part of a token.
      for (char& c : numbers)
        if (std::string_view("()[]").find(c) != std::string_view::npos) c = ' ';
      const std::string_view rest =
          std::string_view(numbers).substr(std::min(numbers.size(), static_cast<std::size_t>(from - 1)));
      if (const common::TokenFault comma = common::find_decimal_comma(rest))
        refuse(comma.text());
      else if (found < expected)
        refuse(short_of(rest, found, expected));
    }
    return fault.empty();
  }

 private:
  void refuse(const std::string& why) { fault = name + ", line " + std::to_string(f.line_number()) + ": " + why; }
  // Why a row holds too few numbers: its first token that is no number, or the count, and
  // for a row of none the line as it stands (a line of text where a row should be).
  std::string short_of(std::string_view row, int found, int expected) const {
    // The comma between the limits is no token either.
    std::string rest(row);
    for (char& c : rest)
      if (c == ',' || c == '\t') c = ' ';
    for (std::size_t at = rest.find_first_not_of(' '); at != std::string::npos; at = rest.find_first_not_of(' ', at)) {
      const std::size_t end = std::min(rest.find(' ', at), rest.size());
      float v = 0.0f;
      if (const common::TokenFault why = common::read_field(std::string_view(rest).substr(at, end - at), v))
        return why.text();
      at = end;
    }
    const std::string shown = common::trim(line);
    const std::string count =
        common::short_row(static_cast<std::size_t>(found), static_cast<std::size_t>(expected)).text();
    return shown.empty() || found > 0 ? count : count + ": " + shown;
  }
  bool checked(const common::TokenFault& why) {
    if (why && fault.empty()) refuse(why.text());
    return !why;
  }
};

Read read_results(Dialogue& d, Lines& in, ReadBack& rb) {
  auto& con = d.ctx.con;
  const int np = d.par.np;
  if (!in.skip(5)) return Read::wrong_format;
  const std::string mode = in.col(56, FIT_NAME_LEN);
  con.free_line(FreeLine() << "fitmdr: " << mode << "fitmod: " << d.fitname);
  if (mode != d.fitname) {
    con.line("RESREA ERROR: " + mode + " mode inconsistent with " + d.fitname);
    return Read::refused;
  }
  int count = 0;
  if (!in.skip(9)) return Read::wrong_format;
  const auto& cf = rf::results_count;
  const int counts = in.present(cf[0]) + in.present(cf[1]) + in.present(cf[2]) + in.present(cf[3]);
  if (!in.row(56, counts, 4) || !in.field(cf[0], count) || !in.field(cf[1], rb.free_count) ||
      !in.field(cf[2], rb.correlated_count) || !in.field(cf[3], rb.confined_count))
    return in.fault.empty() ? Read::wrong_format : Read::refused;
  if (count != np) {
    con.line("RESREA ERROR: number of parameters inconsistent ");
    return Read::refused;
  }
  if (rb.free_count < 0 || rb.free_count > np || rb.correlated_count < 0 || rb.correlated_count > np ||
      rb.confined_count < 0 || rb.confined_count > np)
    return Read::wrong_format;

  std::array<bool, FIT_MAX_PARAMETERS> seen{};
  // A parameter number outside the set, or one that comes twice, is no parameter set.
  auto take = [&](int k, int i) {
    if (i < 1 || i > np || seen[i - 1]) return false;
    seen[i - 1] = true;
    rb.lista[k] = i;
    return true;
  };
  if (!in.skip(6 + (rb.confined_count != 0 ? 1 : 0) + 1)) return Read::wrong_format;
  // A row cut short is refused, not read with zeros: index, value and error always
  // stand in a free row, and a confined one has both limits.
  auto refused = [&] { return in.fault.empty() ? Read::wrong_format : Read::refused; };
  for (int k = 0; k < rb.free_count; ++k) {
    int i = 0;
    if (!in.next()) return Read::wrong_format;
    const int limits = in.present(rf::results_lower) + in.present(rf::results_upper);
    const int found = in.present(rf::results_index) + in.present(rf::results_free_value) +
                      !common::trim(in.col(42, 8)).empty() + limits;
    if (!in.row(21, found, limits > 0 ? 5 : 3) || !in.field(rf::results_index, i) || !take(k, i)) return refused();
    if (!in.field(rf::results_free_value, rb.value[i - 1]) || !in.field(rf::results_lower, rb.lower[i - 1]) ||
        !in.field(rf::results_upper, rb.upper[i - 1]))
      return refused();
  }
  if (!in.skip(1)) return Read::wrong_format;
  if (np > rb.free_count) {
    if (!in.skip(5 + (rb.correlated_count != 0 ? 1 : 0) + 1)) return Read::wrong_format;
    // A fixed row holds index and value; a correlated one its partner, offset and slope.
    for (int k = rb.free_count; k < np; ++k) {
      int i = 0;
      if (!in.next()) return Read::wrong_format;
      const int correlation =
          in.present(rf::results_partner) + in.present(rf::results_offset) + in.present(rf::results_slope);
      const int found = in.present(rf::results_index) + in.present(rf::results_fixed_value) + correlation;
      if (!in.row(21, found, correlation > 0 ? 5 : 2, 42) || !in.field(rf::results_index, i) || !take(k, i))
        return refused();
      int& j = rb.partner[i - 1];
      if (!in.field(rf::results_fixed_value, rb.value[i - 1]) || !in.field(rf::results_partner, j) || j > np ||
          !in.field(rf::results_offset, rb.offset[i - 1]) || !in.field(rf::results_slope, rb.slope[i - 1]))
        return refused();
    }
  }
  return Read::ok;
}

void take_over(Dialogue& d, const ReadBack& rb) {
  FitParameters& par = d.par;
  par.free_count = rb.free_count;
  par.correlated_count = rb.correlated_count;
  par.confined_count = rb.confined_count;
  for (int k = 0; k < par.np; ++k) {
    const int i = rb.lista[k] - 1;
    par.lista[k] = i + 1;
    d.values.p[i] = rb.value[i];
    if (k < rb.free_count) {
      par.lower[i] = rb.lower[i];
      par.upper[i] = rb.upper[i];
    } else {
      par.partner[i] = rb.partner[i];
      par.offset[i] = rb.offset[i];
      par.slope[i] = rb.slope[i];
    }
  }
}

}  // namespace

Outcome resrea(Dialogue& d) {
  Context& ctx = d.ctx;
  std::string name = pad("", STEM_LEN);
  if (fildia(ctx, name, 'r') != 0) {
    ctx.con.line("RESREA exit");
    return Outcome::left;
  }
  TextFile f;
  std::string status = "old";
  if (filopn(ctx, f, name, status) != 0) {
    ctx.con.line(naming("RESREA ERROR: open/close file error", name));
    return Outcome::refused;
  }
  Lines in{f, file_name(name), {}, {}};
  ReadBack rb;
  Read result = read_results(d, in, rb);
  if (!in.fault.empty()) ctx.con.line("RESREA ERROR: " + in.fault);
  // orvo writes every line of a results file: one that ends inside its last line was cut.
  while (result == Read::ok && in.next()) {
  }
  if (result == Read::ok && f.ends_open()) {
    ctx.con.line("RESREA ERROR: " + file_name(name) + ", line " + std::to_string(f.line_number()) + ": " +
                 std::string(common::kOpenEndRefusal));
    result = Read::refused;
  }
  if (result == Read::wrong_format) ctx.con.line("RESREA ERROR: wrong format");
  status = "keep";
  if (filcls(ctx, f, status) != 0 && result == Read::ok) {
    ctx.con.line(naming("RESREA ERROR: open/close file error", name));
    return Outcome::refused;
  }
  if (result != Read::ok) return Outcome::refused;
  // The parameter set takes the file only once it was read whole and closed.
  take_over(d, rb);
  return Outcome::taken;
}

}  // namespace orvo

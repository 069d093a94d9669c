/*
 * Reads the parameter file of a fit into a ParameterTable and McFitSettings, and writes both back
 * in a layout the reader accepts again. The reader takes six head lines, a comment line and then
 * npar rows for each set, and checks every head line and row against its range before the next one
 * is read. Input it refuses ends the run through common::RunStop, with the file and usually the
 * line or row in the message. Rows may follow other rows of their set; correlation_order sorts
 * such rows so that a followed row comes before its followers, or reports the cycle that makes
 * this impossible. The small text helpers build the messages and the row layout that the log and
 * the fit file share.
 */
#include "rmc/calc/fit_params.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "common/console.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/input_items.h"
#include "common/outfile.h"
#include "common/text.h"
#include "common/textfile.h"

namespace rmc {

namespace {

// Drops the first character of the line, so that the text can stand inside a stop message. The
// line must not be empty, since substr(1) would then throw.
std::string message(const common::FreeLine& l) { return l.str().substr(1); }

void line(std::ostream& out, const common::FreeLine& l) { out << l.str() << '\n'; }

// v in 16 columns with the fewest significant digits, 6 to 9, that read back as v.
std::string exact_g16(float v) {
  std::string s;
  // Nine significant digits are enough to bring back any finite float, so the loop ends with an
  // exact text at the latest there. 0.1f already passes at 6 digits, while 1/3 needs 8
  // (0.33333334). A NaN equals nothing, so it runs through all four and keeps the last text.
  for (int d = 6; d <= 9; ++d) {
    s = common::fmt_g(v, 16, d);
    if (std::strtof(s.c_str(), nullptr) == v) break;
  }
  return s;
}

}  // namespace

common::FreeStatus parameter_line(common::FreeReads& in, const std::vector<common::FreeItem>& items, std::string& fault,
                                  std::size_t holds) {
  // The text after the numbers may be left out.
  const auto numbers = static_cast<std::size_t>(std::count_if(
      items.begin(), items.end(), [](const common::FreeItem& i) { return !std::holds_alternative<std::string*>(i); }));
  // Only the non-string items count as required, so a row that stops after its numbers still reads
  // as ok. holds goes through to read_row unchanged.
  const common::FreeStatus st = in.read_row(items, numbers, holds);
  fault = in.fault();
  return st;
}

common::FreeStatus rietveld_parameter_line(common::FreeReads& in, ParameterRow& row, std::string& fault) {
  std::string name;
  common::FreeStatus st = parameter_line(
      in, {&row.index, &row.value, &row.pmin, &row.pmax, &row.pmov, &row.icrr, &row.acrr, &row.bcrr, &name}, fault);
  if (st != common::FreeStatus::ok) return st;
  // A number where the name stands: the row holds one number too many ("1 5" typed for
  // "1.0"), and every value after it stands one place on.
  double extra = 0.0;
  // With the value typed as "1 5", the row "1 1 5 0 10 0 0 0 0 scale" would read without error:
  // pmin 5, pmax 0, pmov 10 and the name "0". The price of the test is that a name that is itself
  // a number is refused. A name left out skips it and is padded to 20 blanks.
  if (!name.empty() && common::read_row(name, {&extra}, 1, 1).ok()) {
    fault = "one number too many: the row's name is a number: " + name;
    return common::FreeStatus::error;
  }
  row.name = common::pad(name, 20);
  return st;
}

// Extra numbers are reported on both streams but do not stop the run. It must be called before the
// next read, while in still stands on the line in question.
void warn_more_items(std::ostream& log, std::ostream& term, const common::FreeReads& in, const std::string& file) {
  if (!in.more_numbers()) return;
  const common::FreeLine w = common::FreeLine()
                             << "WARNING: more items than read in line: " << in.line() << " of " + file;
  line(log, w);
  line(term, w);
}

std::string cycle_count_fault(int ngmcyc) {
  return ngmcyc < 0 ? "cycle count below 0: " + std::to_string(ngmcyc) : std::string();
}

// The values checked come from st, already read; text serves only to find the token as it was
// typed. line counts the head lines from 1, and a line without a range gives an empty TokenFault,
// which tests as false.
common::TokenFault head_range_fault(int line, const McFitSettings& st, std::string_view text, bool with_interval) {
  namespace items = common::items;
  int i[3] = {};
  float r = 0.0f;
  const std::size_t n2 = with_interval ? 3 : 2;
  // row_token needs to know the item types of the line to find item k, counted from 0. The row of
  // n pointers into i gives it just that pattern, so n must not exceed the 3 entries of i.
  auto whole = [&](std::size_t k, std::size_t n, const common::InputItem& item, int v) {
    std::vector<common::FreeItem> row;
    for (std::size_t j = 0; j < n; ++j) row.push_back(&i[j]);
    return common::check_item(item, v, common::row_token(text, row, k));
  };
  auto real = [&](const common::InputItem& item, float v) {
    return common::check_item(item, v, common::row_token(text, {&r}, 0));
  };
  switch (line) {
    case 1:
      return whole(0, 1, items::fit_cycles, st.ngmcyc);
    case 2:
      if (auto f = whole(0, n2, items::fit_first, st.ncycs)) return f;
      if (auto f = whole(1, n2, items::fit_last, st.ncyce)) return f;
      return with_interval ? whole(2, n2, items::fit_interval, st.ncycex) : common::TokenFault{};
    case 3:
      return whole(0, 1, items::fit_adjust, st.gnadjst);
    case 4:
      return real(items::fit_ratio, st.gacrtio);
    case 5:
      // At 1 a step would shrink to 0 for good.
      return real(items::fit_factor, st.gadjst);
    case 6:
      return real(items::fit_multiplier, st.atmov);
    default:
      return {};
  }
}

// The step is item 4 counted from 0, after the index, value, pmin and pmax, hence the pattern of
// one int and four floats. The other numbers of the row are not checked here.
common::TokenFault row_range_fault(const ParameterRow& row, std::string_view text) {
  int n = 0;
  float v = 0.0f;
  return common::check_item(common::items::fit_step, row.pmov, common::row_token(text, {&n, &v, &v, &v, &v}, 4));
}

std::string cut_parameter_file(const std::string& routine, const std::string& file) {
  return routine + ": input error in " + file + ": " + std::string(common::kOpenEndRefusal);
}

// position counts within the set, expected runs on over all sets. With 5 rows a set, the first row
// of the second set has position 1 and expected 6.
std::string index_inconsistent(int index, int position, int expected, int line, const std::string& file) {
  return message(common::FreeLine() << "parameter index inconsistent: " << index << position) + ": line " +
         std::to_string(line) + " of " + file + " holds parameter row " + std::to_string(index) + ", where row " +
         std::to_string(expected) + " belongs: a row is missing or out of order";
}

// The log takes the value through g13; the fit file asks for exact_value, so that the next run
// starts from the same float. The limits, the step and acrr and bcrr go through g13 either way.
std::string parameter_line_text(const ParameterRow& row, bool blank_before_name, bool exact_value) {
  std::string s = " " + common::fmt_i(row.index, 6);
  s += " " + (exact_value ? exact_g16(row.value) : common::g13(row.value));
  for (float v : {row.pmin, row.pmax, row.pmov}) s += " " + common::g13(v);
  s += " " + common::fmt_i(row.icrr, 6);
  s += " " + common::g13(row.acrr) + " " + common::g13(row.bcrr);
  if (blank_before_name) s += ' ';
  s += common::pad(row.name, 20);
  return s;
}

// icrr holds 1-based rows, with anything outside 1..n meaning that the row follows none. o.rows is
// 0-based and lists only rows that follow another: {2, 3, 0} gives rows {1, 0}, as row 2 must have
// its value before row 1 takes it.
CorrelationOrder correlation_order(std::span<const int> icrr) {
  const int n = static_cast<int>(icrr.size());
  auto followed = [&](int j) {
    const int c = icrr[static_cast<std::size_t>(j)];
    return c >= 1 && c <= n ? c - 1 : -1;
  };
  CorrelationOrder o;
  // 0 not yet placed, 1 on the chain being followed, 2 placed.
  std::vector<char> state(icrr.size(), 0);
  std::vector<int> chain;
  for (int j = 0; j < n; ++j) {
    chain.clear();
    int k = j;
    // The walk stops at a row that follows none, at one placed earlier, or at one on this very
    // chain. Only the last is a cycle.
    while (k >= 0 && state[static_cast<std::size_t>(k)] == 0 && followed(k) >= 0) {
      state[static_cast<std::size_t>(k)] = 1;
      chain.push_back(k);
      k = followed(k);
    }
    if (k >= 0 && state[static_cast<std::size_t>(k)] == 1) {
      // The cycle starts where the walk came back, so rows that merely lead into it are left out:
      // {2, 3, 2} walks 1, 2, 3 and reports {2, 3}, 1-based. A row that follows itself gives a
      // cycle of one.
      for (auto at = std::find(chain.begin(), chain.end(), k); at != chain.end(); ++at) o.cycle.push_back(*at + 1);
      o.rows.clear();
      return o;
    }
    // The chain runs from follower to followed, so it is placed backwards.
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
      state[static_cast<std::size_t>(*at)] = 2;
      o.rows.push_back(*at);
    }
  }
  return o;
}

// The modulo closes the ring: {2, 3} becomes "row 2 follows 3, 3 follows 2".
std::string cycle_text(const std::vector<int>& cycle) {
  std::string s;
  for (std::size_t i = 0; i < cycle.size(); ++i)
    s += (i ? ", " : "row ") + std::to_string(cycle[i]) + " follows " + std::to_string(cycle[(i + 1) % cycle.size()]);
  return s;
}

// All tables take the same shape, so that one (row, set) pair means the same parameter in each.
void ParameterTable::resize(std::size_t rows, std::size_t sets) {
  for (auto* a : {&IPAR, &ICRR}) a->resize(rows, sets);
  for (auto* a : {&PARA, &PMIN, &PMAX, &PMOV, &ACRR, &BCRR, &PERR}) a->resize(rows, sets);
  PNAM.resize(rows, sets);
}

FitParameters ParameterTable::fit(int s, int npar) {
  return {npar,           PARA.column(s), PMIN.column(s), PMAX.column(s), PMOV.column(s),
          PERR.column(s), ICRR.column(s), ACRR.column(s), BCRR.column(s)};
}

ParameterRow ParameterTable::row(int r, int s) const {
  return {IPAR(r, s), PARA(r, s), PMIN(r, s), PMAX(r, s), PMOV(r, s), ICRR(r, s), ACRR(r, s), BCRR(r, s), PNAM(r, s)};
}

// PERR is not part of a ParameterRow, so neither this nor row() touches it.
void ParameterTable::set_row(int r, int s, const ParameterRow& row) {
  IPAR(r, s) = row.index;
  PARA(r, s) = row.value;
  PMIN(r, s) = row.pmin;
  PMAX(r, s) = row.pmax;
  PMOV(r, s) = row.pmov;
  ICRR(r, s) = row.icrr;
  ACRR(r, s) = row.acrr;
  BCRR(r, s) = row.bcrr;
  PNAM(r, s) = row.name;
}

void read_fit_file(std::ostream& log, std::ostream& term, int nsets, int npar, ParameterTable& t, McFitSettings& st,
                   const std::string& name) {
  const std::string file = common::rtrim(name);
  line(log, common::FreeLine());
  line(log, common::FreeLine() << "INPUT PARAMETERS from " << file);
  line(log, common::FreeLine());
  // Both sizes are checked before the file is opened, as the loops below index the table without
  // further tests.
  if (npar > t.rows()) throw common::RunStop{"too many parameters"};
  if (nsets > t.sets())
    throw common::RunStop{message(common::FreeLine() << "gmcin: sets" << nsets << " >" << t.sets())};

  common::TextFile f;
  if (const int rc = f.open(file, "old"); rc != 0) throw common::RunStop{common::open_error_message("gmcin", file, rc)};
  common::FreeReads in(f.read_rest());
  const bool open_end = f.ends_open();
  f.close();
  // A number cut short can still read as a valid one, 0.15 as 0.1 for instance, so the open end is
  // refused before any value is used.
  if (open_end) throw common::RunStop{cut_parameter_file("gmcin", file)};
  // A read that fails (a word for a number, a quote left open, the end of the file, a
  // line short of its numbers) or whose numbers break the number rule stops the run,
  // naming the line or row. Each head line and each row is a line of its own.
  std::string fault;
  auto refuse = [&](const std::string& where) {
    std::string stop = "gmcin: input error in " + file + ", " + where;
    if (!fault.empty()) stop += (where.starts_with("line") ? "" : ", line " + std::to_string(in.line())) + ": " + fault;
    throw common::RunStop{stop};
  };
  int head = 0;
  auto read_holding = [&](std::size_t holds, const std::string& where, auto&... items) {
    if (parameter_line(in, {&items...}, fault, holds) != common::FreeStatus::ok) refuse(where);
    warn_more_items(log, term, in, file);
    // head picks the range check, so the six head lines must be read by exactly one call each, in
    // file order.
    ++head;
    if (const common::TokenFault why = head_range_fault(head, st, in.line_text(), false)) {
      fault = why.text();
      refuse(where);
    }
  };
  auto read = [&](const std::string& where, auto&... items) { read_holding(0, where, items...); };
  read("line 1", st.ngmcyc);
  // deb.fit and axs.fit write ncycex there too, so that a fit file serves as the next run's
  // parameter file.
  read_holding(3, "line 2", st.ncycs, st.ncyce);
  line(log, common::FreeLine() << "ngmcyc,ncycs,ncyce: " << st.ngmcyc << st.ncycs << st.ncyce);
  read("line 3", st.gnadjst);
  read("line 4", st.gacrtio);
  read("line 5", st.gadjst);
  read("line 6", st.atmov);
  line(log,
       common::FreeLine() << "gnadjst,gacrtio,gadjst,atmov: " << st.gnadjst << st.gacrtio << st.gadjst << st.atmov);
  // The comment line is one item read over lines: a blank one takes the first row.
  std::string comment;
  if (in.read_items(comment) != common::FreeStatus::ok) {
    fault = in.fault();
    refuse("line 7");
  }
  line(log, common::FreeLine() << "# para, pmin, pmax, pmov, icrr, acrr, bcrr, pnam");

  int nvar = 0, ncor = 0, k = 0;
  for (int s = 0; s < nsets; ++s)
    for (int ip = 0; ip < npar; ++ip) {
      // k runs on over the sets and must match the index in the file, whereas icrr counts within
      // the set: with npar 5, row 7 following the first row of its own set holds icrr 1.
      ++k;
      ParameterRow row;
      if (rietveld_parameter_line(in, row, fault) != common::FreeStatus::ok)
        refuse("parameter row " + std::to_string(k));
      warn_more_items(log, term, in, file);
      if (const common::TokenFault why = row_range_fault(row, in.line_text())) {
        fault = why.text();
        refuse("parameter row " + std::to_string(k));
      }
      t.set_row(ip, s, row);
      if (t.PMOV(ip, s) != 0.0f) ++nvar;
      if (t.ICRR(ip, s) != 0) ++ncor;
      // Logged before the index and correlation checks, so that the log shows the row that stops
      // the run.
      log << parameter_line_text(t.row(ip, s), true) << '\n';
      if (t.IPAR(ip, s) != k) throw common::RunStop{index_inconsistent(t.IPAR(ip, s), ip + 1, k, in.line(), file)};
      // A parameter follows another of its own set, never itself.
      if (int c = t.ICRR(ip, s); c != 0 && (c < 1 || c > npar || c == ip + 1))
        throw common::RunStop{
            message(common::FreeLine() << "gmcin: correlation index out of range:" << c << " in row" << k) + " (line " +
            std::to_string(in.line()) + " of " + file + ": another row of its block, 1 to " + std::to_string(npar) +
            ")"};
    }

  // Rows that follow one another round a cycle have no value to take.
  for (int s = 0; s < nsets; ++s)
    if (std::vector<int> cycle = correlation_order({t.ICRR.column(s), static_cast<std::size_t>(npar)}).cycle;
        !cycle.empty()) {
      // Turns rows of the set into rows of the file: 2 and 3 of the second set become 7 and 8 when
      // npar is 5.
      for (int& r : cycle) r += s * npar;
      throw common::RunStop{"gmcin: input error in " + file + ": parameter rows that follow one another in a cycle (" +
                            cycle_text(cycle) + "): none has a value to take; let one of them follow no row"};
    }

  k = 0;
  for (int s = 0; s < nsets; ++s)
    for (int ip = 0; ip < npar; ++ip) {
      ++k;
      if (t.ICRR(ip, s) == 0) continue;
      t.PMOV(ip, s) = 0.0f;
      line(term, common::FreeLine() << "forced correlated parameters to fixed " << k);
    }
  line(log, common::FreeLine() << "number of refineable parameters: " << npar);
  line(log, common::FreeLine() << "number of refined parameters:    " << nvar);
  line(log, common::FreeLine() << "number of correlated parameters: " << ncor);
  line(log, common::FreeLine());
}

void write_fit_file(std::ostream& log, int nsets, int npar, const ParameterTable& t, const McFitSettings& st,
                    const std::string& name) {
  (void)log;
  common::OutputFile f(common::rtrim(name), "gmcout");
  f.open_or_stop();
  // The order and number of these lines must match what read_fit_file expects. The "#" line must
  // not be blank, or the reader would take the first row as its comment. After a line that fails,
  // nothing more is written.
  bool ok = f.line((common::FreeLine() << st.ngmcyc << " ngmcyc").str()) &&
            f.line((common::FreeLine() << st.ncycs << st.ncyce << st.ncycex << " ncycs, ncyce, ncycex").str()) &&
            f.line((common::FreeLine() << st.gnadjst << " gnadjst").str()) &&
            f.line((common::FreeLine() << st.gacrtio << " gacrtio").str()) &&
            f.line((common::FreeLine() << st.gadjst << " gadjst").str()) &&
            f.line((common::FreeLine() << st.atmov << " atmov").str()) && f.line(" #");
  for (int s = 0; ok && s < nsets; ++s)
    for (int ip = 0; ok && ip < npar; ++ip) {
      ParameterRow row = t.row(ip, s);
      // Changes the copy only; the table keeps its step.
      if (row.icrr != 0) row.pmov = 0.0f;
      ok = f.line(parameter_line_text(row, true, true));
    }
  f.commit_or_stop();
}

}  // namespace rmc

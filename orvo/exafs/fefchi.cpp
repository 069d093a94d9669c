#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "orvo/exafs/dialog.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/feff.h"
#include "orvo/exafs/records.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/datafile.h"
#include "orvo/shell/files.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::column;
using common::FreeLine;

namespace {

constexpr int MAX_PATH_ROWS = 100;
constexpr int MAX_GRID = 601;

// The k table of one path, 8-byte columns as the file gives them.
struct PathTable {
  std::vector<double> k, phc, mag, phase, red, lambda, q;
  int rows() const { return static_cast<int>(k.size()); }
};

struct PathParams {
  double n, r, s02, sig2;
  bool mean_free_path;
};

// The path file refused: the import leaves the set as it was.
bool input_error(Context& ctx, const std::string& why) {
  ctx.con.line("FEFCHI: " + why);
  ctx.con.line("FEFCHI: input error");
  return false;
}

// Reads lines up to and including the first that matches; false at the end of file.
bool skip_past(TextFile& f, const std::function<bool(const std::string&)>& match) {
  std::string line;
  while (f.read_line(line))
    if (match(line)) return true;
  return false;
}

// Everything after the title line: degeneracy and distance, then the k table.
bool read_path(Context& ctx, const DataSet& ds, TextFile& f, PathTable& t, double& n, double& r) {
  if (!skip_past(f, [](const std::string& l) { return column(l, 2, 3) == "---"; }))
    return input_error(ctx, "the file ends before the dashed line");
  std::string line;
  int legs = 0;
  double rnrm = 0.0, edge = 0.0;
  const std::vector<common::FreeItem> head{&legs, &n, &r, &rnrm, &edge};
  const char* const no_head = "no number of legs, degeneracy and distance after the dashed line";
  if (!f.read_line(line)) return input_error(ctx, no_head);
  common::FreeRecords head_line(line, f.line_number());
  if (head_line.read(head) != common::RecordStatus::ok) {
    // FEFF labels the numbers after them: words alone after the numbers say how many there are.
    if (head_line.unreadable() && !begins_with_number(line)) return input_error(ctx, no_head);
    return input_error(ctx, refused_row(ds, head_line));
  }
  if (const common::TokenFault why = common::four_byte_row(line, head))
    return input_error(ctx, refused_row(ds, head_line, why.text()));
  if (!(r > 0.0)) return input_error(ctx, no_head);
  if (r > kernels::fields::feff_r.item.high.value)
    return input_error(ctx, "the distance after the dashed line is 100 A or more: " + common::g13(r));
  if (!skip_past(f, [](const std::string& l) { return column(l, 5, 5) == "k   r"; }))
    return input_error(ctx, "the file ends before the k table");

  common::FreeRecords in = rest_of_file(f);
  double v[7];
  const std::vector<common::FreeItem> items{&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]};
  for (;;) {
    const RowRead rr = next_row(in, items);
    if (rr == RowRead::end) break;
    if (rr == RowRead::refused) {
      end_data_before(ctx, ds, refused_row(ds, in));
      break;
    }
    // FEFF's numbers are 4-byte reals: one below their least is no 0 written.
    if (const common::TokenFault why = common::four_byte_row(in.line_text(), items)) {
      end_data_before(ctx, ds, refused_row(ds, in, why.text()));
      break;
    }
    // The mean free path divides.
    if (v[5] == 0.0) return input_error(ctx, refused_row(ds, in, "the mean free path is 0"));
    if (t.rows() == MAX_PATH_ROWS) {
      ctx.con.line("WARNING: the k table is full at 100 rows; the rows after them are not used");
      read_taken(ctx, ds.stem, false);
      break;
    }
    t.k.push_back(v[0]);
    t.phc.push_back(v[1]);
    t.mag.push_back(v[2]);
    t.phase.push_back(v[3]);
    t.red.push_back(v[4]);
    t.lambda.push_back(v[5]);
    t.q.push_back(v[6]);
  }
  if (t.rows() < 2) return input_error(ctx, "fewer than 2 rows in the k table");
  warn_open_end(ctx, ds, f);
  return true;
}

// Amplitude and phase of the path per table row, then chi, magnitude and phase on the
// 0.05 grid in rows 0.. of the set's columns. Returns the grid count.
int path_chi(common::Console& con, PathTable& t, const PathParams& p, DataSet& ds) {
  const double a0 = 0.529177249f;
  const int nr = t.rows();
  std::vector<double> amp(nr, 0.0), phase(nr, 0.0);
  std::vector<bool> at_edge(nr, false);
  for (int i = 0; i < nr; ++i) {
    std::complex<double> z(t.q[i] * a0, a0 / t.lambda[i]);
    std::complex<double> pc = std::sqrt(z * z) / a0;
    t.lambda[i] = 1.0 / pc.imag();
    t.q[i] = pc.real();
    std::complex<double> d = std::exp(-2.0 * p.sig2 * pc * pc);
    double mfp = p.mean_free_path ? std::exp(-2.0 * p.r / t.lambda[i]) : 1.0;
    if (std::fabs(t.k[i]) < static_cast<double>(0.01f))
      at_edge[i] = true;
    else
      amp[i] = p.n * t.mag[i] * std::abs(d) * mfp * t.red[i] * p.s02 / (p.r * p.r * std::fabs(t.k[i]));
    phase[i] = t.phase[i] + t.phc[i] + std::atan2(d.imag(), d.real());
  }
  // Rows at k ~ 0 take the straight line through the next two (the next one alone, or
  // the one before, where the table ends).
  for (int i = nr - 1; i >= 0; --i) {
    if (!at_edge[i]) continue;
    if (i + 2 < nr)
      amp[i] = 2.0 * amp[i + 1] - amp[i + 2];
    else if (i + 1 < nr)
      amp[i] = amp[i + 1];
    else
      amp[i] = amp[i - 1];
  }
  for (int i = 1; i < nr; ++i) pijump(con, phase[i], phase[i - 1]);

  const double step = 0.05f, beyond = t.k[nr - 1] + static_cast<double>(0.0001f);
  double a = 0.0, ph = 0.0;
  int count = 0;
  for (int j = 0; j < MAX_GRID; ++j) {
    double kp = t.k[0] + step * j;
    if (kp > beyond) break;
    terp(con, t.k.data(), amp.data(), nr, kp, a);
    terp(con, t.k.data(), phase.data(), nr, kp, ph);
    std::complex<double> c = a * std::exp(std::complex<double>(0.0, 2.0 * kp * p.r + ph));
    double mag = std::abs(c);
    double arg = mag == 0.0 ? 0.0 : std::atan2(c.imag(), c.real());
    if (j > 0) pijump(con, arg, ds.v[j - 1]);
    ds.x[j] = static_cast<float>(kp);
    ds.y[j] = static_cast<float>(c.imag());
    ds.u[j] = static_cast<float>(mag);
    ds.v[j] = static_cast<float>(arg);
    ++count;
  }
  return count;
}

// The degeneracy field of the record holds at most 9.9; the path import keeps 9.0.
void clamp_degeneracy(Context& ctx, double& n) {
  if (n <= 9.0) return;
  ctx.con.line("WARNING: degeneracy above 9.0, set to 9.0");
  n = 9.0;
}

// One parameter question; "y" asks for a value and shows the question again. check may
// mend or refuse (returning false) a typed value. False when left.
bool ask_parameter(Context& ctx, const std::string& question, const std::string& prompt, double& value,
                   const std::function<bool(double&)>& check) {
  std::string a;
  for (;;) {
    ctx.con.line(common::pad(question, 39) + common::g13(value) + " ? [n]");
    if (!read_answer(ctx, a)) return false;
    if (!is_answer(a, "y")) return true;
    double typed = value;
    if (!read_numbers(ctx, prompt, typed)) return false;
    if (check(typed)) value = typed;
  }
}

}  // namespace

Outcome fefchi(Context& ctx, DataSet& ds) {
  auto& con = ctx.con;
  auto leave = [&] {
    con.line("FEFCHI: exit");
    return Outcome::left;
  };
  con.line();
  con.line("input of feffnnn.dat (5.x) to calculate chi:");
  con.line();
  TextFile f;
  FeffOpen opened = open_feff_file(ctx, ds, f);
  if (opened == FeffOpen::left) return leave();
  if (opened == FeffOpen::failed) {
    con.line(naming("FEFCHI: open file error", ds.stem));
    return Outcome::refused;
  }
  std::string line, a;
  if (!f.read_line(line)) {
    input_error(ctx, "the file is empty");
    return Outcome::refused;
  }
  std::string title = common::pad(line, TITLE_LEN);
  if (!confirm_title(ctx, title)) return leave();
  PathTable t;
  double n = 0.0, r = 0.0;
  if (!read_path(ctx, ds, f, t, n, r)) return Outcome::refused;
  std::string status = "keep";
  if (filcls(ctx, f, status) != 0) {
    con.line("FEFCHI: exit");
    return Outcome::refused;
  }
  ds.set_title(title);

  con.line();
  con.free_line(FreeLine() << "number of points: " << t.rows());
  con.line();
  clamp_degeneracy(ctx, n);
  PathParams p{n, r, 1.0, static_cast<double>(0.005f), true};
  con.line("parameters:");
  con.line();
  auto any = [](double&) { return true; };
  auto degeneracy = [&](double& v) {
    if (v < 0.0) {
      con.line("FEFCHI: the degeneracy must not be negative");
      return false;
    }
    clamp_degeneracy(ctx, v);
    return true;
  };
  // The record holds a distance below 100 A.
  const double longest = kernels::fields::feff_r.item.high.value;
  auto radius = [&](double& v) {
    if (v > 0.0 && v <= longest) return true;
    con.line(v > 0.0 ? "FEFCHI: the radius must be below 100" : "FEFCHI: the radius must be positive");
    return false;
  };
  // A negative one makes the damping a growth that overflows within the k range.
  auto debye_waller = [&](double& v) {
    if (v >= 0.0) return true;
    con.line("FEFCHI: the debye-waller factor must not be negative");
    return false;
  };
  if (!ask_parameter(ctx, "change degeneracy (coord. number):", "degeneracy (coord. number):     ", p.n, degeneracy) ||
      !ask_parameter(ctx, "change effective radius / \x81:", "effective radius / \x81:           ", p.r, radius) ||
      !ask_parameter(ctx, "change amplitude reduction factor s02:", "amplitude reduction factor s02: ", p.s02, any) ||
      !ask_parameter(ctx, "change debye-waller factor s**2/\x81**2:", "debye-waller factor s**2/\x81**2:  ", p.sig2,
                     debye_waller))
    return leave();
  con.line("use feff electron mean free path lambda ? [y]");
  if (!read_answer(ctx, a)) return leave();
  if (is_answer(a, "n")) {
    con.line("electron mean free path: lambda(k) = 1.0 ");
    p.mean_free_path = false;
  }

  const int count = path_chi(con, t, p, ds);
  // A tiny radius (from the file or typed) or a huge factor overflows the 4-byte columns.
  for (int j = 0; j < count; ++j) {
    if (std::isfinite(ds.y[j]) && std::isfinite(ds.u[j]) && std::isfinite(ds.v[j])) continue;
    const float k = ds.x[j];
    ds.clear_columns();
    input_error(ctx, "chi(k) is not finite from k= " + common::g13(k) + " on: radius too small or factors too large");
    return Outcome::refused;
  }
  ds.npts = count;
  if (show_and_save(ctx, ds, feff_record(p.n, p.r, p.s02, p.sig2, p.mean_free_path), "ffc") == Outcome::left)
    return leave();
  return Outcome::taken;
}

}  // namespace orvo

// "cu": the ratio method for one shell. Phase difference and logarithm of the amplitude
// ratio against a reference are fitted as polynomials in k^2; their coefficients give N,
// R, sigma^2, the third and fourth cumulants and the shift of E0.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "kernels/numeric.h"
#include "orvo/exafs/cumulant.h"
#include "orvo/exafs/dialog.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/records.h"
#include "orvo/fit/fit.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/datafile.h"
#include "orvo/shell/files.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::FreeLine;

namespace {

constexpr float C_E = 0.262467f;  // k^2 = c E
constexpr float PI = 3.1415927f;
constexpr float FLOOR = 1.0e-35f;
constexpr float NO_LAMBDA = 1.0e35f;
constexpr int MIN_POINTS = 5;  // the phase fit's start slope needs points 2 and n-2

// One value per point of the common grid; after the selection only the selected points,
// from the start of the arrays.
struct Points {
  int n = 0;
  std::vector<float> q = std::vector<float>(NDIM);    // k, then k^2
  std::vector<float> pd = std::vector<float>(NDIM);   // phase difference, then times k
  std::vector<float> lr = std::vector<float>(NDIM);   // ln(amplitude ratio)
  std::vector<float> amp = std::vector<float>(NDIM);  // data amplitude
  std::vector<float> chi = std::vector<float>(NDIM);  // data chi at the point's k
  std::vector<float> err = std::vector<float>(NDIM);

  void move(int from, int to) {
    for (auto* c : {&q, &pd, &lr, &amp, &chi, &err}) (*c)[to] = (*c)[from];
  }
};

// The coefficients of one fit and what it handed back.
struct Fitted {
  std::array<float, 3> p{}, e{};
  std::vector<float> model = std::vector<float>(NDIM);
  std::vector<float> err = std::vector<float>(NDIM);  // the fitted points' own errors
};

struct Reference {
  float n = 0.0f, r = 0.0f, s2 = 0.0f;
};

// The width of the back transform's r window, 4 A (said) without one; false, the fault
// shown, for a record that does not read.
bool window_width(Context& ctx, const std::string& line15, float& dr) {
  float rmin = 0.0f, rmax = 0.0f;
  const RecordRead r = read_back_window(line15, rmin, rmax);
  if (r.fault) {
    ctx.con.line("CUMFIT ERROR: history line 15 gives no r window: " + r.fault.text());
    return false;
  }
  dr = rmax - rmin;
  if (r.absent) {
    dr = 4.0f;
    ctx.con.line("WARNING: history line 15 holds no r window of a back transform: Rmax - Rmin = 4.0 A taken");
  }
  return true;
}

float mean_abs_error(const DataSet& ds) {
  float sum = 0.0f;
  for (int i = 0; i < ds.npts; ++i) sum += ds.err[i];
  const float e = ds.npts > 0 ? sum / static_cast<float>(ds.npts) : 0.0f;
  return std::fabs(e) < 1.0e-30f ? 1.0f : e;
}

// False when the user left.
bool reference_parameters(Context& ctx, const DataSet& set, Reference& ref) {
  auto& con = ctx.con;
  con.line("input reference parameter ");
  con.line();
  FeffRecord rec;
  if (read_feff_record(set.history(slot::import_record), rec).ok()) {
    ref = {rec.n, rec.r, rec.sig2};
    con.free_line(FreeLine() << "n= " << ref.n << " r/\x81= " << ref.r << " s^2/\x81^2= " << ref.s2);
    return true;
  }
  for (;;) {
    if (!read_numbers(ctx, "N (coordination number of reference): ", ref.n)) return false;
    if (!read_numbers(ctx, "R/A\x81 (coordination distance of reference): ", ref.r)) return false;
    if (!read_numbers(ctx, "s2/A2 (debye-waller factor of reference): ", ref.s2)) return false;
    con.line("are the following reference parameters correct ? [y]");
    con.free_line(FreeLine() << "N= " << ref.n << " R/A\x81= " << ref.r << "s2/A2= " << ref.s2);
    std::string a;
    if (!read_answer(ctx, a)) return false;
    if (!is_answer(a, "n")) return true;
  }
}

// The ratio needs an amplitude and a phase in columns 3 and 4, as the back transform
// leaves them; a smoothed or unfiltered chi(k) has 0 there. False (the reason shown)
// without them.
bool has_amplitude_and_phase(Context& ctx, const DataSet& set, const char* which) {
  bool amplitude = false, phase = false;
  for (int i = 0; i < set.npts; ++i) {
    amplitude = amplitude || set.u[i] > 0.0f;
    phase = phase || set.v[i] != 0.0f;
  }
  if (amplitude && phase) return true;
  ctx.con.line(std::string("CUMFIT ERROR: ") + which + " no amplitude and phase (columns 3 and 4 are 0)");
  ctx.con.line("the ratio needs filtered chi(k) with both, as the back transform (bf) leaves it");
  return false;
}

// Interpolation onto the common grid takes each set's k as ascending. False (the row
// shown) when it is not.
bool ascends(Context& ctx, const DataSet& set, const char* which) {
  for (int i = 1; i < set.npts; ++i) {
    if (!(set.x[i] > set.x[i - 1])) {
      ctx.con.line(std::string("CUMFIT ERROR: the k values of ") + which + " do not ascend at row " +
                   std::to_string(i + 1));
      return false;
    }
  }
  return true;
}

// The common k grid of data and reference with the per-point values, the whole
// phase turns removed, on k^2. False (with the reason shown) when there is no grid.
bool common_grid(Context& ctx, const DataSet& ds, const DataSet& ref, float e, Points& pt) {
  auto& con = ctx.con;
  const int nd = ds.npts, nr = ref.npts;
  if (!ascends(ctx, ds, "the data") || !ascends(ctx, ref, "the reference")) return false;
  const float kmin = std::max(ds.x[0], ref.x[0]);
  const float kmax = std::min(ds.x[nd - 1], ref.x[nr - 1]);
  const float dk = std::max(ds.x[1] - ds.x[0], ref.x[1] - ref.x[0]);
  if (!(dk > 0.0f) || !(kmin < kmax)) {
    con.line("CUMFIT ERROR: data and reference have no common ascending k range");
    return false;
  }
  pt.q[0] = kmin;
  pt.n = 1;
  while (pt.q[pt.n - 1] < kmax - dk) {
    if (pt.n == NDIM) {
      con.line("WARNING: the common k grid is full at 2048 points");
      break;
    }
    pt.q[pt.n] = pt.q[pt.n - 1] + dk;
    ++pt.n;
  }
  if (pt.n < MIN_POINTS) {
    con.line("CUMFIT ERROR: fewer than 5 points on the common k grid");
    return false;
  }
  for (int i = 0; i < pt.n; ++i) {
    const float k = pt.q[i];
    pt.pd[i] = approx(ds.x.data(), ds.v.data(), nd, k) - approx(ref.x.data(), ref.v.data(), nr, k);
    const float ad = approx(ds.x.data(), ds.u.data(), nd, k);
    const float ar = approx(ref.x.data(), ref.u.data(), nr, k);
    // Floored so that a vanishing amplitude gives a finite logarithm.
    float ratio = ad / std::max(ar, FLOOR);
    if (!(ratio >= FLOOR)) ratio = FLOOR;
    pt.lr[i] = std::log(std::min(ratio, 3.0e38f));
    pt.amp[i] = ad;
    pt.chi[i] = approx(ds.x.data(), ds.y.data(), nd, k);
  }
  const float offset = pt.n >= 10 ? 2.0f * PI * std::trunc(pt.pd[9] / (2.0f * PI)) : 0.0f;
  if (offset != 0.0f) con.free_line(FreeLine() << "a n*(2*pi) phase shift will be removed: " << offset);
  for (int i = 0; i < pt.n; ++i) {
    const float k = pt.q[i];
    pt.pd[i] = (pt.pd[i] - offset) * k;
    pt.q[i] = k * k;
    pt.err[i] = k * e / (1.0f + pt.lr[i] * pt.lr[i]);
  }
  return true;
}

// The grid points from i_lo to i_hi moved to the front; false when fewer than 5 remain.
bool select_points(Points& pt, float qlo, float qhi) {
  const int ilo = std::max(locate(pt.q.data(), pt.n, qlo), 1);
  const int ihi = std::min(locate(pt.q.data(), pt.n, qhi), pt.n);
  if (ihi - ilo + 1 < MIN_POINTS) return false;
  for (int i = ilo - 1; i < ihi; ++i) pt.move(i, i - ilo + 1);
  pt.n = ihi - ilo + 1;
  return true;
}

// After a fit: only the points the engine kept, found by their abscissae (the engine
// keeps the order).
void keep_fitted(Points& pt, const std::vector<float>& fx, int m) {
  int j = 0, kept = 0;
  for (int k = 0; k < m; ++k) {
    while (j < pt.n && pt.q[j] != fx[k]) ++j;
    if (j == pt.n) break;
    pt.move(j++, kept++);
  }
  pt.n = kept;
}

// The coefficients, basis and fit name of one of the two linear fits.
struct LinearFit {
  std::array<const char*, 3> names;
  fit_basis_fn basis;
  const char* fitname;
  const char* label;  // of the column fitted
};

// What the fits take from the command and hand on to it: the range, the independent
// points and the stored name.
struct Selection {
  int nind = 0;
  float qlo = 0.0f, qhi = 0.0f;
  std::string base;
};

// One linear fit of the ordinate over the selected points. The model is formed again
// from the coefficients the dialogue ended with, for the points it ended with. The
// dialogue's outcome: no_result when it made no fit.
Outcome run_fit(Context& ctx, FitState& fs, const DataSet& ds, Points& pt, Selection& sel, const std::vector<float>& y,
                std::vector<float>& e, const LinearFit& lf, Fitted& f) {
  std::vector<float> fx(pt.q.begin(), pt.q.end()), fy(y.begin(), y.end());
  std::fill(f.model.begin(), f.model.end(), 0.0f);
  f.e = {0.0f, 0.0f, 0.0f};
  const std::array<std::string, 3> padded = {common::pad(lf.names[0], 20), common::pad(lf.names[1], 20),
                                             common::pad(lf.names[2], 20)};
  FitProblem pb;
  pb.points = {
      .npts = pt.n, .nind = sel.nind, .xmin = sel.qlo, .xmax = sel.qhi, .x = fx, .y = fy, .model = f.model, .err = e};
  pb.parameters = {.np = 3, .names = padded, .p = f.p, .perr = f.e};
  pb.name = common::pad(lf.fitname, 20);
  pb.model = lf.basis;
  pb.set_source(ds);
  pb.stem = sel.base;
  pb.view = fit_view("k2*A2", lf.label);
  if (fit(ctx, fs, pb) != Outcome::taken) {
    ctx.con.line("CUMFIT: no fit made: data unchanged");
    return Outcome::no_result;
  }
  sel.nind = pb.points.nind;
  sel.qlo = pb.points.xmin;
  sel.qhi = pb.points.xmax;
  sel.base = pb.stem;
  keep_fitted(pt, fx, pb.points.npts);
  std::array<float, 32> b{};
  for (int i = 0; i < pt.n; ++i) {
    lf.basis(3, b.data(), nullptr, pt.q[i]);
    f.model[i] = b[0] * f.p[0] + b[1] * f.p[1] + b[2] * f.p[2];
    f.err[i] = e[i];
  }
  return Outcome::taken;
}

const LinearFit PHASE_FIT = {{"cumulant(phase)0", "cumulant(phase)2", "cumulant(phase)4"},
                             lcpha,
                             "pcumulant expansion",
                             "phase(data-reference)*k"};
const LinearFit AMPLITUDE_FIT = {{"cumulant(amplitude)0", "cumulant(amplitude)2", "cumulant(amplitude)4"},
                                 lcamp,
                                 "acumulant expansion",
                                 "ln(amplitude-ratio)"};

// Left when the user left the writer's questions; a file that could not be written is
// said, and the command goes on.
Outcome save_fit(Context& ctx, const DataSet& ds, std::string& base, const char* type,
                 const std::array<const char*, 5>& labels, const Points& pt, const std::vector<float>& y,
                 const Fitted& f) {
  std::vector<float> residual(std::max(pt.n, 0));
  for (int i = 0; i < pt.n; ++i) residual[i] = y[i] - f.model[i];
  const Outcome saved =
      write_columns(ctx, pt.n, {pt.q.data(), y.data(), f.model.data(), residual.data(), f.err.data()},
                    {labels[0], labels[1], labels[2], labels[3], labels[4]}, ds.title, ds.hist, type, base);
  return saved == Outcome::left ? saved : Outcome::taken;
}

// The k axis shifted by E0; false (and no change) when it would no longer ascend.
bool shift_k(DataSet& ds, float e0) {
  std::vector<float> k(ds.x.begin(), ds.x.begin() + ds.npts);
  for (float& x : k)
    if (x > 0.0f) x = x - C_E * e0 / (2.0f * x);
  for (int i = 1; i < ds.npts; ++i)
    if (!std::isfinite(k[i]) || (ds.x[i] > ds.x[i - 1] && !(k[i] > k[i - 1]))) return false;
  std::copy(k.begin(), k.end(), ds.x.begin());
  return true;
}

}  // namespace

Outcome cumfit(Context& ctx, FitState& fs, DataSet& ds) {
  auto& con = ctx.con;
  auto leave = [&] {
    con.line("CUMFIT: exit");
    return Outcome::left;
  };
  std::string a;
  con.line("cumulant expansion up to the 4th cumulant");
  con.line();
  if (!common::same_field(ds.data_type, "ksp")) {
    con.line();
    con.line("WARNING: data not of type ksp !");
    con.line("are these the data to fit [y] ?");
    if (!read_answer(ctx, a)) return leave();
    if (is_answer(a, "n")) {
      con.line("input new data set");
      return Outcome::no_result;
    }
  }
  if (ds.npts < 2) return refuse(ctx, "CUMFIT ERROR: fewer than 2 data");
  if (!has_amplitude_and_phase(ctx, ds, "the data hold")) return Outcome::refused;
  const float e = mean_abs_error(ds);
  float dr = 0.0f;
  if (!window_width(ctx, ds.history(slot::bft_window), dr)) return Outcome::refused;

  DataSet refset(NDIM);
  do {
    if (read_reference(ctx, refset, "input reference data (.ksp)", true, "CUMFIT ERROR: no reference data read") !=
        Outcome::taken)
      return leave();
  } while (!has_amplitude_and_phase(ctx, refset, "the reference holds"));
  Reference ref;
  if (!reference_parameters(ctx, refset, ref)) return leave();

  Selection sel;
  sel.base = ds.stem;
  std::string& base = sel.base;
  int& nind = sel.nind;
  float& qlo = sel.qlo;
  float& qhi = sel.qhi;
  Points pt;
  Fitted ph, am;
  float e0 = 0.0f, c3 = 0.0f, rphase = 0.0f;
  // The grid of the data shifted by a fitted E0 refused: after the phase fit, whose
  // report stands.
  for (bool fitted = false;; fitted = true) {
    if (!common_grid(ctx, ds, refset, e, pt)) return fitted ? Outcome::failed : Outcome::refused;
    kgraph(ctx, pt.n, pt.q.data(), pt.pd.data(), pt.lr.data(), pt.chi.data(), pt.err.data(),
           {"k2*A2", "phase(data-reference)*k", "ln(amplitude-ratio)", "chi(data)", "error(absolute)"});
    fpause(ctx, "graphics!");
    qlo = pt.q[1];
    qhi = pt.q[pt.n - 2];
    for (;;) {
      con.free_line(FreeLine() << "kmin= " << qlo << " and kmax= " << qhi << " correct [y] ?");
      if (!read_answer(ctx, a)) return leave();
      if (is_answer(a, "n")) {
        if (!read_numbers(ctx, "kmin^2 and kmax^2 for fit: ", qlo, qhi)) return leave();
        continue;
      }
      if (select_points(pt, qlo, qhi)) break;
      con.line("CUMFIT ERROR: fewer than 5 data between kmin^2 and kmax^2");
    }
    nind =
        2 * static_cast<int>(std::trunc(dr * (std::sqrt(std::max(qhi, 0.0f)) - std::sqrt(std::max(qlo, 0.0f))) / PI));
    con.free_line(FreeLine() << "there are " << pt.n << " data selected ");
    con.line();
    con.line("number of free parameters should be smaller than");
    con.free_line(FreeLine() << "number of independend data: " << nind);
    con.line();
    con.line("fit of phase difference");
    con.line();

    const int m = pt.n;
    ph.p = {0.0f, 2.0f * (pt.pd[m - 3] - pt.pd[1]) / (pt.q[m - 3] - pt.q[1]), 0.0f};
    std::vector<float> fe(pt.err);
    if (const Outcome o = run_fit(ctx, fs, ds, pt, sel, pt.pd, fe, PHASE_FIT, ph); o != Outcome::taken) return o;
    c3 = -0.75f * ph.p[2];
    e0 = -2.0f * ph.p[0] / (C_E * (2.0f * ref.r + ph.p[1]));
    rphase = ref.r + ph.p[1] / 2.0f + C_E * e0 * c3;

    con.free_line(FreeLine() << "shift by E0= " << e0 << " / eV and fit again ? [n]");
    if (!read_answer(ctx, a)) return leave();
    if (!is_answer(a, "y")) break;
    if (!shift_k(ds, e0)) {
      con.line("CUMFIT ERROR: the shifted k axis would not ascend; no shift made");
      break;
    }
  }

  con.line();
  con.line("save phase difference and fit [y] ?");
  if (!read_answer(ctx, a)) return leave();
  if (!is_answer(a, "n") &&
      save_fit(ctx, ds, base, "pcu", {"k2*A2", "phase(data-reference)", "cumulant(fit)", "residual", "error(absolute)"},
               pt, pt.pd, ph) == Outcome::left)
    return leave();
  const float d = 2.0f * ref.r + ph.p[1];
  const float s_e0 = 2.0f * ph.e[0] / std::fabs(C_E * d) + 2.0f * std::fabs(ph.p[0]) * ph.e[1] / std::fabs(C_E * d * d);
  const float s_rphase =
      ph.e[1] / 2.0f + 0.75f * C_E * std::fabs(e0) * ph.e[2] + 0.75f * C_E * std::fabs(ph.p[2]) * s_e0;
  const float s_c3 = 0.75f * ph.e[2];

  con.line();
  con.line();
  con.line("fit of logarithm of amplitude ratio");
  con.line();
  am.p = {pt.n > 0 ? pt.lr[0] : 0.0f, 0.0f, 0.0f};
  std::vector<float> fe(NDIM);
  for (int i = 0; i < pt.n; ++i) fe[i] = e / std::max(std::fabs(pt.amp[i]), FLOOR);
  if (const Outcome o = run_fit(ctx, fs, ds, pt, sel, pt.lr, fe, AMPLITUDE_FIT, am); o != Outcome::taken) return o;
  con.line("save ln(amplitude ratio) and fit [y] ?");
  if (!read_answer(ctx, a)) return leave();
  if (!is_answer(a, "n") &&
      save_fit(ctx, ds, base, "acu",
               {"k2*A2", "ln(amplitude(data/reference))", "cumulant(amplitude)fit", "residual", "error(absolute)"}, pt,
               pt.lr, am) == Outcome::left)
    return leave();

  float lambda = 0.0f;
  for (;;) {
    if (!read_numbers(ctx, "mean free path (A\x81) (if unknown: 0): ", lambda)) return leave();
    con.free_line(FreeLine() << "change mean free path: " << lambda << " ? [n]");
    if (!read_answer(ctx, a)) return leave();
    if (!is_answer(a, "y")) break;
  }
  if (lambda == 0.0f) lambda = NO_LAMBDA;

  const float s2 = ref.s2 + am.p[1], s_s2 = am.e[1];
  const float c4 = am.p[2], s_c4 = am.e[2];
  const float r = rphase + 2.0f * s2 * (1.0f / rphase + 1.0f / lambda);
  const float nu =
      ref.n * std::exp(am.p[0] + 2.0f * (std::log(rphase) - std::log(ref.r)) + 2.0f * (rphase - ref.r) / lambda);
  const float s_r = s_rphase * (1.0f + 2.0f * s2 / (rphase * rphase)) + 2.0f * s_s2 * (1.0f / rphase + 1.0f / lambda);
  const float s_n = ref.n * std::exp(am.p[0] + 2.0f * std::log(r / ref.r) + 2.0f * (r - ref.r) / lambda) *
                    (am.e[0] + (2.0f / r + 2.0f / lambda) * s_rphase);

  const std::array<float, 6> value = {nu, r, s2, c3, c4, e0}, error = {s_n, s_r, s_s2, s_c3, s_c4, s_e0};
  auto block = [&](const std::array<const char*, 6>& names) {
    std::vector<std::string> lines;
    for (int i = 0; i < 6; ++i) lines.push_back(result_line(names[i], value[i], error[i]));
    return lines;
  };
  con.line();
  con.line("parameter of unknown:");
  con.line();
  for (const auto& l : block({"N", "R/A\x81", "s2/A2", "c3/A3", "c4/A4", "e0/eV"})) con.raw_line(l);
  con.line();
  con.line("R is the mean distance: the phase's distance + 2 s2 (1/R + 1/mean free path),");
  con.line("so data equal to the reference give R(ref) + 2 s2/R(ref), not R(ref)");
  fpause(ctx, "results!");
  con.line();

  ds.npts = pt.n;
  for (int i = 0; i < pt.n; ++i) {
    ds.x[i] = pt.q[i];
    ds.y[i] = pt.pd[i];
    ds.u[i] = pt.lr[i];
    ds.v[i] = pt.chi[i];
    ds.err[i] = am.err[i];
  }
  ds.set_type("cum");

  std::vector<std::string> lines = {" parameter of unknown:", " "};
  for (const auto& l : block({"N", "R/A\x81", "s2/A2", "c3", "c4", "e0/eV"})) lines.push_back(l);
  lines.insert(lines.end(), {" ", " parameter of reference data set: " + refset.stem, " "});
  lines.push_back(result_line("N", ref.n, 0.0f, false));
  lines.push_back(result_line("R/A\x81", ref.r, 0.0f, false));
  lines.push_back(result_line("s2/A2", ref.s2, 0.0f, false));
  lines.push_back(result_line("mean free path", lambda, 0.0f, false));
  // The block follows the amplitude fit's report, under the name that report was written.
  const std::string results = fit_results_file(fs);
  if (!file_exists(results))
    con.line(naming("CUMFIT ERROR: file not found", results));
  else if (!append_lines(ctx, results, lines))
    con.line(naming("CUMFIT ERROR: results not added to", results));
  return Outcome::taken;
}

}  // namespace orvo

#include "rmc/calc/rietveld.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

#include "common/array.h"
#include "common/constants.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/outfile.h"
#include "common/text.h"
#include "rmc/calc/profiles.h"
#include "rmc/calc/reflections.h"
#include "rmc/calc/rietveld_layout.h"
#include "rmc/calc/scattering.h"
#include "rmc/input/periodic.h"

namespace rmc {

using common::FreeLine;
using common::kPi;

namespace {

constexpr int kMaxPoints = kRietveldPoints;

struct Anode {
  float ka1, ka2;
};
// Cr, Mn, Fe, Co, Ni, Cu, Mo, Ag, W, Au.
constexpr Anode kAnodes[] = {{2.289726f, 2.293651f}, {2.101854f, 2.105822f},  {1.936041f, 1.939973f},
                             {1.788996f, 1.792835f}, {1.65793f, 1.661756f},   {1.5405929f, 1.5444274f},
                             {0.7093f, 0.71359f},    {0.5594075f, 0.563798f}, {0.20901f, 0.213828f},
                             {0.180195f, 0.185075f}};

void logline(std::ostream& out, const FreeLine& l) { out << l.str() << '\n'; }

// The weight of each phase in the pattern, from the phase rows of the vector: a phase's
// fraction row is its molar fraction x, the share of the sample's atoms, and the pattern
// takes it by its share of the volume, x V / n normalised over the phases, V the cell
// volume and n the atoms of a cell (the sum of the occupancies). Only the ratios of the
// rows count. A phase without atoms or volume, or fractions that sum to nothing, weigh 0.
std::vector<float> phase_weights(const RietveldView<const float>& v) {
  const int nph = v.layout().phases();
  std::vector<float> w(static_cast<std::size_t>(nph > 0 ? nph : 0), 0.0f);
  float total = 0.0f;
  for (int p = 0; p < nph; ++p) {
    const float* ph = v.phase(p);
    float atoms = 0.0f;
    for (int k = 0; k < v.layout().sites(p); ++k) atoms += v.site(p, k)[SiteRows::occupancy];
    const float vol = cell_volume(PhaseRows::cell(ph));
    const float share = atoms > 0.0f && vol > 0.0f ? ph[PhaseRows::fraction] * vol / atoms : 0.0f;
    w[static_cast<std::size_t>(p)] = std::isfinite(share) ? share : 0.0f;
    total += w[static_cast<std::size_t>(p)];
  }
  for (float& x : w) x = total > 0.0f && std::isfinite(total) ? x / total : 0.0f;
  return w;
}

// The line shape of a phase in a set at the mean wavelength lm, from their rows: a
// microstrain of 1e-6 or less counts as 1e-6, and a column shorter than 1 A, which would
// have an infinite width, as 1 A (the shortest one the starting file allows).
ProfileShape line_shape(float lm, const float* set, const float* phase) {
  const float strain = phase[PhaseRows::strain], column = phase[PhaseRows::column];
  return {lm,
          set[SetRows::u],
          set[SetRows::v],
          set[SetRows::w],
          strain > 1e-6f ? strain : 1e-6f,
          column >= 1.0f ? column : 1.0f};
}

}  // namespace

float mean_wavelength(float lambda) {
  int n = 0;
  float l1 = 0.0f, l2 = 0.0f;
  if (!source_lines(lambda, n, l1, l2)) return std::fabs(lambda);
  return n == 2 ? 2.0f * l1 / 3.0f + l2 / 3.0f : l1;
}

bool source_lines(float lambda, int& n, float& lambda1, float& lambda2) {
  if (!(lambda < 0.0f)) {
    n = 1;
    lambda1 = lambda2 = lambda;
    return true;
  }
  // The nearest K-alpha-1 within the tolerance: 100 |lambda| truncated would refuse the
  // roundings 0.71 (Mo) and 1.79 (Co) that fall just past their anode's hundredth. Every
  // value the truncation matched is still matched, to the same anode (the lines lie at
  // least 0.029 A apart).
  const float want = std::fabs(lambda);
  const Anode* best = nullptr;
  for (const Anode& a : kAnodes)
    if (std::fabs(want - a.ka1) <= kAnodeTolerance && (!best || std::fabs(want - a.ka1) < std::fabs(want - best->ka1)))
      best = &a;
  n = best ? 2 : 0;
  if (best) {
    lambda1 = best->ka1;
    lambda2 = best->ka2;
  }
  return best != nullptr;
}

std::string wavelength_fault(float lambda) {
  int n = 0;
  float l1 = 0.0f, l2 = 0.0f;
  if (!std::isfinite(lambda) || lambda == 0.0f) return "gives no reflection list";
  if (!source_lines(lambda, n, l1, l2))
    return "names no X-ray anode (no K-alpha-1 line within 0.01 A)";  // kAnodeTolerance
  return "";
}

Probe probe_of_code(int code) { return code == 1 ? Probe::xray : code == 2 ? Probe::neutron : Probe::electron; }

void rietveld_model(RietveldWork& work, const ScatteringSetup& setup, int s, std::span<const float> para,
                    const ModelPoints& pt, int& first, std::ostream& log) {
  const int mpts = work.mpts, npts = pt.n;
  const float* PARA = para.data();
  const float* X = pt.x;
  float* AUX = pt.aux;
  float* Y = pt.y;
  if (mpts > kMaxPoints) stop(FreeLine() << "inconsistent data length diffrac mdat " << mpts << kMaxPoints);
  std::vector<float>& profile = work.profile;
  Reflections& refl = work.refl;
  profile.assign(static_cast<std::size_t>(std::max({mpts, npts, 0})), 0.0f);
  for (int i = 0; i < npts; ++i) Y[i] = 0.0f;

  const int nsets = static_cast<int>(setup.sets.size());
  const int nph = setup.nphases;
  if (first != 0) {
    log << " \n";
    logline(log, FreeLine() << "DIFFRAC: diffraction data set " << s);
    log << " \n";
  }
  const DiffractionSetup none;
  const DiffractionSetup& set = s >= 1 && s <= nsets ? setup.sets[static_cast<std::size_t>(s - 1)] : none;
  const float lambda = set.lambda;
  const int code = set.probe_code, ntyp = set.ntyp;
  // A set without form factors has no model.
  if (code < 1 || code > 3)
    stop(FreeLine() << "DIFFRAC: probe code " << code << " of diffraction data set " << s << " has no form factors");
  if (ntyp > kMaxTypes) stop(FreeLine() << "inconsistent data length diffrac mtyp " << ntyp << kMaxTypes);
  const Probe probe = probe_of_code(code);
  const FormFactorCoefficients& ff = set.ff;

  int nlines = 0;
  float l1 = 0.0f, l2 = 0.0f;
  // A negative wavelength naming no anode would take its lines from nowhere, and one of
  // 0 would have no limit to its reflections.
  if (const std::string fault = wavelength_fault(lambda); !fault.empty())
    stop(FreeLine() << "DIFFRAC: wavelength " << lambda << " of diffraction data set " << s << " " << fault);
  source_lines(lambda, nlines, l1, l2);
  const float lm = mean_wavelength(lambda);
  if (nlines == 2) {
    if (first != 0) logline(log, FreeLine() << "wavelength used for K-alpha-1 and K-alpha-2: " << l1 << l2);
  } else if (first != 0) {
    logline(log, FreeLine() << "wavelength used: " << lambda);
  }
  // Points without an angle would make the profiles and the background NaN.
  for (int l = 1; l <= nlines; ++l) check_q_range(s, npts, X, l == 1 ? l1 : l2, lm);

  // The count as an integer only when it is one (rie.par's reader sees to that).
  auto site_count = [](float rows) {
    const int nsit = rows >= 0.0f && rows < 1.0e6f ? static_cast<int>(rows) : kMaxSites + 1;
    if (nsit > kMaxSites) stop(FreeLine() << "inconsistent data length diffrac msit " << nsit << kMaxSites);
    return nsit;
  };
  const RietveldView<const float> vec(PARA, RietveldLayout::of_vector(PARA, nsets, nph, site_count));
  const float* sp = vec.set(s - 1);
  const float scale = sp[SetRows::scale], offset = sp[SetRows::offset], sample = sp[SetRows::sample],
              transparency = sp[SetRows::transparency];
  float b[SetRows::background_count];
  for (int j = 0; j < SetRows::background_count; ++j) b[j] = sp[SetRows::background + j];

  std::vector<float> weight = phase_weights(vec);

  int styp[kMaxSites];
  float occ[kMaxSites], sx[kMaxSites], sy[kMaxSites], sz[kMaxSites], su[kMaxSites];
  // The first line of every phase writes its reflection list and its echo.
  const bool echo = first != 0;
  for (int pc = 0; pc < nph; ++pc) {
    const int p = pc + 1;  // as logs and files number it
    const float* ph = vec.phase(pc);
    const float fraction = weight[static_cast<std::size_t>(pc)];
    const int nsit = vec.layout().sites(pc);
    for (int k = 0; k < nsit; ++k) {
      const float* st = vec.site(pc, k);
      // A type the fitter stepped out of the run's types (checked before it is an integer).
      if (!(st[SiteRows::type] >= 1.0f && st[SiteRows::type] < static_cast<float>(ntyp + 1)))
        stop(FreeLine() << "DIFFRAC: atom type " << st[SiteRows::type] << " of site " << (k + 1) << " of phase " << p);
      styp[k] = static_cast<int>(st[SiteRows::type]);
      occ[k] = st[SiteRows::occupancy];
      sx[k] = CellPosition{st[SiteRows::x]}.wrapped().v;
      sy[k] = CellPosition{st[SiteRows::y]}.wrapped().v;
      sz[k] = CellPosition{st[SiteRows::z]}.wrapped().v;
      su[k] = st[SiteRows::umsq];
    }
    for (int l = 1; l <= nlines; ++l) {
      const float ll = l == 1 ? l1 : l2;
      const float w = nlines == 2 ? (l == 1 ? 0.6666667f : 0.33333334f) : 1.0f;
      if (echo) first = l == 1 ? 1 : 0;
      const float lower = 720.0f * std::asin(ll * X[0] / (4.0f * kPi)) / (2.0f * kPi) - 2.0f;
      const float upper = 720.0f * std::asin(ll * X[npts - 1] / (4.0f * kPi)) / (2.0f * kPi) + 2.0f;
      int nrefl = 0;
      float vcell = 0.0f;
      reflection_intensities(log, log, kMaxReflections, nrefl, SiteSet{nsit, styp, occ, sx, sy, sz, su}, ntyp, ff,
                             BraggScan{ll, probe, lower, upper, offset, sample, transparency}, PhaseRows::cell(ph),
                             refl, vcell, ListLabel{first, p, s});
      // Angles that close the cell leave it no volume and no reflections: nothing to add.
      const bool has_volume = vcell > 0.0f;
      const ProfileShape shape = line_shape(lm, sp, ph);
      if (first != 0 && !(ph[PhaseRows::strain] > 1e-6f)) {
        log << " \n";
        logline(log, FreeLine() << "DIFFRAC: microstrain limited to 1.e-6");
        log << " \n";
      }
      if (first != 0 && !(ph[PhaseRows::column] >= 1.0f)) {
        log << " \n";
        logline(log, FreeLine() << "WARNING: DIFFRAC: column length limited to 1 A");
        log << " \n";
      }
      if (!has_volume) continue;
      pattern_profile(shape, nrefl, refl.tth.data(), refl.intensity.data(), npts, X, profile.data());
      const float inv = 1.0f / (vcell * vcell);
      for (int i = 0; i < npts; ++i) Y[i] += fraction * w * profile[static_cast<std::size_t>(i)] * inv;
    }
  }
  pattern_background(mpts, npts, lm, b, X, AUX);
  for (int i = 0; i < npts; ++i) Y[i] = scale * Y[i] + AUX[i];
  // Form factors, a scale or a background too large for 4-byte reals would put
  // infinities into every table and chi-square of the set.
  for (int i = 0; i < npts; ++i)
    if (!std::isfinite(Y[i]) || !std::isfinite(AUX[i]))
      stop(FreeLine() << "DIFFRAC: model of diffraction data set " << s << " has no finite value at point" << (i + 1)
                      << ", q =" << X[i]);
}

std::vector<WidthFault> negative_widths(const ScatteringSetup& setup, const ParameterTable& t, int s,
                                        std::span<const float> q) {
  const int nsets = static_cast<int>(setup.sets.size());
  const RietveldLayout layout =
      RietveldLayout::of_vector(t.PARA.data(), nsets, setup.nphases, [](float rows) { return static_cast<int>(rows); });
  const float lm = mean_wavelength(setup.sets[static_cast<std::size_t>(s)].lambda);
  std::vector<double> angles;
  for (float qi : q) angles.push_back(grid_angle(qi, lm));
  std::vector<WidthFault> faults;
  for (int p = 0; p < layout.phases(); ++p) {
    const int set = layout.set(s), phase = layout.phase(p);
    const ProfileShape shape = line_shape(lm, t.PARA.data() + set, t.PARA.data() + phase);
    std::size_t below = 0;
    for (double a : angles) below += gaussian_width_squared(shape, a) < 0.0f;
    if (below == 0) continue;
    WidthFault& f = faults.emplace_back();
    f.rows = {set + SetRows::u, set + SetRows::v, set + SetRows::w, phase + PhaseRows::column,
              phase + PhaseRows::strain};
    // A share that rounds to 0 or 100 is none of them.
    const long share =
        below == q.size()
            ? 100
            : std::clamp(std::lround(100.0 * static_cast<double>(below) / static_cast<double>(q.size())), 1L, 99L);
    std::string rows;
    for (int r : f.rows)
      rows += (rows.empty() ? "" : ", ") + std::to_string(r + 1) + " " + common::trim(t.PNAM(r)) + " " +
              common::shortest(t.PARA(r));
    f.text = "the Gaussian width of phase " + std::to_string(p + 1) + " in set " + std::to_string(s + 1) +
             " is none at " + std::to_string(below) + " of its " + std::to_string(q.size()) + " points (" +
             std::to_string(share) +
             " %): its square, U tan^2 + V tan + W with the terms of the column length and the microstrain "
             "(rows " +
             rows + "), lies below 0 there, where the model takes the width as 0";
  }
  return faults;
}

void write_rietveld_table(RunIO& io, int mpts, float lambda, const FitPoints& set, float& R, const std::string& name) {
  (void)mpts;
  const int npts = set.n;
  const float *q = set.x, *measured = set.data, *model = set.y, *background = set.aux, *errors = set.err;
  // The angles of the grid the model placed its profiles on: an anode's mean line.
  const float lam = mean_wavelength(lambda);
  (void)io;
  common::OutputFile out(common::rtrim(name), "outrie");
  out.open_or_stop();
  out.write("# qvec, tth, expint, difint, bck, res, err \n");
  float r = 0.0f, d = 0.0f;
  std::string row;
  for (int i = 0; i < npts; ++i) {
    float tth = 0.0f;
    // The data assembly refuses points without an angle; none is written as NaN.
    if (!two_theta(q[i], lam, tth))
      stop(FreeLine() << "outrie: q beyond the 2theta range at point" << (i + 1) << ":" << q[i]);
    const float diff = measured[i] - model[i];
    row.clear();
    for (float v : {q[i], tth, measured[i], model[i], background[i], diff, errors[i]}) {
      row += common::g13(v);
      row += ' ';
    }
    row += '\n';
    out.write(row);
    r += std::fabs(diff);
    d += std::fabs(measured[i]);
  }
  out.commit_or_stop();
  R = d != 0.0f ? 100.0f * r / d : 0.0f;
}

}  // namespace rmc

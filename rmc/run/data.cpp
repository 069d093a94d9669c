#include "rmc/run/data.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/input_items.h"
#include "common/text.h"
#include "rmc/calc/exafs.h"
#include "rmc/input/expdata.h"
#include "rmc/input/geometry.h"
#include "rmc/run/scattering.h"

namespace rmc {

using common::FreeLine;

namespace {

// The data-range checks: a "<" line, or the WARNING pair, for each limit.
void check_pdf_interval(std::ostream& log, float a, float deltar, const char* warn2, const char* ok) {
  if (a > deltar) {
    put(log, FreeLine() << "WARNING: interval of pdf:   " << deltar);
    put(log, FreeLine() << warn2 << a);
  } else {
    FreeLine l;
    if (*ok) l << ok;
    put(log, l << a << " < deltar:  " << deltar);
  }
}

void check_half_box(std::ostream& log, float b, float half, const char* warn2, const char* ok) {
  if (b > half) {
    put(log, FreeLine() << "WARNING: 0.5*box:           " << half);
    put(log, FreeLine() << warn2 << b);
  } else {
    FreeLine l;
    if (*ok) l << ok;
    put(log, l << b << " < 0.5*box: " << half);
  }
}

// Distances reduce each box-unit component on its own: that is the nearest periodic
// image only for pairs closer than half the smallest perpendicular width of the box, so
// no phase's box may be narrower than twice the radius of the pair distributions.
void check_radius(StructureModel& s, std::ostream& log, float radius) {
  RadiusBeyondBox narrowest;
  try {
    narrowest = s.hold_radius(radius);
  } catch (const RadiusBeyondBox& e) {
    stop(e.message("ERROR: "));
  }
  put(log, FreeLine() << "rmax:          " << radius << " < 0.5*width: " << narrowest.half);
}

// A file's error column that its error mode replaces: said, so that no one takes the fit
// for one weighted by the file's errors.
void warn_unused_errors(RunIO& io, const std::string& file, float mode, const char* why) {
  put_both(io, FreeLine() << "WARNING: the error column of " + common::rtrim(file) + " is not used in error mode"
                          << mode << why);
}

// Data, errors and weights are bounded so that no square of a chi-square or of a model
// in the k weight of its data leaves the 4-byte range: (2e15)^2 over a million points.
constexpr double kMaxValue = 1e15;

bool within(double v) { return std::fabs(v) <= kMaxValue; }

[[noreturn]] void refuse_row(const std::string& what, int line, const std::string& file) {
  stop(FreeLine() << "ERROR: " + what + " in line: " << line << " of " + common::rtrim(file));
}

// The points of spectrum s (0-based) after its k weighting: weights of data and model,
// values and errors within the bound, and a chi-square scale that is a number. Point i
// came from line lines[i + dropped] of the file.
void check_spectrum(const Spectrum& sp, int s, const KWeight& kw, const std::vector<int>& lines, int dropped) {
  for (int i = 0; i < sp.NDAT; ++i) {
    const int line = lines[static_cast<std::size_t>(i + dropped)];
    if (!kw.within(sp.VEC[i], kMaxValue))
      refuse_row("k**kpow beyond 1e15 (kpow: line 24 of rmc.par)", line, sp.file.name);
    if (!within(sp.DAT[i]) || !within(sp.ERY[i])) refuse_row("k-weighted data beyond 1e15", line, sp.file.name);
  }
  check_chisq_scale(sp, s);
}

void scattering_sets(Run& r, RunIO& io) {
  std::ostream& log = io.log;
  const float pi = r.cyc.konst.pi, half = 0.5f * r.structure.box;
  put(log, FreeLine());
  put(log, FreeLine() << "SCATTERING / DIFFRACTION");
  put(log, FreeLine());
  for (int d = 0; d < r.ndiff; ++d) {
    put_both(io, FreeLine() << "input data set no. " << d + 1 << " from " << common::pad(r.set_files(d), 31));
    ScatteringSets& sets = r.sets;
    const DataFile file = r.set_file(d);
    sets.NDATD(d) = data_lines(io, file);
    std::vector<int> lines;
    float *q = sets.QV.column(d), *di = sets.DI.column(d), *de = sets.DE.column(d);
    const int n = read_data_set(io, file, sets.NDATD(d), q, di, de, &lines);
    sets.NDATD(d) = n;
    scattering_errors(io, n, r.error_modes(d), q, di, de);
    if (r.NSE(d) > 0)
      warn_unused_errors(io, r.set_files(d), r.error_modes(d),
                         ": a scattering set's errors come from its error mode, never from its file");
    for (int i = 0; i < n; ++i) {
      const int line = lines[static_cast<std::size_t>(i)];
      if (!within(di[i])) refuse_row("data beyond 1e15", line, r.set_files(d));
      if (within(di[i] / static_cast<double>(de[i]))) continue;
      // Within 1e15 but not within 1e15 errors: only an error mode above 0 gives such an error.
      stop(FreeLine() << "ERROR: input error in line:" << r.error_line
                      << " of rmc.par: " +
                             common::out_of_range(std::string(common::items::par_set_error.name) + " of set " +
                                                      std::to_string(d + 1) + " below 1e-15 times the intensity " +
                                                      common::trim(common::g13(di[i])) + " in line " +
                                                      std::to_string(line) + " of " + common::rtrim(r.set_files(d)),
                                                  r.error_tokens(d))
                                 .text());
    }
    // The model is still zero: the chi-square of no model at all.
    float zero = 0.0f;
    for (int i = 0; i < n; ++i) {
      const float v = di[i] - sets.DS(i, d);
      zero = zero + v * v / (de[i] * de[i]);
    }
    put(log, FreeLine() << "largest possible chisq: " << zero << d + 1);
    put(io.term, FreeLine() << "calculate maximum chisq " << zero << d + 1);
    put(log, FreeLine());
    put(log, FreeLine() << "CHECK FOR CONSISTENCY with input parameters "
                        << "for smallest box");
    const float qmax = r.sets.QV(n - 1, d), qmin = r.sets.QV(0, d);
    check_pdf_interval(log, 2.0f * pi / (5.0f * qmax), r.deltar, "smaller than 2PI/(5*qmax): ", "");
    check_half_box(log, 2.0f * pi / qmin, half, "smaller than 2PI/(qmin):  ", "");
    put(log, FreeLine());
  }
  check_radius(r.structure, log, r.rmaxd);
  put(log, FreeLine());
}

void spectra(Run& r, RunIO& io) {
  std::ostream& log = io.log;
  const float pi = r.cyc.konst.pi, half = 0.5f * r.structure.box;
  put(log, FreeLine());
  put(log, FreeLine() << "EXAFS");
  for (Spectrum& sp : r.spectra) {
    std::fill(sp.SIM.begin(), sp.SIM.end(), 0.0f);
    std::fill(sp.TSIM.begin(), sp.TSIM.end(), 0.0f);
    std::fill(sp.KPOW.begin(), sp.KPOW.end(), 1.0f);
  }
  const KWeight kw{r.kpow};
  for (int s = 0; s < r.nspec; ++s) {
    Spectrum& sp = r.spectra[s];
    FreeLine head = FreeLine() << "input spectrum no. " << s + 1 << " from " << common::pad(sp.file.name, 31);
    put(io.term, head);
    put(log, head);
    sp.NDAT = data_lines(io, sp.file);
    std::vector<int> lines;
    sp.NDAT = read_data_set(io, sp.file, sp.NDAT, sp.VEC.data(), sp.DAT.data(), sp.ERY.data(), &lines);
    // A wave number is a root of an energy above the edge: below 0 the FEFF tables and
    // the k weights have no value for it.
    // The FEFF tables are cut where k passes their last row, from the end of the
    // spectrum on: a k that falls back would be fitted outside the tables.
    for (int i = 0; i < sp.NDAT; ++i) {
      if (sp.VEC[i] < 0.0f) refuse_row("k below 0", lines[static_cast<std::size_t>(i)], sp.file.name);
      if (i > 0 && sp.VEC[i] < sp.VEC[i - 1])
        refuse_row("k below the row before", lines[static_cast<std::size_t>(i)], sp.file.name);
    }
    const int read = sp.NDAT;
    if (sp.file.ne > 0 && !(sp.ERRMOD < 0.0f))
      warn_unused_errors(io, sp.file.name, sp.ERRMOD,
                         ": only a negative error mode takes a spectrum's errors from its file");
    prepare_spectrum(io, sp, kw);
    const int n = sp.NDAT;
    if (n <= 0) stop("ERROR: no experimental data found ");
    check_spectrum(sp, s, kw, lines, read - n);
    put(log, FreeLine());
    put(log, FreeLine() << "CHECK FOR CONSISTENCY with input parameters "
                        << "for smallest box");
    const float kmax = sp.VEC[n - 1], kmin = sp.VEC[0];
    check_pdf_interval(log, 2.0f * pi / (10.0f * kmax), r.deltar, "smaller than 2PI/(10*kmax): ", "2PI/(10*kmax): ");
    check_half_box(log, 2.0f * pi / (2.0f * kmin), half, "smaller than 2PI/(2*kmin):  ", "2PI/(2*kmin):  ");
    check_radius(r.structure, log, r.rmax);
    put(log, FreeLine());
    // The chi-square of a zero model, with unit weight.
    float zero = 0.0f;
    for (int i = 0; i < n; ++i) {
      const float q = sp.DAT[i] - sp.TSIM[i];
      zero = zero + q * q;
    }
    put(log, FreeLine() << "largest possible chisq: " << zero);
    put(io.term, FreeLine() << "calculate maximum chisq " << zero << s + 1);
  }
}

}  // namespace

void check_chisq_scale(const Spectrum& sp, int s) {
  if (const std::string why = chisq_scale_fault(sp, common::items::par_spectrum_error, s); !why.empty())
    stop(FreeLine() << "ERROR: chi-square scale of spectrum" << s + 1 << " not finite: " + why);
}

void assemble_data(Run& r, RunIO& io) {
  put(io.log, FreeLine());
  put(io.log, FreeLine() << "INPUT EXPERIMENTAL DATA");
  if (r.ndiff > 0) scattering_sets(r, io);
  scattering_form_factors(r, r.cap, r.sets, io);
  if (r.nspec > 0) spectra(r, io);
  if (r.ndiff == 0 && r.nspec == 0) {
    // The pair distributions of a run without data still reach rmax (constraints).
    put(io.log, FreeLine());
    put(io.log, FreeLine() << "CHECK FOR CONSISTENCY with input parameters "
                           << "for smallest box");
    check_radius(r.structure, io.log, r.rmax);
    put(io.log, FreeLine());
  }
}

}  // namespace rmc

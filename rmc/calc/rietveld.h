// The P1 Rietveld model of one diffraction set and its table.
#pragma once
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "rmc/calc/mc_fit.h"
#include "rmc/calc/reflections.h"
#include "rmc/calc/rietveld_par.h"
#include "rmc/input/runio.h"

namespace rmc {

// A negative wavelength names the anode whose K-alpha-1 line lies nearest to |lambda|,
// if one lies within this many Angstrom.
inline constexpr float kAnodeTolerance = 0.01f;

// The points a set of the Rietveld model may hold.
inline constexpr int kRietveldPoints = 4096;

// What is wrong with a wavelength for the Rietveld model (empty when it can be used):
// it must be a positive number of Angstrom, or a negative one naming an anode.
std::string wavelength_fault(float lambda);

// Source lines of a set's wavelength: a negative one names an X-ray tube anode and gives
// its K-alpha-1 and K-alpha-2 lines (n = 2, weights 2/3 and 1/3), else the one line
// lambda. False when a negative wavelength names no anode.
bool source_lines(float lambda, int& n, float& lambda1, float& lambda2);

// The wavelength that places the model's grid: the mean (2 lambda1 + lambda2) / 3 of an
// anode's lines, else lambda.
float mean_wavelength(float lambda);

// What the Rietveld model works in from one call to the next: the profile of a line and
// the reflection list of a phase, storage only (each call fills them afresh), and the
// point capacity of the sets the profile is sized for.
struct RietveldWork {
  int mpts = 0;
  std::vector<float> profile;
  Reflections refl;
};

// The probe of a set-up's probe code.
Probe probe_of_code(int code);

// The fitter's model of set s (1-based) of the set-up from the Rietveld vector PARA: y
// the model and aux the background at the values of q in x. A phase's row 1 is its molar
// fraction: the pattern weighs the phase by its share of the volume, x V / n normalised
// over the phases (V its cell volume, n the sum of its occupancies). With first set, the first
// source line of every phase writes its reflection list and echo; an anode's second line
// leaves first 0. Stops the run on a point capacity above 4096, more than 100
// sites, a wavelength naming no anode, a probe code outside 1 to 3 and a q beyond the
// 2-theta range of a line.
void rietveld_model(RietveldWork& work, const ScatteringSetup& setup, int s, std::span<const float> PARA,
                    const ModelPoints& points, int& first, std::ostream& log);

// The phases whose Gaussian width in set s (0-based) is none somewhere, at the rows of t
// over the set's points q: where its square, U tan^2 + V tan + W with the terms of the
// column length and the microstrain, lies below 0 at a point (at the set's mean
// wavelength), the share of points and the rows. The model takes such a width as 0, so
// that the chi-square has kinks there.
struct WidthFault {
  std::string text;
  std::vector<int> rows;  // 0-based: U, V, W of the set, the column length and microstrain of the phase
};
std::vector<WidthFault> negative_widths(const ScatteringSetup& setup, const ParameterTable& t, int s,
                                        std::span<const float> q);
// What to do about it, and the warning of such a fault.
inline constexpr const char* kWidthAdvice = "start U, V, W from a fit of one line, or hold V at 0";
inline std::string width_warning(const std::string& fault) {
  return "WARNING: " + fault + ": the chi-square has kinks and false minima there; " + kWidthAdvice;
}

// The Rietveld table of one set (its points: q, data, errors, background as aux, model)
// and its R value in percent, replacing the file whole. An open or write failure stops
// the run naming the file.
void write_rietveld_table(RunIO& io, int mpts, float lambda, const FitPoints& set, float& R, const std::string& name);

}  // namespace rmc

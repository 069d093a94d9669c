// The fit engine: one interactive dialogue ("orvo/fit> ") behind every fitting command.
//
// A fitting command builds one FitProblem: its points, up to 30 named parameters with
// start values, model constants, a per-point table, a fit name of 20 characters and the
// model, then hands it whole to `fit`. The kind of model chooses the back end: a linear
// basis (`fit_basis_fn`) is fitted by linear least squares by singular value
// decomposition, a nonlinear model (`fit_model_fn`) by Levenberg-Marquardt with numerical
// derivatives. The dialogue returns only at "end".
//
// Arrays are 0-based; counts and parameter numbers the user sees stay 1-based.
#pragma once
#include <array>
#include <functional>
#include <span>
#include <string>
#include <variant>

#include "kernels/dataset.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/outcome.h"
#include "orvo/shell/plot.h"

namespace orvo {

struct Context;
struct FitState;

inline constexpr int FIT_MAX_POINTS = 2048;    // points handed in, at most
inline constexpr int FIT_MAX_PARAMETERS = 30;  // parameter_capacity
inline constexpr int FIT_MAX_TABLE = 30;       // table values per point (ld), at most
inline constexpr int FIT_NAME_LEN = 20;
inline constexpr int FIT_BASIS_ROOM = 32;  // room of the basis-value vector

// Nonlinear model: fill y_out[0 .. npts-1] with the model at x[0 .. npts-1] from the
// np parameter values p. aux holds the table values of these points: value j (0-based,
// j < ncol) of point i is aux[i * ld + j]. con holds the ncon model constants as the
// command handed them in. The model may write normalised values back into p (the engine
// keeps them). The engine always hands it the selected points and either the current
// parameter vector or a displaced copy of it.
using fit_model_fn =
    std::function<void(int npts, int np, int ncon, int ld, int ncol, const float* aux, const float* con, float* p,
                       const float* x, float* y_out, const std::string& fitname)>;

// Linear basis: fill afunc[0 .. np-1] with the basis functions at the abscissa x; the
// model is sum_j afunc[j] * p[j]. afunc has room for FIT_BASIS_ROOM values.
using fit_basis_fn = std::function<void(int np, float* afunc, const float* con, float x)>;

// The model of a fit; its kind is the back end.
using fit_callback = std::variant<fit_model_fn, fit_basis_fn>;

// The points of a fit. The engine reads them at entry and, at "end", hands the
// selection back in the same record and arrays.
struct FitPoints {
  // in: points handed in (at most FIT_MAX_POINTS and the length of x, y, model, err);
  // out: the number of selected points.
  int npts = 0;
  // in: independent points of the data handed in; each range selection rescales it to the
  // selection, and it holds the last rescaled value at return.
  int nind = 0;
  // in: the x range of the points handed in (shown as the present range); out: the
  // smallest and largest abscissa of the final selection.
  float xmin = 0.0f, xmax = 0.0f;
  // in: the points; out: positions 0 .. npts-1 (the new npts) hold the selected points in
  // their order among those handed in; the others keep their values.
  std::span<float> x, y;
  // out: the simulation and the fits write the model of the selected points into
  // positions 0 .. selected-1; never cleared by the engine.
  std::span<float> model;
  // in: absolute errors of y; every error below 1e-30 in magnitude becomes 1.0 here at
  // entry; out: positions 0 .. npts-1 hold the selected points' own errors.
  std::span<float> err;
};

// The parameters, 1 .. FIT_MAX_PARAMETERS of them; names, p and perr hold at least np.
struct FitParameterTable {
  int np = 0;
  std::span<const std::string> names;  // shown in 20 characters
  // in: start values; out: the current values (changed by the dialogue's "ch", "re",
  // "ini", by the fits, and by a model that normalises them).
  std::span<float> p;
  // out: the errors of the free parameters from the last fit (not cleared at entry).
  std::span<float> perr;
};

// The per-point table: value j of point i is values[i * ld + j], of which the first ncol
// (ld at most FIT_MAX_TABLE) are copied with the selected points and handed to the
// model; the table itself is not changed (it may be empty when ncol is 0).
struct FitTable {
  int ld = 1;
  int ncol = 0;
  std::span<const float> values;
};

struct FitProblem {
  FitPoints points;
  FitParameterTable parameters;
  // The model constants, handed to the model unchanged (their count as ncon).
  std::span<const float> constants;
  FitTable table;
  // The fit name (20 characters): its first 3 are the results-file code.
  std::string name;
  fit_callback model;
  // Of the data set the points come from: the stored name (256), from which the
  // results-file name is built, replaced when the user gives a new base name at "na";
  // title and history lines, for the reports and "wr".
  std::string stem;
  std::string title;
  std::array<std::string, NHIST> hist;
  // What the dialogue's plots call the points' x and y (fit_view); empty: "x" and "data".
  PlotView view;

  bool linear() const { return std::holds_alternative<fit_basis_fn>(model); }
  // Stored name, title and history lines of the set.
  void set_source(const DataSet& ds);
};

// The interactive fit engine on one problem: taken when a fit ("fi") was made in the
// dialogue, no_result when it ended without one.
//
// fs  what the engine keeps between dialogues of a run (its results-file name, the
//     residuals of the last fit, the back ends' records).
//
// Counts beyond the capacities or the arrays are programming errors of the caller:
// std::invalid_argument.
Outcome fit(Context& ctx, FitState& fs, FitProblem& problem);

// The results file of the current (or last) fit dialogue, as a file name (cut at its
// first blank): stem + "." + code + ".res" by default, or the name the user chose at
// "na", at the overwrite question of "sa" or at "wr". Commands that append their own
// blocks after `fit` returns open this file. Empty before the first dialogue of a run.
std::string fit_results_file(const FitState& fs);

}  // namespace orvo

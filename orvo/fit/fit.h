// The fit engine: one interactive dialogue ("orvo/fit> ") behind every fitting command.
//
// A fitting command prepares its points, up to 30 named parameters with start values,
// model constants, a per-point table, a fit name of 20 characters and a callback, then
// calls `fit`. The fit name chooses the back end: linear least squares by singular value
// decomposition when its characters 2 and 3 are "cu" or "ol" (the callback is then a
// `fit_basis_fn`), Levenberg-Marquardt with numerical derivatives for every other name
// (a `fit_model_fn`). The dialogue returns only at "end".
//
// Arrays are 0-based; counts and parameter numbers the user sees stay 1-based.
#pragma once
#include <array>
#include <functional>
#include <span>
#include <string>
#include <variant>

#include "orvo/kernels/dataset.h"

namespace orvo {

struct Context;
struct FitState;

inline constexpr int FIT_MAX_POINTS = 2048;    // points handed in, at most
inline constexpr int FIT_MAX_PARAMETERS = 30;  // parameter_capacity
inline constexpr int FIT_MAX_TABLE = 30;       // table values per point (ld), at most
inline constexpr int FIT_NAME_LEN = 20;
inline constexpr int FIT_BASIS_ROOM = 32;      // room of the basis-value vector

// Nonlinear model: fill y_out[0 .. npts-1] with the model at x[0 .. npts-1] from the
// np parameter values p. aux holds the table values of these points: value j (0-based,
// j < ncol) of point i is aux[i * ld + j]. con holds the ncon model constants as the
// command handed them in. The model may write normalised values back into p (the engine
// keeps them). The engine always hands it the selected points and either the current
// parameter vector or a displaced copy of it.
using fit_model_fn =
    std::function<void(int npts, int np, int ncon, int ld, int ncol, const float* aux,
                       const float* con, float* p, const float* x, float* y_out,
                       const std::string& fitname)>;

// Linear basis: fill afunc[0 .. np-1] with the basis functions at the abscissa x; the
// model is sum_j afunc[j] * p[j]. afunc has room for FIT_BASIS_ROOM values.
using fit_basis_fn = std::function<void(int np, float* afunc, const float* con, float x)>;

// The model for a Levenberg-Marquardt fit name, the basis for a linear one.
using fit_callback = std::variant<fit_model_fn, fit_basis_fn>;

// The interactive fit engine. Always returns 0.
//
// fs     what the engine keeps between dialogues of a run (its results-file name, the
//        residuals of the last fit, the back ends' records).
// npts   in: points handed in (at most FIT_MAX_POINTS and the length of x, y, model,
//        err); out at "end": the number of selected points.
// nind   in: independent points of the data handed in; each range selection rescales it
//        to the selection, and it holds the last rescaled value at return ("ini" puts
//        back the value given here).
// xmin, xmax  in: the x range of the points handed in (shown as the present range);
//        out: the smallest and largest abscissa of the final selection.
// x, y   in: the points; out: positions 0 .. npts-1 (the new npts) hold the selected
//        points in their order among those handed in; the others keep their values.
// model  out: the simulation and the fits write the model of the selected points into
//        positions 0 .. selected-1; never cleared by the engine.
// err    in: absolute errors of y; every error below 1e-30 in magnitude becomes 1.0
//        here at entry; out: positions 0 .. npts-1 hold the selected points' own errors.
// np     parameters, 1 .. FIT_MAX_PARAMETERS (names, p and perr hold at least np).
// ncon, con   the model constants, handed to the callbacks unchanged.
// ld, ncol, aux   the per-point table: value j of point i is aux[i * ld + j], of which
//        the first ncol values (0 .. ld, ld at most FIT_MAX_TABLE) are copied with the
//        selected points and handed to the model; aux itself is not changed (it may be
//        empty when ncol is 0).
// names  parameter names (shown in 20 characters).
// p      in: start values; out: the current values (changed by the dialogue's "ch",
//        "re", "ini", by the fits, and by a model that normalises them).
// perr   out: the errors of the free parameters from the last fit (not cleared at entry).
// stem   in: the data set's stored name (256), from which the results-file name is
//        built; out: replaced when the user gives a new base name at "na".
// callback  the model or the basis, as the fit name asks.
// fitname   the fit name (20 characters): back end and results-file code (its first 3).
// title, hist  the data set's title and history lines, for the reports and "wr".
//
// A callback that does not match the fit name, or counts beyond the capacities or the
// arrays, are programming errors of the caller: std::invalid_argument.
int fit(Context& ctx, FitState& fs, int& npts, int& nind, float& xmin, float& xmax, std::span<float> x,
        std::span<float> y, std::span<float> model, std::span<float> err, int np, int ncon,
        std::span<const float> con, int ld, int ncol, std::span<const float> aux,
        std::span<const std::string> names, std::span<float> p, std::span<float> perr,
        std::string& stem, const fit_callback& callback, const std::string& fitname,
        const std::string& title, const std::array<std::string, NHIST>& hist);

// True when the fit name selects the linear back end.
bool fit_is_linear(const std::string& fitname);

// The results file of the current (or last) fit dialogue, as a file name (cut at its
// first blank): stem + "." + code + ".res" by default, or the name the user chose at
// "na", at the overwrite question of "sa" or at "wr". Commands that append their own
// blocks after `fit` returns open this file. Empty before the first dialogue of a run.
std::string fit_results_file(const FitState& fs);

}  // namespace orvo

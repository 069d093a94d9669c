// Fourier transforms, FEFF references and the structure fits.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "kernels/dataset.h"
#include "orvo/exafs/state.h"
#include "orvo/fit/state.h"
#include "orvo/shell/context.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// mode 'n' from the command loop; 'r' for the residual transforms of the fits.
// The structure fits transform their residual with the forward transform's window.
void fft(Context& ctx, FftState& st, DataSet& ds, char mode);        // "ff"
void bft(Context& ctx, BftState& st, DataSet& ds);                   // "bf"
void exafit(Context& ctx, FitState& fs, FftState& ft, DataSet& ds);  // "st"
void genfit(Context& ctx, FitState& fs, FftState& ft, DataSet& ds);  // "ge"
void mfpfit(Context& ctx, FitState& fs, DataSet& ds);                // "me"
void nudfit(Context& ctx, FitState& fs, FftState& ft, DataSet& ds);  // "nu"
void andfit(Context& ctx, FitState& fs, FftState& ft, DataSet& ds);  // "an"
void cumfit(Context& ctx, FitState& fs, DataSet& ds);                // "cu"
void splice(Context& ctx, SpliceState& st, DataSet& ds);             // "di"
// FEFF imports of the import sub-menu ("fe", "ma").
void feffin(Context& ctx, DataSet& ds);
void fefchi(Context& ctx, DataSet& ds);

// The forward transform with its status: 0 done, 1 left or refused (its exit or error
// line written; x and npts as they came, y, u, v possibly weighted). Columns of at least
// 2048 rows: x = k and y on entry, r, magnitude, imaginary and real part on return, with
// npts the r rows (907). History lines 12 and 13 are written only when mode is not 'r'
// and type is not "ksp".
int fft_run(Context& ctx, FftState& st, int& npts, float* x, float* y, float* u, float* v,
            std::array<std::string, NHIST>& hist, std::string_view type, char mode);
int fft_run(Context& ctx, FftState& st, DataSet& ds, char mode);

}  // namespace orvo

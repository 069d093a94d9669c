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

// Each command returns its outcome; the command loop keeps only a result taken.
// mode 'n' from the command loop; 'r' for the residual transforms of the fits.
// The structure fits transform their residual with the forward transform's window.
Outcome fft(Context& ctx, FftState& st, DataSet& ds, char mode);        // "ff"
Outcome bft(Context& ctx, BftState& st, DataSet& ds);                   // "bf"
Outcome exafit(Context& ctx, FitState& fs, FftState& ft, DataSet& ds);  // "st"
Outcome genfit(Context& ctx, FitState& fs, FftState& ft, DataSet& ds);  // "ge"
Outcome mfpfit(Context& ctx, FitState& fs, DataSet& ds);                // "me"
Outcome nudfit(Context& ctx, FitState& fs, FftState& ft, DataSet& ds);  // "nu"
Outcome andfit(Context& ctx, FitState& fs, FftState& ft, DataSet& ds);  // "an"
Outcome cumfit(Context& ctx, FitState& fs, DataSet& ds);                // "cu"
Outcome splice(Context& ctx, SpliceState& st, DataSet& ds);             // "di"
// FEFF imports of the import sub-menu ("fe", "ma").
Outcome feffin(Context& ctx, DataSet& ds);
Outcome fefchi(Context& ctx, DataSet& ds);

// The forward transform with its outcome: taken, left ("FFT: exit"), or failed (its
// error line written: x and npts as they came, y, u, v possibly weighted); the residual
// transforms of the fits go on after a failure. Columns of at least 2048 rows: x = k and
// y on entry, r, magnitude, imaginary and real part on return, with npts the r rows
// (907). History lines 12 and 13 are written only when mode is not 'r' and type is not
// "ksp".
[[nodiscard]] Outcome fft_run(Context& ctx, FftState& st, int& npts, float* x, float* y, float* u, float* v,
                              std::array<std::string, NHIST>& hist, std::string_view type, char mode);
[[nodiscard]] Outcome fft_run(Context& ctx, FftState& st, DataSet& ds, char mode);

}  // namespace orvo

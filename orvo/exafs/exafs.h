// Fourier transforms, FEFF references and the structure fits.
#pragma once
#include "orvo/shell/context.h"
#include "orvo/shell/dataset.h"

namespace orvo {

// mode 'n' from the command loop; 'r' for the residual transforms of the fits.
void fft(Context& ctx, DataSet& ds, char mode);  // "ff"
void bft(Context& ctx, DataSet& ds);             // "bf"
void exafit(Context& ctx, DataSet& ds);          // "st"
void genfit(Context& ctx, DataSet& ds);          // "ge"
void mfpfit(Context& ctx, DataSet& ds);          // "me"
void nudfit(Context& ctx, DataSet& ds);          // "nu"
void andfit(Context& ctx, DataSet& ds);          // "an"
void cumfit(Context& ctx, DataSet& ds);          // "cu"
void splice(Context& ctx, DataSet& ds);          // "di"
// FEFF imports of the import sub-menu ("fe", "ma").
void feffin(Context& ctx, DataSet& ds);
void fefchi(Context& ctx, DataSet& ds);

}  // namespace orvo

// The reduction commands: from an imported spectrum to normalised XANES and chi(k).
#pragma once
#include "kernels/dataset.h"
#include "orvo/exafs/state.h"
#include "orvo/fit/state.h"
#include "orvo/shell/context.h"
#include "orvo/shell/kernels.h"

namespace orvo {

void dgltch(Context& ctx, DataSet& ds);                // "de"
void predge(Context& ctx, FitState& fs, DataSet& ds);  // "pr"
void e0fit(Context& ctx, FitState& fs, DataSet& ds);   // "e0"
void ksmth(Context& ctx, DataSet& ds);                 // "sm"
void averag(Context& ctx, DataSet& ds);                // "av"
void differ(Context& ctx, DataSet& ds);                // "su"
void binavg(Context& ctx, DataSet& ds);                // "bi"
// The transform of the background's derivative uses the forward transform's window.
void backgr(Context& ctx, FitState& fs, FftState& ft, DataSet& ds);  // "ba"
void norxan(Context& ctx, DataSet& ds);                              // "no"
void mcmstr(Context& ctx, DataSet& ds);                              // "mc"

}  // namespace orvo

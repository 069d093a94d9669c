// The reduction commands: from an imported spectrum to normalised XANES and chi(k).
#pragma once
#include "kernels/dataset.h"
#include "orvo/exafs/state.h"
#include "orvo/fit/state.h"
#include "orvo/shell/context.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// Each command returns its outcome; the command loop keeps only a result taken.

Outcome dgltch(Context& ctx, DataSet& ds);                // "de"
Outcome predge(Context& ctx, FitState& fs, DataSet& ds);  // "pr"
Outcome e0fit(Context& ctx, FitState& fs, DataSet& ds);   // "e0"
Outcome ksmth(Context& ctx, DataSet& ds);                 // "sm"
Outcome averag(Context& ctx, DataSet& ds);                // "av"
Outcome differ(Context& ctx, DataSet& ds);                // "su"
Outcome binavg(Context& ctx, DataSet& ds);                // "bi"
// The transform of the background's derivative uses the forward transform's window.
Outcome backgr(Context& ctx, FitState& fs, FftState& ft, DataSet& ds);  // "ba"
Outcome norxan(Context& ctx, DataSet& ds);                              // "no"
Outcome mcmstr(Context& ctx, DataSet& ds);                              // "mc"

}  // namespace orvo

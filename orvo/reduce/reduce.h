// The reduction commands: from an imported spectrum to normalised XANES and chi(k).
#pragma once
#include "orvo/shell/context.h"
#include "orvo/shell/dataset.h"

namespace orvo {

void dgltch(Context& ctx, DataSet& ds);  // "de"
void predge(Context& ctx, DataSet& ds);  // "pr"
void e0fit(Context& ctx, DataSet& ds);   // "e0"
void ksmth(Context& ctx, DataSet& ds);   // "sm"
void averag(Context& ctx, DataSet& ds);  // "av"
void differ(Context& ctx, DataSet& ds);  // "su"
void binavg(Context& ctx, DataSet& ds);  // "bi"
void backgr(Context& ctx, DataSet& ds);  // "ba"
void norxan(Context& ctx, DataSet& ds);  // "no"
void mcmstr(Context& ctx, DataSet& ds);  // "mc"

}  // namespace orvo

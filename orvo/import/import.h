// The import sub-menu that brings raw spectra into the current data set.
#pragma once
#include "kernels/dataset.h"
#include "orvo/import/state.h"
#include "orvo/shell/context.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// "orvo/input> ": the readers below, the FEFF imports, a plot, the path and the shell.
void dinput(Context& ctx, ImportState& st, DataSet& ds);

// The readers of the sub-menu; each is one import into the set and returns nothing.
void myform(Context& ctx, SingleImportState& st, DataSet& ds);    // "my": the personal format of "orvo.pref"
void generl(Context& ctx, SingleImportState& st, DataSet& ds);    // "ge": columns described by dialogue
void hasylb(Context& ctx, HasylabState& st, DataSet& ds);         // "ha": HASYLAB standard file
void hasylm(Context& ctx, HasylabAverageState& st, DataSet& ds);  // "mu": HASYLAB files of a list, averaged
void hasa1(Context& ctx, A1State& st, DataSet& ds);               // "a1": HASYLAB beamline A1 file
void mmform(Context& ctx, MmAverageState& st, DataSet& ds);       // "mm": personal-format files of a list, averaged
void sereme(Context& ctx, MergeState& st, DataSet& ds);           // "se": personal-format files rebinned and merged

}  // namespace orvo

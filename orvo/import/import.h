// The import sub-menu that brings raw spectra into the current data set.
#pragma once
#include "kernels/dataset.h"
#include "orvo/import/state.h"
#include "orvo/shell/context.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// "orvo/input> ": the readers below, the FEFF imports, a plot, the path and the shell.
// Taken when an import of the visit was taken, else left: the set stays as before "in".
Outcome dinput(Context& ctx, ImportState& st, DataSet& ds);

// The readers of the sub-menu; each is one import into the set and returns its outcome:
// taken, or left, refused, failed (the set then counts for nothing).
Outcome myform(Context& ctx, SingleImportState& st, DataSet& ds);    // "my": the personal format of "orvo.pref"
Outcome generl(Context& ctx, SingleImportState& st, DataSet& ds);    // "ge": columns described by dialogue
Outcome hasylb(Context& ctx, HasylabState& st, DataSet& ds);         // "ha": HASYLAB standard file
Outcome hasylm(Context& ctx, HasylabAverageState& st, DataSet& ds);  // "mu": HASYLAB files of a list, averaged
Outcome hasa1(Context& ctx, A1State& st, DataSet& ds);               // "a1": HASYLAB beamline A1 file
Outcome mmform(Context& ctx, MmAverageState& st, DataSet& ds);       // "mm": personal-format files of a list, averaged
Outcome sereme(Context& ctx, MergeState& st, DataSet& ds);           // "se": personal-format files rebinned and merged

}  // namespace orvo

// The import sub-menu that brings raw spectra into the current data set.
#pragma once
#include "orvo/shell/context.h"
#include "orvo/shell/dataset.h"

namespace orvo {

// "orvo/input> ": the readers below, the FEFF imports, a plot, the path and the shell.
void dinput(Context& ctx, DataSet& ds);

// The readers of the sub-menu; each is one import into the set and returns nothing.
void myform(Context& ctx, DataSet& ds);  // "my": the personal format of "orvo.pref"
void generl(Context& ctx, DataSet& ds);  // "ge": columns described by dialogue
void hasylb(Context& ctx, DataSet& ds);  // "ha": HASYLAB standard file
void hasylm(Context& ctx, DataSet& ds);  // "mu": HASYLAB files of a list, averaged
void hasa1(Context& ctx, DataSet& ds);   // "a1": HASYLAB beamline A1 file
void mmform(Context& ctx, DataSet& ds);  // "mm": personal-format files of a list, averaged
void sereme(Context& ctx, DataSet& ds);  // "se": personal-format files rebinned and merged

}  // namespace orvo

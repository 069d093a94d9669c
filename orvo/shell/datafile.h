// The column data file: 22 "# " header lines, one label line, rows of five numbers.
#pragma once
#include "orvo/shell/context.h"
#include "orvo/shell/dataset.h"

namespace orvo {

// Asks for a file and reads it into the set: columns, labels, title, history lines 2 to
// 20, stored name and type (history line 1 and ncol are not touched). The columns are
// cleared first, whatever happens after. Offers a plot at the end.
// 0 when the file was read (also when the plot question was left), 1 when the user left
// the name dialogue or the file could not be read whole.
int readat(Context& ctx, DataSet& ds);
// Proposes the stored name, appends "." and the type, asks before overwriting, and
// writes the set; the stored name is cut at its first blank, ncol becomes 5.
// 0 when the file was written, 1 when the user left or the file failed.
int wridat(Context& ctx, DataSet& ds);

// The label line and one row as the file holds them.
std::string label_line(const DataSet& ds);
std::string data_row(float x, float y, float u, float v, float err);

}  // namespace orvo

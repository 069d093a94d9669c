// The dialogues of the column data file: read, write, and write columns under a name
// the user confirms.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "kernels/datafile.h"
#include "kernels/dataset.h"
#include "orvo/shell/context.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// Asks for a file and reads it into the set: columns, labels, title, history lines 2 to
// 20, stored name and type (history line 1 and ncol are not touched). Leaving the name
// dialogue, and a file that is not read whole (it cannot be opened, ends inside its
// header, holds a bad row or a cut last line), leave the set as it was; the refusal is
// noted for the command (read_refused), a file taken with rows or columns left out as
// read in part. Offers a plot at the end. 0 when the file was read (also when the plot
// question was left), 1 when the user left the name dialogue or the file was refused.
int readat(Context& ctx, DataSet& ds);
// Whether the set holds data: rows, not all of them cleared to 0 (as "in", "ini" and an
// import that read nothing leave them).
bool holds_data(const DataSet& ds);
// Proposes the stored name, appends "." and the type, asks before overwriting, and
// writes the set; the stored name is cut at its first blank, ncol becomes 5. A set that
// holds no data (no rows, or rows all 0) is refused before any question. A name is used
// whole: one too long for the file with its type (or for the sibling, a further file to
// be named by the stem and that ending) is refused and another asked for.
// 0 when the file was written, 1 when the user left, the set was refused or the file failed.
int wridat(Context& ctx, DataSet& ds, std::string_view sibling = {});

// Writes n rows of five columns as a data file of the type with the labels, title and
// history lines; `stem` is the name proposed and comes back as the one the writer
// settled on. The columns need not belong to a data set. With ncol, the writer's column
// count comes back there (5 once written, else as given); sibling as for wridat.
// wridat's result.
int write_columns(Context& ctx, int n, const std::array<const float*, 5>& columns,
                  const std::array<std::string, 5>& labels, const std::string& title,
                  const std::array<std::string, NHIST>& hist, const std::string& type, std::string& stem,
                  int* ncol = nullptr, std::string_view sibling = {});
// The same for the five columns, title and history of a set.
int write_columns(Context& ctx, const DataSet& ds, const std::array<std::string, 5>& labels, const std::string& title,
                  const std::string& type, std::string& stem);

}  // namespace orvo

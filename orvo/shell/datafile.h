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
// 20, stored name and type (history line 1 and ncol are not touched), and offers a plot.
// The set takes the file only when it was read whole and closed, and the plot question
// answered: taken. Left (the name dialogue or the plot question answered with an escape
// word) and refused (the file cannot be opened, read whole or closed: it ends inside its
// header, holds a bad row or a cut last line) leave the set as it was. A file taken with
// rows or columns left out is noted as read in part.
[[nodiscard]] Outcome readat(Context& ctx, DataSet& ds);
// Whether the set holds data: rows, not all of them cleared to 0 (as "in", "ini" and an
// import that read nothing leave them).
bool holds_data(const DataSet& ds);
// Proposes the stored name, appends "." and the type, asks before overwriting, and
// writes the set. A set that holds no data (no rows, or rows all 0) is refused before any
// question. A name is used whole: one too long for the file with its type (or for the
// sibling, a further file to be named by the stem and that ending) is refused and another
// asked for. Only once the file is written whole does the set take the name (cut at its
// first blank) and ncol 5: taken. Left at a question, refused, or failed (the file
// could not be opened, written or closed: "WRIDAT open/close file error"), the set keeps
// its name.
[[nodiscard]] Outcome wridat(Context& ctx, DataSet& ds, std::string_view sibling = {});

// Writes n rows of five columns as a data file of the type with the labels, title and
// history lines; `stem` is the name proposed and comes back as the one the file was
// written under (as proposed when it was not written). The columns need not belong to a
// data set. With ncol, the writer's column count comes back there (5 once written, else
// as given); sibling as for wridat. wridat's outcome.
[[nodiscard]] Outcome write_columns(Context& ctx, int n, const std::array<const float*, 5>& columns,
                                    const std::array<std::string, 5>& labels, const std::string& title,
                                    const std::array<std::string, NHIST>& hist, const std::string& type,
                                    std::string& stem, int* ncol = nullptr, std::string_view sibling = {});
// The same for the five columns, title and history of a set.
[[nodiscard]] Outcome write_columns(Context& ctx, const DataSet& ds, const std::array<std::string, 5>& labels,
                                    const std::string& title, const std::string& type, std::string& stem);

}  // namespace orvo

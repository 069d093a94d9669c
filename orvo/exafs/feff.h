// Reading FEFF's text files and the 8-byte helpers of the path import.
#pragma once
#include <string>
#include <vector>

#include "common/console.h"
#include "common/freefmt.h"
#include "kernels/dataset.h"
#include "orvo/shell/context.h"
#include "orvo/shell/files.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// The first steps of both FEFF imports: the columns cleared (err 1.0), the file named
// (the name becomes the stored name) and opened.
enum class FeffOpen { open, left, failed };
FeffOpen open_feff_file(Context& ctx, DataSet& ds, TextFile& f);
// The title shown with the offer to change it, until it is kept; false when left.
bool confirm_title(Context& ctx, std::string& title);
// The last steps: the imports' labels, the plot, history line 3 := record, and the
// offer to save under the type with four columns. Left when left; a save that fails is
// said and the import taken, under the name it had.
[[nodiscard]] Outcome show_and_save(Context& ctx, DataSet& ds, const std::string& record, const char* type);

// The rest of an open file, its lines numbered as in the file, for list-directed rows
// of one line each: a row never takes the next line's numbers.
common::FreeRecords rest_of_file(TextFile& f);
// One list-directed row: row, end (only blanks were left) or refused (a token refused,
// or the line holds fewer numbers than the row: fault says why).
enum class RowRead { row, end, refused };
RowRead next_row(common::FreeRecords& in, const std::vector<common::FreeItem>& items);
// Whether a line begins with a number (its blanks passed over): a line of column titles
// does not.
bool begins_with_number(std::string_view line);
// Why the row read last was refused, naming the file and the line: "chi.dat, line 12:
// decimal comma: 1,5", "chi.dat, line 12: only 3 of 4 numbers"; why, when given, in place
// of the number rule's reason.
std::string refused_row(const DataSet& ds, const common::FreeRecords& in, const std::string& why = "");
// A row refused ends the data before it, as in every import: "WARNING: ", the refusal
// (why: the row's own, e.g. refused_row's) and ", the data end before it"; the file is
// then read only in part.
void end_data_before(Context& ctx, const DataSet& ds, const std::string& why);
// After the rows: the warning for a file whose last line has no line end.
void warn_open_end(Context& ctx, const DataSet& ds, const TextFile& f);

// Linear interpolation in an ascending table of n >= 2 values, extrapolating with the
// end intervals. Two equal abscissae around x0: "TERP: error", y0 unchanged.
void terp(common::Console& con, const double* xt, const double* yt, int n, double x0, double& y0);
// Moves ph by whole turns next to old ("PIJUMP error" and ph unchanged when it is not
// a number).
void pijump(common::Console& con, double& ph, double old);

}  // namespace orvo

// The column data file: 22 "# " header lines, one label line, rows of five numbers.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "common/textfile.h"
#include "orvo/shell/context.h"
#include "orvo/shell/dataset.h"

namespace orvo {

// Asks for a file and reads it into the set: columns, labels, title, history lines 2 to
// 20, stored name and type (history line 1 and ncol are not touched). Leaving the name
// dialogue, a file that cannot be opened and one that ends inside its header leave the
// set as it was; a bad row ends the rows, those before it read. Offers a plot at the end.
// 0 when the file was read (also when the plot question was left), 1 when the user left
// the name dialogue or the file could not be read whole.
int readat(Context& ctx, DataSet& ds);
// Proposes the stored name, appends "." and the type, asks before overwriting, and
// writes the set; the stored name is cut at its first blank, ncol becomes 5.
// 0 when the file was written, 1 when the user left or the file failed.
int wridat(Context& ctx, DataSet& ds);

// The reading and writing of the file's layout, without dialogues or terminal, for every
// program that reads or writes the format.

// The version of the last file read: a file whose version line does not read is taken
// in the layout of the one before (0.0, the old layout, before any).
struct DataFileVersion {
  float version = 0.0f;
  bool known = false;
};

struct DataFileRead {
  int status = 0;                     // 0 read whole; 1 failed (message says why)
  std::string message;                // the failure, e.g. "READAT ERROR: end of file"
  bool title_read = false;            // line 2 was reached: the title is in the set
  bool header_read = false;           // the whole header was read: a failed row kept those before
  std::vector<std::string> warnings;  // in order: an unreadable version, rows beyond capacity
  int open_errno = 0;                 // the file-name reader: why the open failed
};

// Reads header and rows into ds: title, history lines 2 to 20, labels, npts and the
// columns (cleared first over the whole dimension). Stored name and type are the
// caller's, history line 1 stays. At the end of the header the set holds what was read
// so far and npts is unchanged; a row that is not five numbers ends the rows, those
// before it kept. Rows beyond ds.ndim are not read: a warning says so.
DataFileRead read_data_file(common::TextFile& f, DataSet& ds, DataFileVersion& version);
// The same on a named file, opened read-only and closed.
DataFileRead read_data_file(const std::string& name, DataSet& ds, DataFileVersion& version);

// Writes the set as a data file whose line 1 holds the stamp and the name: header,
// labels and rows 1..npts. 0, or 1 when a write failed (or, by name, the open failed:
// open_errno).
struct DataFileWrite {
  int status = 0;
  int open_errno = 0;
};
DataFileWrite write_data_file(common::TextFile& f, const DataSet& ds, const std::string& name,
                              const std::string& time, const std::string& date);
DataFileWrite write_data_file(const std::string& name, const DataSet& ds, const std::string& time,
                              const std::string& date);

// The label line and one row as the file holds them.
std::string label_line(const DataSet& ds);
std::string data_row(float x, float y, float u, float v, float err);

// Writes n rows of five columns as a data file of the type with the labels, title and
// history lines; `stem` is the name proposed and comes back as the one the writer
// settled on. The columns need not belong to a data set. With ncol, the writer's column
// count comes back there (5 once written, else as given). wridat's result.
int write_columns(Context& ctx, int n, const std::array<const float*, 5>& columns,
                  const std::array<std::string, 5>& labels, const std::string& title,
                  const std::array<std::string, NHIST>& hist, const std::string& type, std::string& stem,
                  int* ncol = nullptr);
// The same for the five columns, title and history of a set.
int write_columns(Context& ctx, const DataSet& ds, const std::array<std::string, 5>& labels,
                  const std::string& title, const std::string& type, std::string& stem);

}  // namespace orvo

// The column data file: 22 "# " header lines, one label line, rows of five numbers,
// read and written without dialogues or terminal, for every program that reads or
// writes the format.
#pragma once
#include <string>
#include <vector>

#include "common/textfile.h"
#include "kernels/dataset.h"

namespace kernels {

// The version of the last file read: a file whose version line does not read is taken
// in the layout of the one before (0.0, the old layout, before any).
struct DataFileVersion {
  float version = 0.0f;
  bool known = false;
};

struct [[nodiscard]] DataFileRead {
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
// so far and npts is unchanged; a row that is not five numbers (a field blank, a line
// that ends early, an empty line) or holds a comma in a field ends the rows, those
// before it kept; so does a last line without its line end (the file was cut: the
// suite writes every line whole). A row with a value that is not finite is passed over
// with a warning. Rows beyond ds.ndim are not read: a warning says so.
// name, when given, is named in the messages of such rows.
DataFileRead read_data_file(common::TextFile& f, DataSet& ds, DataFileVersion& version, const std::string& name = "");
// The same on a named file, opened read-only and closed.
DataFileRead read_data_file(const std::string& name, DataSet& ds, DataFileVersion& version);

// Writes the set as a data file whose line 1 holds the stamp and the name: header,
// labels and rows 1..npts. 0, or 1 when a write failed (or, by name, the open failed:
// open_errno; in_the_way: the temporary's name, where what stood there failed it).
struct [[nodiscard]] DataFileWrite {
  int status = 0;
  int open_errno = 0;
  std::string in_the_way;
};
DataFileWrite write_data_file(common::TextFile& f, const DataSet& ds, const std::string& name, const std::string& time,
                              const std::string& date);
DataFileWrite write_data_file(const std::string& name, const DataSet& ds, const std::string& time,
                              const std::string& date);

// The label line and one row as the file holds them.
std::string label_line(const DataSet& ds);
std::string data_row(float x, float y, float u, float v, float err);

}  // namespace kernels

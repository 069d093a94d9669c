// The pair-distribution table that write_pdf_table writes, read back: one row per bin, r and
// then g and the running coordination number of each pPDF, in free format.
#pragma once
#include <limits>
#include <string>
#include <vector>

namespace rmc {

enum class PdfRowFault {
  none,
  short_row,     // fewer than 1 + 2 npdf numbers: it would take them from the next row (why says how many)
  number,        // a token that does not read as a number or breaks the number rule (why says how)
  r_not_rising,  // r no higher than the row before: a bisection over r needs it rising
  open_end,      // the last line has no line end: the table was cut while it was written
};

struct PdfTableRows {
  int count = 0;              // rows read before the end, a fault or the row limit
  std::vector<float> values;  // the first rows kept, 1 + 2 npdf numbers each
  PdfRowFault fault = PdfRowFault::none;
  int line = 0;          // the line a short row, a number fault or the cut line begins on
  std::string why;       // the number rule's reason, or a short row's ("only 2 of 3 numbers")
  bool limited = false;  // a row beyond the limit was there, not read
};

// The rows of a table of npdf pPDFs; at most keep of them kept (the rest counted), and
// reading stops before row limit + 1. A fault stops it at the row count + 1. Without
// rising_r, r may take any value (a reader that only sums the columns row by row). A
// table whose rows all read but whose last line has no line end is refused (open_end).
PdfTableRows read_pdf_table(std::string text, int npdf, int keep, int limit = std::numeric_limits<int>::max(),
                            bool rising_r = true);

}  // namespace rmc

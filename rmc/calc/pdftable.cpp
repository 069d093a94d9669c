/*
 * Writes r with the g and coordination columns of chosen pPDFs as text rows, and reads such a
 * table back with checks. The writer commits its file once, after the loop. The reader decodes
 * each record into one reused row buffer and stops at the end, the row limit or the first fault,
 * keeping the rows read before it.
 */
#include "rmc/calc/pdftable.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/outfile.h"
#include "common/text.h"
#include "common/textfile.h"
#include "rmc/calc/pdf.h"

namespace rmc {

void write_pdf_table(std::span<const float> r, std::span<const int> pdfs, const common::Array<float>& GIJ,
                     const common::Array<float>& CON, std::string_view name) {
  common::OutputFile out(common::rtrim(name), "outpdf");
  out.open_or_stop();
  std::string row;
  for (std::size_t k = 0; k < r.size(); ++k) {
    row.clear();
    row += common::g13(r[k]);
    row += ' ';
    for (const int l : pdfs) {
      row += common::g13(GIJ(k, l));
      row += ' ';
      row += common::g13(CON(k, l));
      row += ' ';
    }
    row += '\n';
    if (!out.write(row)) break;
  }
  out.commit_or_stop();
}

PdfTableRows read_pdf_table(std::string text, int npdf, int keep, int limit, bool rising_r) {
  PdfTableRows t;
  // Both facts are taken from the text before it is moved into the record reader.
  const bool open_end = common::ends_open(text);
  const int last_line = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  common::FreeRecords in(std::move(text));
  std::vector<float> row(static_cast<std::size_t>(1 + 2 * npdf));
  std::vector<common::FreeItem> items;
  // The items point into row, so row must not be resized while records are read.
  for (float& v : row) items.emplace_back(&v);
  float r_before = 0.0f;
  for (;;) {
    const common::RecordStatus status = in.read(items);
    if (status == common::RecordStatus::end) break;
    // Tested after the read, so a faulty record beyond the limit counts as limited, not as a
    // fault.
    if (t.count == limit) {
      t.limited = true;
      break;
    }
    if (status == common::RecordStatus::short_record || status == common::RecordStatus::error) {
      t.fault = status == common::RecordStatus::short_record ? PdfRowFault::short_row : PdfRowFault::number;
      t.why = in.fault();
      t.line = in.line();
    } else if (rising_r && t.count > 0 && !(row[0] > r_before)) {
      t.fault = PdfRowFault::r_not_rising;
    }
    if (t.fault != PdfRowFault::none) break;
    r_before = row[0];
    // With npdf 1 and keep 2, five good rows give count 5 but 6 values.
    if (t.count < keep) t.values.insert(t.values.end(), row.begin(), row.end());
    ++t.count;
  }
  if (t.fault == PdfRowFault::none && open_end) {
    t.fault = PdfRowFault::open_end;
    t.line = last_line;
  }
  return t;
}

}  // namespace rmc

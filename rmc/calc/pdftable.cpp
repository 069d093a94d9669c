#include <string>

#include "common/format.h"
#include "common/outfile.h"
#include "common/text.h"
#include "rmc/calc/pdf.h"

namespace rmc {

void outpdf(int mr, int nr, int npdfu, std::span<const float> RAD, const common::Array<float>& GIJ,
            const common::Array<float>& CON, std::span<const int> LPDFU, std::string_view name, std::ostream& log) {
  (void)mr;
  (void)log;
  common::OutputFile out(common::rtrim(name), "outpdf");
  out.open_or_stop();
  std::string row;
  for (int k = 0; k < nr; ++k) {
    row.clear();
    row += common::g13(RAD[k]);
    row += ' ';
    for (int m = 0; m < npdfu; ++m) {
      const int l = LPDFU[m] - 1;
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

}  // namespace rmc

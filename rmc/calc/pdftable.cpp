#include <cerrno>
#include <fstream>
#include <string>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "rmc/calc/pdf.h"

namespace rmc {

void outpdf(int mr, int nr, int npdfu, std::span<const float> RAD, const common::Array<float>& GIJ,
            const common::Array<float>& CON, std::span<const int> LPDFU, std::string_view name, std::ostream& log) {
  (void)mr;
  const std::string path = common::rtrim(name);
  errno = 0;
  std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out) {
    log << (common::FreeLine() << "outpdf: open file error" << errno).str() << '\n';
    return;
  }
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
    if (!out.write(row.data(), static_cast<std::streamsize>(row.size()))) {
      log << (common::FreeLine() << "outpdf: output error").str() << '\n';
      return;
    }
  }
  out.close();
  if (!out) log << (common::FreeLine() << "outpdf: output error").str() << '\n';
}

}  // namespace rmc

#include <cmath>

#include "common/errno_words.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/outfile.h"
#include "common/text.h"
#include "orvo/exafs/cumulant.h"
#include "orvo/exafs/dialog.h"
#include "orvo/shell/datafile.h"
#include "orvo/shell/files.h"

namespace orvo {

float seah_dench(const float* p, float k) {
  const float g = 1.0f / p[0];
  const float h = p[1] * p[1] * p[1] * p[1];
  return (h * (1.0f / (k * k * k * k)) + std::pow(k, p[2])) * g;
}

void mfpfun(int npts, int, int, int, int, const float*, const float*, float* p, const float* x, float* y_out,
            const std::string&) {
  for (int m = 0; m < npts; ++m) y_out[m] = seah_dench(p, x[m]);
}

void lcpha(int, float* afunc, const float*, float x) {
  afunc[0] = 1.0f;
  afunc[1] = x;
  afunc[2] = x * x;
}

void lcamp(int, float* afunc, const float*, float x) {
  afunc[0] = 1.0f;
  afunc[1] = -2.0f * x;
  afunc[2] = 0.6666667f * x * x;
}

Outcome read_reference(Context& ctx, DataSet& ref, std::string_view header, bool blank_first,
                       std::string_view error_line, bool blank_after_read) {
  auto& con = ctx.con;
  for (;;) {
    if (blank_first) con.line();
    con.line(header);
    const Outcome outcome = readat(ctx, ref);
    // Left at the file's own questions: the command is left.
    if (outcome == Outcome::left) return outcome;
    const bool read = outcome == Outcome::taken && ref.npts >= 2;
    if (blank_after_read) con.line();
    // No model to confirm: the reader said why, and another file is asked for.
    if (!read) {
      con.line(error_line);
      continue;
    }
    con.line("is this the correct model [y] ?");
    std::string a;
    if (!read_answer(ctx, a)) return Outcome::left;
    if (!is_answer(a, "n")) return Outcome::taken;
  }
}

bool append_lines(Context& ctx, const std::string& name, const std::vector<std::string>& lines) {
  // Opened first as an existing file, so that a missing one gets the opener's message
  // and is never created here.
  TextFile f;
  std::string status = "old";
  if (filopn(ctx, f, name, status) != 0) return false;
  status = "keep";
  if (filcls(ctx, f, status) != 0) return false;
  // The lines are added whole, or the file stays as it was.
  std::string text;
  for (const auto& l : lines) text += l + '\n';
  if (const int rc = common::append_whole(file_name(name), text); rc != 0) {
    ctx.con.free_line(common::FreeLine() << "FILCLS error: could not close file: " << rc
                                         << " (" + common::errno_words(rc) + ")");
    return false;
  }
  return true;
}

std::string result_line(std::string_view name, float value, float error, bool with_error) {
  std::string s = common::pad(name, 20) + " = " + common::g13(value);
  if (with_error) s += " +- " + common::fmt_g(error, 8, 1);
  return s;
}

}  // namespace orvo

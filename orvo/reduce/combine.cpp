/*
 * Runs the console dialogue around combining spectra: read a set until it is accepted, shift its
 * energies on request, and offer to save the result. Each step answers with an Outcome, and a left
 * one has already printed the exit line through leave, so a caller only passes it on. The errors
 * come out of read_set squared, ready to be summed as variances, and the caller takes the root
 * before saving.
 */
#include "orvo/reduce/combine.h"

#include "common/freefmt.h"
#include "common/text.h"
#include "orvo/reduce/dialogue.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/datafile.h"

namespace orvo {

using common::FreeLine;
using common::same_field;

namespace {

Outcome leave(Context& ctx, const char* routine) {
  ctx.con.line(std::string(routine) + ": exit");
  return Outcome::left;
}

}  // namespace

Outcome read_set(Context& ctx, DataSet& set, const char* routine, const char* question, int min_rows,
                 const std::function<void(const DataSet&)>& after_read) {
  auto& con = ctx.con;
  const std::string error = std::string(routine) + " ERROR: ";
  for (;;) {
    const Outcome read = readat(ctx, set);
    // Left at the file's own questions: the command is left.
    if (read == Outcome::left) return leave(ctx, routine);
    bool usable = read == Outcome::taken;
    if (usable && set.npts < min_rows) {
      con.line(error + "at least " + std::to_string(min_rows) + " data points needed");
      usable = false;
    } else if (usable && !ascending(set.x.data(), set.npts)) {
      con.line(error + "energies are not ascending");
      usable = false;
    }
    for (int i = 0; i < set.npts; ++i) set.err[i] = set.err[i] * set.err[i];
    // The callback runs before the question and for a refused set too, so it has to bear being
    // called several times; plain assignments simply overwrite what an earlier read left.
    if (after_read) after_read(set);
    con.line(question);
    std::string answer = con.read(80);
    if (dia(ctx, answer)) return leave(ctx, routine);
    if (same_field(answer, "n")) continue;
    if (usable) return Outcome::taken;
    con.line("this data set cannot be used: read another one");
  }
}

Outcome shift_energies(Context& ctx, DataSet& set, const char* routine, const char* question) {
  auto& con = ctx.con;
  for (;;) {
    float ec = 0.0f;
    con.line(question);
    std::string answer = con.read(80);
    if (dia(ctx, answer)) return leave(ctx, routine);
    if (!same_field(answer, "y")) return Outcome::taken;
    const char* prompt = "calibration constant Ec ( E(cal)=E(old)+Ec ): ";
    con.line(prompt);
    read_reals(ctx, prompt, {&ec});
    con.free_line(FreeLine() << "Ec= " << ec << " correct [y] ?");
    answer = con.read(80);
    if (dia(ctx, answer)) return leave(ctx, routine);
    // Goes back to the first question, not just to the constant, so the shift can still be
    // declined; ec starts again at 0.
    if (same_field(answer, "n")) continue;
    con.line("data calibration by Ec ");
    for (int i = 0; i < set.npts; ++i) set.x[i] = set.x[i] + ec;
    return Outcome::taken;
  }
}

Outcome save_result(Context& ctx, DataSet& ds, const char* routine, const std::array<std::string, 5>& labels,
                    const std::string& title, const char* type) {
  ctx.con.line("save data [y] ?");
  std::string answer = ctx.con.read(80);
  if (dia(ctx, answer)) return leave(ctx, routine);
  if (same_field(answer, "n")) return Outcome::taken;
  // The writer works on a copy, so the stored name stays as it was when the user leaves there.
  std::string stem = ds.stem;
  if (write_columns(ctx, ds, labels, title, type, stem) == Outcome::left) return leave(ctx, routine);
  ds.stem = stem;
  return Outcome::taken;
}

}  // namespace orvo

// rieerr: the errors of a refined rie.par from the curvature of its chi-square, and
// rie.min, rie.par with its free rows moved to the minimum within their limits. A
// helper of the powder recipe: examples/ploven/powder/errors.sh runs it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/freefmt.h"
#include "common/outfile.h"
#include "common/program.h"
#include "common/text.h"
#include "rmc/calc/curvature.h"
#include "rmc/calc/rietveld_errors.h"
#include "rmc/input/runio.h"

namespace tools::rieerr {

// Its outputs, named once for their writers and for the frame (common::ProgramFrame::outputs).
constexpr const char* kOutput = "rie.min";

using common::FreeLine;

// However long: %.1f of a large chi-square runs to hundreds of digits.
std::string printed(const char* format, double v) {
  std::string s(static_cast<std::size_t>(std::max(std::snprintf(nullptr, 0, format, v), 0)), '\0');
  std::snprintf(s.data(), s.size() + 1, format, v);
  return s;
}

// v with the fewest significant digits, 6 to 9, that read back as the same 4-byte real.
std::string exact(float v) {
  std::string s;
  for (int d = 6; d <= 9; ++d) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*g", d, static_cast<double>(v));
    s = b;
    if (std::strtof(s.c_str(), nullptr) == v) break;
  }
  return s;
}

// A fall as the verdict gives it: rounded down to 6 decimals, so that it lies at or above
// any threshold of 6 decimals or fewer exactly where the fall does.
std::string fall_text(double v) { return printed("%.6f", std::floor(v * 1e6) / 1e6); }

// The last line, which loop.sh takes alone: whether rie.min lies lower, or rie.par stands
// at its minimum, or above it where the curvature foretells kFallToSearch or more and no
// step lies lower (the steps within boxes tried too); the falls as fall_text gives them.
std::string verdict(const rmc::Pass& p, const rmc::Judged& j, bool moves) {
  const std::string foretold = "the curvature foretells " + fall_text(p.minimum.fall) + " lower";
  const std::string least = printed("%g", rmc::kFallToSearch);
  if (j.lowered)
    return "verdict: rie.min lies lower: " + fall_text(std::max(p.chisq - j.chisq, 0.0)) + " lower, " + foretold;
  if (!moves) return "verdict: rie.par is at its minimum: no row moves";
  if (p.minimum.fall < rmc::kFallToSearch)
    return "verdict: rie.par is at its minimum: no step lies lower, and " + foretold + ", less than " + least;
  return "verdict: rie.par is above its minimum: no step lies lower" +
         std::string(j.cuts > 0 ? ", also with each row moved at most " + printed("%.3g", j.reach) +
                                      " times its error with the others held"
                                : "") +
         ", while " + foretold + ", " + least + " or more";
}

// The line with its second item (a row's value) replaced, found where the reader found it.
std::string with_value(const std::string& line, const std::string& value) {
  int index = 0;
  float old = 0.0f;
  const common::FreeSpan at = common::row_span(line, {&index, &old}, 1);
  if (at.begin == static_cast<std::size_t>(-1)) return line;
  return line.substr(0, at.begin) + value + line.substr(at.end);
}

// rie.par's text with the rows that changed at their new values, every other byte as it
// was. The rows are the lines after the six head lines and the comment line, blank lines
// passed over as the reader passes them; LF, CRLF and CR end a line.
std::string moved_file(const std::string& text, const std::vector<float>& para, const std::vector<bool>& changed) {
  std::string out;
  std::size_t pos = 0;
  int nonblank = 0;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::size_t next = end;
    if (next < text.size()) next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
    std::string line = text.substr(pos, end - pos);
    if (!common::blank_line(line)) {
      const int row = ++nonblank - 8;
      if (row >= 0 && static_cast<std::size_t>(row) < para.size() && changed[static_cast<std::size_t>(row)])
        line = with_value(line, exact(para[static_cast<std::size_t>(row)]));
    }
    out += line;
    out += text.substr(end, next - end);
    pos = next;
  }
  return out;
}

std::string trimmed_name(const std::string& name) { return common::trim(name); }

int run(common::Console& con) {
  std::ostringstream quiet;
  rmc::RunIO io{quiet, quiet};
  rmc::RietveldRefinement in;
  rmc::read_rietveld_refinement(io, in);
  const rmc::ParameterTable& t = in.rie.table;
  rmc::RietveldCurvature rc(in.rie.setup, t, in.rie.nrie, in.sets);
  const std::vector<int>& free = rc.free_rows();
  if (free.empty()) rmc::stop("rieerr: no free row in rie.par (a row with a step above 0)");
  const rmc::LeastSquares& ls = rc.problem();
  const rmc::Pass p = rmc::least_squares_pass(ls);
  auto name = [&](int k) { return trimmed_name(t.PNAM(free[static_cast<std::size_t>(k)])); };
  auto index = [&](int k) { return free[static_cast<std::size_t>(k)] + 1; };
  // A Gaussian width of a set and phase that is none somewhere, where the model takes it as 0.
  std::vector<rmc::WidthFault> widths;
  for (std::size_t s = 0; s < in.sets.size(); ++s)
    for (rmc::WidthFault& f : rmc::negative_widths(in.rie.setup, t, static_cast<int>(s), in.sets[s].q))
      widths.push_back(std::move(f));
  if (!p.fault.empty()) {
    const std::string row = "row " + std::to_string(index(p.fault_row)) + " " + name(p.fault_row) + " " + p.fault;
    // A row of a width that changes nothing where the width is none: the width is at fault.
    for (const rmc::WidthFault& w : widths)
      if (std::find(w.rows.begin(), w.rows.end(), free[static_cast<std::size_t>(p.fault_row)]) != w.rows.end())
        rmc::stop("rieerr: " + w.text + ", so that " + row + ": " + rmc::kWidthAdvice);
    rmc::stop("rieerr: " + row + ": fix it (step 0)");
  }
  auto say = [&](const std::string& s) { con.raw_line(s); };
  for (const rmc::WidthFault& w : widths) say(rmc::width_warning(w.text));
  const int n = static_cast<int>(free.size());
  for (int k = 0; k < n; ++k) {
    const rmc::PassRow& row = ls.rows[static_cast<std::size_t>(k)];
    const rmc::RowMove& mv = p.moves[static_cast<std::size_t>(k)];
    char head[96];
    std::snprintf(head, sizeof head, "row %3d %-16s %.8g ", index(k), name(k).c_str(), row.value);
    if (mv.place == rmc::RowPlace::no_room) {
      say(head + std::string("outside its limits ") + printed("%.8g", row.lo) + " to " + printed("%.8g", row.hi) +
          ": left where it stands");
      continue;
    }
    if (mv.place == rmc::RowPlace::inside) continue;
    // The chi-square's change for the step inwards, the other rows at their minimum.
    const double step = std::fabs(mv.move), change = p.inwards[static_cast<std::size_t>(k)] * step;
    // Held there, not moved across to the other limit.
    const bool held = p.minimum.held[static_cast<std::size_t>(k)] == (mv.place == rmc::RowPlace::at_lower ? -1 : 1);
    say(head + std::string("at its limit: the chi-square ") + (held ? "rises" : "falls") + " inwards (" +
        printed("%+.3g", change) + " for a step of " + printed("%.3g", step) +
        (held ? "): held by the data" : "): let go, its minimum lies inside"));
  }
  // rie.min: judged by the model, moves that raise the chi-square kept within a box about
  // the rows until they do not.
  const rmc::Judged j = rmc::judge_minimum(ls, p, 0.0);
  if (!p.table.empty()) {
    const int m = static_cast<int>(p.table.size());
    char l1[200];
    std::snprintf(l1, sizeof l1,
                  "chi-square %.6g over %d points, %d rows free inside their limits: sqrt(chi-square / (points - "
                  "rows)) %.4g",
                  p.chisq, p.points, m, p.scale);
    say(l1);
    const int nb = static_cast<int>(ls.block_ends.size());
    std::snprintf(l1, sizeof l1,
                  "the corrected error from the residuals in %d blocks of about %d points, the strongest line %d "
                  "point%s wide",
                  nb, rc.block_length(), rc.line_width(), rc.line_width() == 1 ? "" : "s");
    say(l1);
    std::snprintf(l1, sizeof l1,
                  "the minimum by this curvature: chi-square %.1f lower, the rows moved by the last column",
                  p.minimum.fall);
    say(l1);
    say("row name              value             error       scaled error  corrected     others held   to the "
        "minimum");
    std::string beyond;
    for (int i = 0; i < m; ++i) {
      const int k = p.table[static_cast<std::size_t>(i)];
      const auto u = static_cast<std::size_t>(i);
      std::snprintf(l1, sizeof l1, "%3d %-16s %-17.9g %-11.3g %-13.3g %-13.3g %-13.3g %+.3g", index(k), name(k).c_str(),
                    ls.rows[static_cast<std::size_t>(k)].value, p.error[u], p.scaled[u], p.corrected[u],
                    p.others_held[u], p.minimum.x[static_cast<std::size_t>(k)]);
      say(l1);
      if (j.held[static_cast<std::size_t>(k)] != 0) beyond += " " + std::to_string(index(k));
    }
    if (!beyond.empty()) say("rows whose minimum lies beyond a limit, held at it in rie.min:" + beyond);
  }

  const std::vector<double>& values = j.values;
  std::vector<bool> changed;
  const std::vector<float> para = rc.vector_at(values, &changed);
  std::string text;
  int status = 0;
  if (!rmc::read_input("rie.par", text, status)) rmc::stop("rieerr: rie.par cannot be read again");
  common::OutputFile out(kOutput, "rieerr");
  out.open_or_stop();
  out.write(moved_file(text, para, changed));
  out.commit_or_stop();
  const bool moves = std::any_of(p.minimum.x.begin(), p.minimum.x.end(), [](double x) { return x != 0.0; });
  if (j.lowered) {
    std::string boxed;
    if (j.cuts > 0) {
      std::string rows;
      for (int k : j.boxed) rows += " " + std::to_string(index(k));
      boxed = " (the full moves lie higher: each row moved at most " + printed("%.3g", j.reach) +
              " times its error with the others held" + (rows.empty() ? std::string() : ", rows" + rows + " that far") +
              ")";
    }
    say("rie.min: chi-square " + printed("%.1f", j.chisq) + ", " + printed("%.1f", std::max(p.chisq - j.chisq, 0.0)) +
        " lower than rie.par" + boxed);
  } else if (j.cuts > 0) {
    say("rie.min: the moves raise the chi-square, also with each row moved at most " + printed("%.3g", j.reach) +
        " times its error with the others held: rie.min is rie.par, 0.0 lower");
  } else if (moves) {
    say("rie.min: the moves raise the chi-square: rie.min is rie.par, 0.0 lower");
  } else {
    say("rie.min: no row moves: rie.min is rie.par, 0.0 lower");
  }
  say(verdict(p, j, moves));
  return 0;
}

}  // namespace tools::rieerr

namespace {

const char* const HELP =
    "rieerr: the errors of a refined rie.par from the curvature of its chi-square; no\n"
    "arguments and no questions. It reads what a PLOVEN run of the Rietveld mode reads\n"
    "(rmc.par, the diffraction data, rmc.aff.N, rie.par), prints the errors of the free\n"
    "rows and writes rie.min, rie.par with those rows moved to the minimum.\n"
    "See README.md, section \"The tools\".\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = common::option_exit(argc, argv, HELP, std::cout, std::cerr)) return *status;
  common::Console con(std::cin, std::cout);
  return common::run_program(con, common::tool_frame("rieerr", common::output_patterns({tools::rieerr::kOutput})),
                             [&] { return tools::rieerr::run(con); });
}

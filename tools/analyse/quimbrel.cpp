// quimbrel: the concentration-weighted total of a table of partial pair distributions.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/errno_words.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/input_items.h"
#include "common/outfile.h"
#include "common/program.h"
#include "common/text.h"
#include "common/textfile.h"
#include "rmc/calc/pdftable.h"

namespace tools::quimbrel {

// Its outputs, named once for their writers and for the frame (common::ProgramFrame::outputs).
constexpr const char* kOutput = "gtot.pdf";

// The reader gets this limit for both of its size arguments. The message in inpdf for a table that
// is too long spells the number out, so change the two together.
constexpr int kMaxPoints = 100000;

// Every column of g is as long as r, and g[k][i] belongs to r[i]. The columns keep the order of
// the file, and run pairs them with its weights by position alone.
struct Table {
  std::vector<float> r;
  std::vector<std::vector<float>> g;  // one column per partial distribution
};

[[noreturn]] void stop(const std::string& why) { throw common::RunStop{"quimbrel: " + why}; }

// A terminal answer that is not the number asked for ends the run.
template <class... T>
void ask(common::Console& con, T&... v) {
  if (con.read_items(v...) != common::FreeStatus::ok)
    stop("input error at the terminal: " + common::refusal(con.last_answer(), {&v...}));
}

// Reads rows of r and npdf pairs (value, discarded second value) to the end of the file.
// A table that cannot be opened or read, or that holds no row, stops the run, so that
// gtot.pdf stays as it was.
Table inpdf(int npdf, const std::string& name) {
  Table t;
  t.g.resize(static_cast<std::size_t>(npdf));
  std::string text;
  if (const int rc = common::read_text_file(name, text))
    throw common::RunStop{
        (common::FreeLine() << "inpdf: open file error" << rc << " (" + common::errno_words(rc) + ")").str().substr(1) +
        " " + name};
  const rmc::PdfTableRows rows = rmc::read_pdf_table(std::move(text), npdf, kMaxPoints, kMaxPoints, false);
  // A table whose r does not rise passes like a faultless one, since each row is summed by itself.
  // The other faults end the run and give the line number.
  switch (rows.fault) {
    case rmc::PdfRowFault::none:
    case rmc::PdfRowFault::r_not_rising:
      break;
    case rmc::PdfRowFault::short_row:
    case rmc::PdfRowFault::number:
      throw common::RunStop{"inpdf: input error in " + name + ", line " + std::to_string(rows.line) + ": " + rows.why};
    case rmc::PdfRowFault::open_end:
      throw common::RunStop{"inpdf: input error in " + name + ", line " + std::to_string(rows.line) + ": " +
                            std::string(common::kOpenEndRefusal)};
  }
  if (rows.limited) stop("more than 100000 points in " + name);
  // A row is r followed by two values for each partial: with npdf = 3 it is 7 wide, r at 0, the
  // values kept at 1, 3 and 5, those dropped at 2, 4 and 6.
  const std::size_t width = static_cast<std::size_t>(2 * npdf + 1);
  for (int i = 0; i < rows.count; ++i) {
    const float* row = &rows.values[static_cast<std::size_t>(i) * width];
    t.r.push_back(row[0]);
    for (int k = 0; k < npdf; ++k) t.g[static_cast<std::size_t>(k)].push_back(row[2 * k + 1]);
  }
  if (t.r.empty()) stop("no rows in " + name);
  return t;
}

// Expects gtot to be at least as long as r, because the loop runs over r and indexes both.
void outgtot(const std::vector<float>& r, const std::vector<float>& gtot, const std::string& name) {
  common::OutputFile out(name, "quimbrel");
  out.open_or_stop();
  for (std::size_t i = 0; i < r.size(); ++i) out.line(common::g13(r[i]) + " " + common::g13(gtot[i]) + " ");
  out.commit_or_stop();
}

// The order of the questions matters: the number of types fixes the number of partials, which
// fixes how wide a table row is read. The output is opened only after every total has been
// computed and found finite.
int run(common::Console& con) {
  con.line("QUIMBREL");
  con.line(common::pad("quimbrel 05/11/2022zv", 80));
  con.line();

  int ntyp = 0;
  // Only a number outside its item's range comes round again; an answer that is no number has
  // already ended the run in ask.
  for (;;) {
    con.line("number of atom types: ");
    ask(con, ntyp);
    const common::TokenFault f = common::check_answer(common::items::qui_types, con.last_answer(), {&ntyp});
    if (!f) break;
    con.line(f.text());
  }
  // One partial for each unordered pair, like pairs included: 3 types give 4 * 3 / 2 = 6. One of
  // two neighbouring integers is even, so the division is exact.
  const int npdf = (ntyp + 1) * ntyp / 2;
  con.line();
  con.free_line(common::FreeLine() << "number of PDFs: " << npdf);
  con.line();

  con.line("input partial pair distributions from: ");
  std::string name;
  ask(con, name);
  name = name.substr(0, 80);
  con.line();
  Table t = inpdf(npdf, name);
  // At least 1 here, as inpdf stops on a table without rows.
  const std::size_t n = t.r.size();

  // With fewer than two points what is not there shows as 0.
  float rmin = n >= 1 ? t.r[0] : 0.0f;
  float rmax = n >= 1 ? t.r[n - 1] : 0.0f;
  // Taken from the first two rows and only printed; the sum does not use it, so uneven spacing
  // does no harm.
  float dr = n >= 2 ? t.r[1] - t.r[0] : 0.0f;
  con.free_line(common::FreeLine() << "rmin   " << rmin);
  con.free_line(common::FreeLine() << "rmax   " << rmax);
  con.free_line(common::FreeLine() << "deltar " << dr);
  con.line();

  // Concentrations that are no numbers end the run; one of 0 or below, or above 1, is
  // asked again.
  std::vector<float> c(static_cast<std::size_t>(ntyp)), w;
  std::vector<common::FreeItem> items;
  // The items point into c, so c must not be resized while they are in use.
  for (float& v : c) items.emplace_back(&v);
  for (;;) {
    con.free_line(common::FreeLine() << "concentrations for " << ntyp << " atoms: ");
    if (con.read_free(items) != common::FreeStatus::ok)
      stop("input error at the terminal: " + common::refusal(con.last_answer(), items));
    const common::TokenFault f =
        common::check_answers(common::items::qui_concentration, con.last_answer(), items, "type");
    if (!f) break;
    con.line(f.text());
  }
  // Weights go in the order 1-1, 1-2, 2-2 for two types. The table's columns must follow the same
  // order, because the sum matches w[k] with g[k].
  for (int a = 1; a <= ntyp; ++a)
    for (int b = a; b <= ntyp; ++b)
      w.push_back(c[static_cast<std::size_t>(a - 1)] * c[static_cast<std::size_t>(b - 1)]);
  std::size_t pair = 0;
  // Repeats the loops that filled w, so that pair stays in step with a and b.
  for (int a = 1; a <= ntyp; ++a)
    for (int b = a; b <= ntyp; ++b, ++pair)
      con.free_line(common::FreeLine() << b << a << static_cast<int>(pair + 1) << w[pair]);

  std::vector<float> gtot(n);
  for (std::size_t i = 0; i < n; ++i) {
    float s = 0.0f;
    for (int k = 0; k < npdf; ++k) s = s + w[static_cast<std::size_t>(k)] * t.g[static_cast<std::size_t>(k)][i];
    // Catches a NaN as well as an overflow, before gtot.pdf is opened.
    if (!std::isfinite(s))
      stop("the weighted total at row " + std::to_string(i + 1) + " of " + name + " is too large for 4-byte reals");
    gtot[i] = s;
  }

  const std::string out = kOutput;
  con.line("output total pair distribution: " + common::pad(out, 80));
  con.line();
  outgtot(t.r, gtot, out);
  return 0;
}

}  // namespace tools::quimbrel

namespace {

const char* const HELP =
    "quimbrel: sums partial pair distributions into a concentration-weighted total;\n"
    "driven by its prompts (no arguments). It reads the pair-distribution table it asks\n"
    "for and writes gtot.pdf.\n"
    "See README.md, section \"The tools\".\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = common::option_exit(argc, argv, HELP, std::cout, std::cerr)) return *status;
  common::Console con(std::cin, std::cout);
  return common::run_program(con, common::tool_frame("quimbrel", common::output_patterns({tools::quimbrel::kOutput})),
                             [&] { return tools::quimbrel::run(con); });
}

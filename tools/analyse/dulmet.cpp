// dulmet: moments of partial pair distributions over an r window, and tests of two
// samples against each other, shown on the terminal and kept in "dulmet.res".
#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/freefmt.h"
#include "common/input_items.h"
#include "common/outfile.h"
#include "common/program.h"
#include "common/text.h"
#include "common/textfile.h"
#include "kernels/numeric.h"
#include "rmc/calc/pdftable.h"
#include "tools/analyse/dulmet/stats.h"

namespace tools::dulmet {

// Its outputs, named once for their writers and for the frame (common::ProgramFrame::outputs).
constexpr const char* kOutput = "dulmet.res";

using common::FreeLine;

namespace {

const std::string DASHES(48, '-');

// "dulmet.res" of one outer pass, replaced whole when the pass ends: a run stopped
// before (an error, the end of the input, a screen that lost a line of the pass) leaves
// the file of the pass before as it was. A failure to write it stops the run.
struct ResultFile {
  std::vector<std::string> lines;
  void add(const std::string& l) { lines.push_back(l); }
  void write(common::Console& con) {
    if (!common::screen_written(con)) throw common::RunStop{common::screen_lost_message("dulmet")};
    common::OutputFile f(kOutput, "dulmet");
    f.open_or_stop();
    for (const std::string& l : lines) f.line(l);
    f.commit_or_stop();
  }
};

// A number typed at the terminal; text that is not one stops the run, a value outside
// its item's range is asked for again, saying why.
template <class T>
T ask_number(common::Console& con, const FreeLine& prompt, const common::InputItem& item, std::string_view of = {},
             common::GivenBounds given = {}) {
  for (;;) {
    con.free_line(prompt);
    T v{};
    if (con.read_items(v) != common::FreeStatus::ok)
      throw common::RunStop{"dulmet: input error: " + common::refusal(con.last_answer(), {&v})};
    const common::TokenFault f = common::check_answer(item, con.last_answer(), {&v}, 0, of, given);
    if (!f) return v;
    con.line(f.text());
  }
}

// A closing question: y or n in either case; anything else (a word, an empty line) is
// asked again, saying why.
bool answered_no(common::Console& con, const char* question, const common::InputItem& item) {
  for (;;) {
    con.line(question);
    const std::string answer = con.read(256);
    const common::TokenFault f = common::check_letter_answer(item, answer);
    if (!f) return common::answer_letter(answer) == 'n';
    con.line(f.text());
  }
}

// One table into sample s (0-based): its bin count and pdf count.
void inpdf(common::Console& con, Tables& t, int s, const std::string& field, int& nbin, int& npdf) {
  con.free_line(FreeLine() << "input pdf data from: " << field);
  con.line();
  nbin = 0;
  const std::string name = common::rtrim(field);
  // A mistyped name, an empty file or a directory would give a table of no bins and a
  // result file of no reports. It is reported before the next question is asked.
  std::string text;
  if (const int rc = common::read_text_file(name, text); rc != 0)
    throw common::RunStop{common::open_error_message("dulmet", name, rc)};
  npdf = ask_number<int>(con, FreeLine() << "number of pdfs in file (<= 10): ", common::items::dul_pdfs);
  const rmc::PdfTableRows rows = rmc::read_pdf_table(std::move(text), npdf, MBIN, MBIN);
  const std::string where = "dulmet: input error in " + name + ", row " + std::to_string(rows.count + 1);
  switch (rows.fault) {
    case rmc::PdfRowFault::none:
      break;
    case rmc::PdfRowFault::r_not_rising:
      throw common::RunStop{where + ": r does not rise"};
    case rmc::PdfRowFault::short_row:
    case rmc::PdfRowFault::number:
      throw common::RunStop{"dulmet: input error in " + name + ", line " + std::to_string(rows.line) + ": " + rows.why};
    case rmc::PdfRowFault::open_end:
      throw common::RunStop{"dulmet: input error in " + name + ", line " + std::to_string(rows.line) + ": " +
                            std::string(common::kOpenEndRefusal)};
  }
  if (rows.limited)
    con.free_line(FreeLine() << "WARNING: more than " << MBIN << " rows in " << name << ": only the first " << MBIN
                             << " read");
  nbin = rows.count;
  const int width = 1 + 2 * npdf;
  for (int k = 0; k < nbin; ++k) {
    const float* row = &rows.values[static_cast<std::size_t>(k * width)];
    t.r(k, s) = row[0];
    for (int c = 0; c < npdf; ++c) {
      t.g(k, c, s) = row[1 + 2 * c];
      t.cn(k, c, s) = row[2 + 2 * c];
    }
  }
  if (nbin == 0) throw common::RunStop{"dulmet: no rows in " + name};
  con.free_line(FreeLine() << "number of pdfs: " << npdf << " number of bins: " << nbin);
}

// The second sample put onto the first one's grid.
void conbin(Tables& t, int nbin[MSAM], int npdf2) {
  std::vector<float> scratch(static_cast<std::size_t>(nbin[0]));
  for (int c = 0; c < npdf2; ++c) {
    for (common::Array<float>* a : {&t.g, &t.cn}) {
      for (int k = 0; k < nbin[0]; ++k)
        scratch[k] = kernels::approx(t.r.column(1), a->column(c, 1), nbin[1], t.r(k, 0));
      for (int k = 0; k < nbin[0]; ++k) (*a)(k, c, 1) = scratch[k];
    }
  }
  for (int k = 0; k < nbin[0]; ++k) t.r(k, 1) = t.r(k, 0);
  nbin[1] = nbin[0];
}

int common_grid(common::Console& con, Tables& t, int nsam, int nbin[MSAM], int npdf2) {
  if (nsam == 1) return nbin[0];
  const int m = std::min(nbin[0], nbin[1]);
  for (int k = 0; k < m; ++k) {
    if (t.r(k, 1) != t.r(k, 0)) {
      con.line("inconsistent bining: adjusted by linear interpolation");
      conbin(t, nbin, npdf2);
      return nbin[0];
    }
  }
  return m;
}

std::vector<std::string> sample_block(const std::string& name, int col, float rmin, float rmax, const SampleStats& o) {
  auto L = [](const FreeLine& l) { return l.str(); };
  return {L(FreeLine() << DASHES),
          " ",
          L(FreeLine() << name),
          " ",
          L(FreeLine() << "pdf #: " << col),
          " ",
          L(FreeLine() << "rmin= " << rmin << " rmax= " << rmax),
          " ",
          L(FreeLine() << "CN=   " << o.CN << " +/- " << o.eCN),
          L(FreeLine() << "Rmea= " << o.Rmea << " +/- " << o.eRmea),
          L(FreeLine() << "Rmod= " << o.Rmod),
          " ",
          L(FreeLine() << "var=  " << o.var << " +/- " << o.evar),
          L(FreeLine() << "varl= " << o.varl << " varr= " << o.varr),
          L(FreeLine() << "adif= " << o.adif << " arat= " << o.arat),
          " ",
          L(FreeLine() << "pmo3= " << o.pmo3 << " +/- " << o.epmo3),
          L(FreeLine() << "skew= " << o.skew << " +/- " << o.eskew),
          " ",
          L(FreeLine() << "pmo4= " << o.pmo4 << " +/- " << o.epmo4),
          L(FreeLine() << "kurt= " << o.kurt << " +/- " << o.ekurt),
          L(FreeLine() << "cum4= " << o.cum4 << " +/- " << o.ecum4),
          " "};
}

// The statistics block up to its closing dashes.
std::vector<std::string> test_block(const TestResults& r) {
  auto L = [](const FreeLine& l) { return l.str(); };
  return {" ",
          L(FreeLine() << "statistics: "),
          " ",
          L(FreeLine() << "doff= " << r.tdoff),
          " ",
          L(FreeLine() << "different mean value (stud<<,>>0, sgfc=0.0) ?"),
          L(FreeLine() << "stud= " << r.tstud << " sgfc= " << r.tsgfc),
          " ",
          L(FreeLine() << "different variance (stud<<,>>1, sgfc=0.0) ? "),
          L(FreeLine() << "stud= " << r.fstud << " sgfc= " << r.fsgfc),
          " ",
          L(FreeLine() << "different distributions (chsq<<,>>1, sgfc=0.0) ?"),
          L(FreeLine() << "doff= " << r.cdoff),
          L(FreeLine() << "chsq= " << r.chsq << " sgfc= " << r.csgfc),
          " "};
}

struct Samples {
  int nsam = 1;
  int nbin[MSAM] = {0, 0};
  int npdf[MSAM] = {0, 0};
  std::string name[MSAM], file[MSAM];
};

// A result that is not finite (a window too narrow for its moments, no spread on one side
// of the mean) would be reported as NaN or Infinity: the run stops naming the rows it
// came from.
void check_finite(const Samples& sm, int imin, int imax, int sample, const char* what, float v) {
  if (std::isfinite(v)) return;
  std::string rows = "rows " + std::to_string(imin) + " to " + std::to_string(imax) + " of ";
  rows += sample >= 0 ? sm.file[sample] : sm.file[0] + " and " + sm.file[1];
  throw common::RunStop{std::string("dulmet: ") + what +
                        (sample >= 0 ? " of sample " + std::to_string(sample + 1) : "") + " is not finite over " +
                        rows};
}

void check_finite(const Samples& sm, int imin, int imax, const SampleStats st[MSAM], const TestResults* tr) {
  for (int s = 0; s < sm.nsam; ++s) {
    const SampleStats& o = st[s];
    const std::pair<const char*, float> values[] = {{"CN", o.CN},
                                                    {"the error of CN", o.eCN},
                                                    {"Rmea", o.Rmea},
                                                    {"the error of Rmea", o.eRmea},
                                                    {"Rmod", o.Rmod},
                                                    {"var", o.var},
                                                    {"the error of var", o.evar},
                                                    {"varl", o.varl},
                                                    {"varr", o.varr},
                                                    {"adif", o.adif},
                                                    {"arat", o.arat},
                                                    {"pmo3", o.pmo3},
                                                    {"the error of pmo3", o.epmo3},
                                                    {"skew", o.skew},
                                                    {"the error of skew", o.eskew},
                                                    {"pmo4", o.pmo4},
                                                    {"the error of pmo4", o.epmo4},
                                                    {"kurt", o.kurt},
                                                    {"the error of kurt", o.ekurt},
                                                    {"cum4", o.cum4},
                                                    {"the error of cum4", o.ecum4}};
    for (const auto& [what, v] : values) check_finite(sm, imin, imax, s, what, v);
  }
  if (!tr) return;
  const std::pair<const char*, float> tests[] = {{"doff of the t test", tr->tdoff},
                                                 {"stud of the t test", tr->tstud},
                                                 {"sgfc of the t test", tr->tsgfc},
                                                 {"stud of the F test", tr->fstud},
                                                 {"sgfc of the F test", tr->fsgfc},
                                                 {"doff of the chi-square test", tr->cdoff},
                                                 {"chsq", tr->chsq},
                                                 {"sgfc of the chi-square test", tr->csgfc}};
  for (const auto& [what, v] : tests) check_finite(sm, imin, imax, -1, what, v);
}

void analysis_pass(common::Console& con, Tables& t, Samples& sm, ResultFile& res, const Pause& pause) {
  con.line();
  const int ncom = common_grid(con, t, sm.nsam, sm.nbin, sm.npdf[1]);
  int col[MSAM] = {1, 1};
  long long nconstr = 0;  // two answers near the integer limit must not overflow
  for (int s = 0; s < sm.nsam; ++s) {
    const std::string of = "of sample " + std::to_string(s + 1);
    col[s] = ask_number<int>(con, FreeLine() << "number of pdf to analyze for sample (" << s + 1 << ") :",
                             common::items::dul_pdf, of, {NAN, static_cast<double>(sm.npdf[s])});
    con.line();
    nconstr += ask_number<int>(
        con, FreeLine() << "number of constraints for sample (" << s + 1 << "):", common::items::dul_constraints, of);
  }
  con.line();
  float rmin = 0.0f, rmax = 0.0f;
  // A NaN bound would pick some window by itself: asked again like any value out of range.
  for (;;) {
    con.free_line(FreeLine() << "rmin, rmax:");
    const std::vector<common::FreeItem> window{&rmin, &rmax};
    if (con.read_free(window) != common::FreeStatus::ok)
      throw common::RunStop{"dulmet: input error: " + common::refusal(con.last_answer(), window)};
    const common::TokenFault f = common::check_answers(common::items::dul_window, con.last_answer(), window);
    if (!f) break;
    con.line(f.text());
  }

  const float* grid = t.r.column(0);
  const int jmin = kernels::locate(grid, ncom, rmin), jmax = kernels::locate(grid, ncom, rmax);
  const int imin = jmin == 0 ? 1 : jmin, imax = jmax;
  if (imax != 0) {
    rmin = grid[imin - 1];
    rmax = grid[imax - 1];
  }
  if (imax == 0 || rmax <= rmin || imax == imin) {
    con.line("no data in this window");
    return;
  }
  SampleStats st[MSAM];
  if (pdfana(t, col, sm.nsam, imin, imax, st, con.out()) != 0) return;
  for (int s = 0; s < sm.nsam; ++s) complete_errors(st[s], imin, imax);
  TestResults tests;
  if (sm.nsam == 2) tests = statana(t, imin, imax, col, nconstr, st, pause);
  check_finite(sm, imin, imax, st, sm.nsam == 2 ? &tests : nullptr);
  std::vector<std::string> report;
  for (int s = 0; s < sm.nsam; ++s) {
    auto b = sample_block(sm.name[s], col[s], rmin, rmax, st[s]);
    report.insert(report.end(), b.begin(), b.end());
  }
  std::vector<std::string> file = report;
  if (sm.nsam == 2) {
    auto b = test_block(tests);
    report.insert(report.end(), b.begin(), b.end());
    report.push_back(" " + DASHES);
    report.push_back(" ");
    file.insert(file.end(), b.begin(), b.end());
    file.push_back(DASHES);  // a formatted line, without the leading blank
  }
  for (const auto& l : report) con.raw_line(l);
  for (const auto& l : file) res.add(l);
}

int run(common::Console& con) {
  static Tables t;  // 1.6 MB: kept off the stack
  const Pause pause = [&con](const std::string& text) {
    con.line(text);
    try {
      con.read();
    } catch (const common::InputEnded&) {
      // a pause goes on at the end of input; the next question ends the run
    }
  };
  for (;;) {
    con.line();
    ResultFile res;
    res.add("analysis of rmc pdfs");
    res.add(" ");
    con.line("analyse rmc results");
    con.line();
    con.line(std::string("by the orvo developers, ") + __DATE__);
    con.line();
    Samples sm;
    sm.nsam = ask_number<int>(con, FreeLine() << "analyse one or two pdfs (<=2): ", common::items::dul_samples);
    sm.nsam = std::clamp(sm.nsam, 1, 2);
    con.line();
    t.clear();
    for (int s = 0; s < sm.nsam; ++s) {
      con.free_line(FreeLine() << "pdf file (" << s + 1 << ") : ");
      const std::string field = con.read(256);
      res.add("file: " + field);
      res.add(" ");
      sm.file[s] = common::rtrim(field);
      inpdf(con, t, s, field, sm.nbin[s], sm.npdf[s]);
      con.free_line(FreeLine() << "sample name (" << s + 1 << ") : ");
      sm.name[s] = con.read(80);
    }
    do {
      analysis_pass(con, t, sm, res, pause);
      con.line();
    } while (!answered_no(con, "more analysis of the same data set(s) ?", common::items::dul_more_same));
    // A pass without reports replaces the file too: it holds the current pass only.
    res.write(con);
    con.line();
    if (answered_no(con, "more analysis of the other data set(s) ?", common::items::dul_more_other)) return 0;
  }
}

}  // namespace
}  // namespace tools::dulmet

namespace {

const char* const HELP =
    "dulmet: moments of partial pair distributions over an r window and, with two tables,\n"
    "tests whether the two samples differ; driven by its prompts (no arguments).\n"
    "It reads the one or two pair-distribution tables it asks for, written by PLOVEN or\n"
    "VOSKIRA, and writes its reports to the screen and to dulmet.res.\n"
    "See README.md, section \"The tools\".\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = common::option_exit(argc, argv, HELP, std::cout, std::cerr)) return *status;
  common::Console con(std::cin, std::cout);
  // Each pass replaces dulmet.res as it ends: the outputs are not held to the run's end.
  common::ProgramFrame frame = common::tool_frame("dulmet", common::output_patterns({tools::dulmet::kOutput}));
  frame.hold_outputs = false;
  return common::run_program(con, frame, [&] { return tools::dulmet::run(con); });
}

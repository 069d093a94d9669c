// dulmet run as a program: pair-distribution tables written here in PLOVEN's table
// layout, answers on its terminal, the report on the screen and in "dulmet.res".
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "e2e/example_files.h"
#include "support/e2e.h"
#include "support/empty_inputs.h"
#include "support/tempdir.h"

using namespace testing_support;

namespace {

ProgramRun run_dulmet(const std::string& answers) { return run_program(DULMET_BIN, answers); }

// Rows of r, then g and the running coordination number of each distribution.
void write_pdf(const std::string& name, int n, double r0, double dr,
               const std::vector<std::function<double(double)>>& gs,
               const std::vector<std::function<double(int)>>& cns) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    const double r = r0 + dr * i;
    s += common::g13(r) + " ";
    // Values as 4-byte reals, as PLOVEN writes its tables: a peak's far tail is 0.
    for (std::size_t c = 0; c < gs.size(); ++c)
      s += common::g13(static_cast<float>(gs[c](r))) + " " + common::g13(static_cast<float>(cns[c](i))) + " ";
    s += "\n";
  }
  write_file(name, s);
}

// The notes' triangle: 21 rows r = 1.0 .. 3.0, g = max(0, 1 - |r - 2|), cn = row number.
void write_triangle(const std::string& name = "t1.pdf") {
  write_pdf(name, 21, 1.0, 0.1, {[](double r) { return std::max(0.0, 1.0 - std::fabs(r - 2.0)); }},
            {[](int i) { return i + 1.0; }});
}

// The numbers after a label on the first screen line that has it, e.g. "kurt= ".
std::vector<double> numbers_after(const std::string& text, const std::string& label, int nth = 1) {
  std::size_t p = std::string::npos;
  for (int k = 0; k < nth; ++k) p = text.find("\n " + label, p == std::string::npos ? 0 : p + 1);
  if (p == std::string::npos) return {};
  std::string line = text.substr(p + 1, text.find('\n', p + 1) - p - 1);
  std::vector<double> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) {
    char* end = nullptr;
    double v = std::strtod(w.c_str(), &end);
    if (end != w.c_str() && *end == '\0') out.push_back(v);
  }
  return out;
}

const std::string ONE_SAMPLE = "1\nt1.pdf\n1\nA\n1\n0\n1.05 2.95\nn\nn\n";

TEST(DulmetEndToEnd, TriangleWindowReportOnScreenAndInTheFile) {
  TempDir dir;
  write_triangle();
  ProgramRun run = run_dulmet(ONE_SAMPLE);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(in_order(
      run.screen, {" analyse one or two pdfs (<=2): \n", " pdf file (           1) : \n",
                   " number of pdfs:            1 number of bins:           21\n", " sample name (           1) : \n"}))
      << run.screen;
  const std::string block =
      " ------------------------------------------------\n \n A" + std::string(79, ' ') +
      "\n \n pdf #:            1\n \n rmin=     1.00000     rmax=     2.90000    \n \n"
      " CN=       19.0000     +/-     4.07325    \n Rmea=     2.00000     +/-    0.931891E-01\n"
      " Rmod=     2.00000    \n \n var=     0.165000     +/-    0.445947E-01\n"
      " varl=    0.825000E-01 varr=    0.825000E-01\n adif=     0.00000     arat=     1.00000    \n \n";
  EXPECT_NE(run.screen.find(block), std::string::npos) << run.screen;
  EXPECT_NEAR(numbers_after(run.screen, "skew= ").at(0), 0.0, 1e-5);
  EXPECT_NEAR(numbers_after(run.screen, "skew= ").at(1), 0.561951, 1e-6);
  EXPECT_NEAR(numbers_after(run.screen, "kurt= ").at(0), -0.61212, 1e-4);
  EXPECT_NEAR(numbers_after(run.screen, "kurt= ").at(1), 1.12390, 1e-5);
  const std::string res = read_file("dulmet.res");
  EXPECT_EQ(res.rfind("analysis of rmc pdfs\n \nfile: t1.pdf" + std::string(250, ' ') + "\n \n" + block, 0), 0u) << res;
  EXPECT_NE(res.find(" cum4= "), std::string::npos);
}

TEST(DulmetEndToEnd, GaussianMomentsAndTwoSampleTests) {
  TempDir dir;
  // Centre 2.5, width 0.1, area 12 on a 0.01 grid; cn the running integral of g dr.
  const double c = 2.5, w = 0.1, area = 12.0, dr = 0.01;
  auto g = [&](double r) { return area / (w * std::sqrt(2 * M_PI)) * std::exp(-0.5 * (r - c) * (r - c) / (w * w)); };
  std::vector<double> rs, gs, cns;
  double run_cn = 0;
  for (int i = 0; i < 301; ++i) {
    rs.push_back(1.0 + dr * i);
    gs.push_back(g(rs.back()));
    run_cn += gs.back() * dr;
    cns.push_back(run_cn);
  }
  write_pdf("gauss.pdf", 301, 1.0, dr, {g}, {[&](int i) { return cns[i]; }});
  // Clearly different: centre 2.7, width 0.15.
  write_pdf("other.pdf", 301, 1.0, dr,
            {[](double r) { return 30.0 * std::exp(-0.5 * (r - 2.7) * (r - 2.7) / 0.0225); }},
            {[](int i) { return 0.1 * i; }});
  ProgramRun run = run_dulmet("2\ngauss.pdf\n1\nG\ngauss.pdf\n1\nG\n1\n0\n1\n0\n2.0 3.0\ny\n" +
                              std::string("1\n0\n1\n0\n2.0 3.0\nn\ny\n") +
                              "2\ngauss.pdf\n1\nG\nother.pdf\n1\nH\n1\n0\n1\n0\n2.0 3.0\nn\nn\n");
  ASSERT_EQ(run.status, 0) << run.screen;

  // The window as the program sets it: bins of r 1.99 .. 2.99 (values on the grid move
  // one bin down); the same sums here in 8-byte arithmetic over what the file holds.
  const int imin = 100, imax = 200;  // 1-based bin numbers
  std::vector<double> fr, fg;
  for (int i = 0; i < 301; ++i) {
    float rv, gv;
    common::read_real(common::g13(rs[i]), 6, rv);
    common::read_real(common::g13(gs[i]), 6, gv);
    fr.push_back(rv);
    fg.push_back(gv);
  }
  double W = 0, A = 0;
  for (int i = imin - 1; i < imax; ++i) W += fg[i], A += fg[i] * fr[i];
  const double mean = A / W;
  double m2 = 0, m3 = 0, m4 = 0;
  for (int i = imin - 1; i < imax; ++i) {
    const double d = fr[i] - mean;
    m2 += d * d * fg[i] / W;
    m3 += d * d * d * fg[i] / W;
    m4 += d * d * d * d * fg[i] / W;
  }
  float cn_hi, cn_lo;
  common::read_real(common::g13(cns[imax - 1]), 6, cn_hi);
  common::read_real(common::g13(cns[imin - 1]), 6, cn_lo);
  EXPECT_NEAR(numbers_after(run.screen, "rmin= ").at(0), 1.99, 1e-6);
  EXPECT_NEAR(numbers_after(run.screen, "CN=   ").at(0), double(cn_hi) - cn_lo, 2e-4);
  EXPECT_NEAR(numbers_after(run.screen, "CN=   ").at(0), area, 0.02);  // all but the tails
  EXPECT_NEAR(numbers_after(run.screen, "Rmea= ").at(0), mean, 2e-6);
  EXPECT_NEAR(numbers_after(run.screen, "Rmea= ").at(0), c, 1e-4);
  EXPECT_NEAR(numbers_after(run.screen, "var=  ").at(0), m2, 2e-5 * m2);
  EXPECT_NEAR(numbers_after(run.screen, "var=  ").at(0), w * w, 1e-4 * w * w + 1e-6);
  EXPECT_NEAR(numbers_after(run.screen, "skew= ").at(0), m3 / std::pow(m2, 1.5), 1e-4);
  EXPECT_NEAR(numbers_after(run.screen, "kurt= ").at(0), m4 / (m2 * m2) - 3, 1e-4);
  EXPECT_NEAR(numbers_after(run.screen, "kurt= ").at(0), 0.0, 0.01);

  // Two identical samples: every significance 1 (in both passes of the first tables).
  for (int pass : {1, 2}) {
    auto t = numbers_after(run.screen, "stud= ", 2 * pass - 1);
    EXPECT_EQ(t.at(0), 0.0);
    EXPECT_NEAR(t.at(1), 1.0, 1e-6);
    auto f = numbers_after(run.screen, "stud= ", 2 * pass);
    EXPECT_NEAR(f.at(0), 1.0, 1e-6);
    EXPECT_NEAR(f.at(1), 1.0, 1e-5);
    auto chi = numbers_after(run.screen, "chsq= ", pass);
    EXPECT_EQ(chi.at(0), 0.0);
    EXPECT_NEAR(chi.at(1), 1.0, 1e-6);
  }
  // Two clearly different ones: every significance below 0.01.
  EXPECT_LT(numbers_after(run.screen, "stud= ", 5).at(1), 0.01);
  EXPECT_LT(numbers_after(run.screen, "stud= ", 6).at(1), 0.01);
  EXPECT_LT(numbers_after(run.screen, "chsq= ", 3).at(1), 0.01);
  // The file holds only the last outer pass, its statistics block closed by the dashes.
  const std::string res = read_file("dulmet.res");
  EXPECT_EQ(count_of(res, "file: "), 2);
  EXPECT_NE(res.find("file: other.pdf"), std::string::npos);
  EXPECT_EQ(count_of(res, " statistics: "), 1);
  EXPECT_EQ(res.substr(res.size() - 49), std::string(48, '-') + "\n");
}

TEST(DulmetEndToEnd, ShiftedGridInterpolatedOnceAndEmptyWindows) {
  TempDir dir;
  write_triangle();
  // Half a step off the first grid, cn = 10 r: on the first grid cn reads 10 r, and 0
  // at r = 1.0, below the second table's first r.
  write_pdf("shift.pdf", 21, 1.05, 0.1, {[](double) { return 1.0; }}, {[](int i) { return 10.5 + i; }});
  ProgramRun run = run_dulmet("2\nt1.pdf\n1\nA\nshift.pdf\n1\nB\n1\n0\n1\n0\n1.05 2.95\ny\n" +
                              std::string("1\n0\n1\n0\n2.95 1.05\ny\n1\n0\n1\n0\n2.01 2.02\nn\nn\n"));
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(count_of(run.screen, "inconsistent bining: adjusted by linear interpolation"), 1);
  EXPECT_NEAR(numbers_after(run.screen, "CN=   ", 2).at(0), 29.0, 1e-4);
  EXPECT_EQ(count_of(run.screen, " no data in this window\n"), 2);
  EXPECT_EQ(count_of(read_file("dulmet.res"), "pdf #: "), 2);  // the first pass only
}

TEST(DulmetEndToEnd, AnswersOutsideTheLimitsAreAskedAgain) {
  TempDir dir;
  write_triangle();
  // 3 samples are 2; pdf counts 0 and 11, pdf number 11, and pdf 2 of a file of one pdf
  // refused; a window of no finite numbers refused; 0 samples are 1.
  ProgramRun run = run_dulmet("3\nt1.pdf\n0\n11\n1\nA\nt1.pdf\n1\nB\n11\n1\n0\n2\n1\n0\nnan 2.0\n1.0\ninf\n" +
                              std::string("1.05 2.95\nn\ny\n0\nt1.pdf\n1\nA\n1\n0\n1.05 2.95\nn\nn\n"));
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(count_of(run.screen, " pdf file (           2) : \n"), 1);
  EXPECT_TRUE(in_order(
      run.screen, {" number of pdfs below 1: 0\n", " number of pdfs above 10: 11\n",
                   " pdf of sample 1 above its file's 1 pdfs: 11\n", " pdf of sample 2 above its file's 1 pdfs: 2\n",
                   " not a finite number: nan\n", " not a finite number: inf\n"}))
      << run.screen;
  EXPECT_EQ(count_of(run.screen, " rmin, rmax:\n"), 4);
  EXPECT_EQ(count_of(run.screen, " CN=       19.0000"), 3);
}

TEST(DulmetEndToEnd, TableBeyondCapacity) {
  TempDir dir;
  write_pdf("big.pdf", 10005, 1.0, 0.001, {[](double r) { return r; }}, {[](int i) { return double(i); }});
  ProgramRun run = run_dulmet("1\nbig.pdf\n1\nA\n1\n0\n0 20\nn\nn\n");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find(" WARNING: more than        10000 rows in big.pdf: only the first        10000 read"),
            std::string::npos);
  EXPECT_NE(run.screen.find("number of bins:        10000\n"), std::string::npos);
  EXPECT_NE(run.screen.find(" rmax=     10.9990"), std::string::npos);  // a window of 9,999 bins
}

// Every refusal of a table or a typed window: the message naming the file and row, exit
// 1, no report, and the result file of the run before left as it was.
TEST(DulmetEndToEnd, BadTablesAndAnswersStopAndLeaveTheResultFile) {
  struct Case {
    std::string table, answers, message;
  };
  const Case cases[] = {
      {"1.0 0.5 1\n1.1 0.6 2\n1.2 x 3\n", "1\nbad.pdf\n1\n", "dulmet: input error in bad.pdf, line 3: not a number: x"},
      {"1.0 0.5 1\n1.1 nan 2\n", "1\nbad.pdf\n1\n", "dulmet: input error in bad.pdf, line 2: not a finite number: nan"},
      // A quote left open would take every row after it.
      {"1.0 0.5 1\n1.1 '0.6 2\n1.2 0.7 3\n", "1\nbad.pdf\n1\n",
       "dulmet: input error in bad.pdf, line 2: a quote left open: '0.6"},
      // r must rise for the window search and the common grid (this table used to abort).
      {"10.0 0 0\n2.0 1 1\n3.0 1 2\n", "1\nbad.pdf\n1\nA\n1\n0\n1.5 2.5\nn\nn\n",
       "dulmet: input error in bad.pdf, row 2: r does not rise"},
      {"1.0 0 0\n1.0 1 1\n", "1\nbad.pdf\n1\n", "dulmet: input error in bad.pdf, row 2: r does not rise"},
      // A mistyped name would give no bins and a result file without reports.
      {"", "1\nnone.pdf\n1\nA\n1\n0\n1 2\nn\nn\n", "dulmet: open file error           2 (no such file) none.pdf"},
      // A row that lost a number: the last one was dropped.
      {"1.0 0.5 1\n1.1 0.6\n", "1\nbad.pdf\n1\n", "dulmet: input error in bad.pdf, line 2: only 2 of 3 numbers"},
      {"1.0 0.5 1\n1.1 0.6\n1.2 0.7 3\n", "1\nbad.pdf\n1\n",
       "dulmet: input error in bad.pdf, line 2: only 2 of 3 numbers"},
      // The answer that was refused is named.
      {"", "1\nt1.pdf\n1\nA\n1\n0\nabc def\n", "dulmet: input error: \"abc def\" is not 2 numbers"},
      {"", "1\nt1.pdf\n1\nA\n1\n0\n1.0\nx\n", "dulmet: input error: \"1.0 x\" is not 2 numbers"},
      {"", "one\n", "dulmet: input error: \"one\" is not a whole number"},
      {"", "1\nt1.pdf\nten\n", "dulmet: input error: \"ten\" is not a whole number"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_triangle();
    write_file("dulmet.res", "earlier results\n");
    if (!c.table.empty()) write_file("bad.pdf", c.table);
    ProgramRun run = run_dulmet(c.answers);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.screen.find(" " + c.message + "\n"), std::string::npos) << c.message << "\n" << run.screen;
    EXPECT_EQ(run.screen.find(" CN="), std::string::npos) << c.message;
    EXPECT_EQ(read_file("dulmet.res"), "earlier results\n") << c.message;
    EXPECT_FALSE(std::filesystem::exists("none.pdf"));
  }
}

// A table that cannot be read is reported at once, before the next question.
TEST(DulmetEndToEnd, AMissingTableIsReportedBeforeTheNextQuestion) {
  TempDir dir;
  ProgramRun run = run_dulmet("1\nrmc.pdf.inj\n1\n");
  EXPECT_EQ(run.status, 1);
  const std::size_t from = run.screen.find(" input pdf data from: rmc.pdf.inj");
  ASSERT_NE(from, std::string::npos) << run.screen;
  EXPECT_EQ(run.screen.substr(from + 256 + 22),
            "\n \n dulmet: open file error           2 (no such file) rmc.pdf.inj\n")
      << run.screen;
}

// A table without rows, or a directory in its place, gave no bins and a result file of no
// reports: it is refused, naming the file.
TEST(DulmetEndToEnd, EmptyTablesAreRefusedNamingTheFile) {
  expect_empty_inputs_refused(DULMET_BIN, "1\ne.pdf\n1\nA\n1\n0\n1 2\nn\nn\n", "e.pdf", "dulmet: no rows in e.pdf",
                              "dulmet: open file error          21 (is a directory) e.pdf", {"dulmet.res"});
}

// The triangle cut to 4 rows and a window of its first two, where the distribution has
// no spread: arat and both tests were reported as NaN. The run stops naming the rows,
// before any report; the table cut inside its fifth row is refused by that row.
TEST(DulmetEndToEnd, ResultsThatAreNotFiniteAndCutRowsStopNamingTheRows) {
  TempDir dir;
  write_triangle();
  const std::string full = read_file("t1.pdf");
  std::size_t four = 0;
  for (int i = 0; i < 4; ++i) four = full.find('\n', four) + 1;
  write_file("t4.pdf", full.substr(0, four));
  write_file("dulmet.res", "earlier results\n");
  ProgramRun run = run_dulmet("2\nt4.pdf\n1\nA\nt4.pdf\n1\nB\n1\n0\n1\n0\n1.05 1.15\nn\nn\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find(" dulmet: arat of sample 1 is not finite over rows 1 to 2 of t4.pdf\n"), std::string::npos)
      << run.screen;
  EXPECT_EQ(run.screen.find("NaN"), std::string::npos);
  EXPECT_EQ(read_file("dulmet.res"), "earlier results\n");
  write_file("t4.pdf", full.substr(0, four + 20));
  run = run_dulmet("1\nt4.pdf\n1\nA\n1\n0\n1.05 1.35\nn\nn\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find(" dulmet: input error in t4.pdf, line 5: only 2 of 3 numbers\n"), std::string::npos)
      << run.screen;
  EXPECT_EQ(read_file("dulmet.res"), "earlier results\n");
}

// The file of a pass is replaced whole when the pass ends: input that ends before that,
// after reports or before any, leaves the file of the run before as it was.
TEST(DulmetEndToEnd, InputThatEndsInAPassLeavesTheResultFile) {
  TempDir dir;
  write_triangle();
  for (const char* answers :
       {"1\nt1.pdf\n1\nA\n1\n0\n1.05 2.95\ny\n1\n0\n1.05 2.0\n", "1\nt1.pdf\n1\nA\n1\n0\n2.95 1.05\n"}) {
    write_file("dulmet.res", "earlier results\n");
    const ProgramRun ended = run_dulmet(answers);
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.screen.substr(ended.screen.size() - 21), " dulmet: input ended\n");
    EXPECT_EQ(read_file("dulmet.res"), "earlier results\n");
    EXPECT_FALSE(std::filesystem::exists("dulmet.res.part"));
  }
}

// Constraint counts at the 32-bit limit: their total and the degrees of freedom are
// formed without overflow (19 bin steps, less the total, less 1, less 1 empty bin).
TEST(DulmetEndToEnd, ConstraintCountsAtTheIntegerLimit) {
  TempDir dir;
  write_triangle();
  ProgramRun run = run_dulmet("2\nt1.pdf\n1\nA\nt1.pdf\n1\nB\n1\n-2147483648\n1\n-2147483648\n1.05 2.95\nn\nn\n");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NEAR(numbers_after(run.screen, "doff= ", 2).at(0), 19.0 + 4294967296.0 - 1.0 - 1.0, 1e4) << run.screen;
  EXPECT_NEAR(numbers_after(run.screen, "chsq= ").at(1), 1.0, 1e-6);
}

TEST(DulmetEndToEnd, PauseOfTheChiSquareTestTakesOneLine) {
  TempDir dir;
  write_triangle();
  write_file("dulmet.res", "earlier results\n");
  // 40 constraints leave no degrees of freedom: the incomplete gamma function pauses
  // with a blank line, then its continued fraction with its limit; each pause reads one
  // line. The significance that comes out is no number: the run stops naming the rows
  // (it reported "sgfc= NaN"), and no report is written.
  ProgramRun run = run_dulmet("2\nt1.pdf\n1\nA\nt1.pdf\n1\nB\n1\n20\n1\n20\n1.05 2.95\n\n\nn\nn\n");
  EXPECT_EQ(run.status, 1) << run.screen;
  EXPECT_TRUE(
      in_order(run.screen, {"\n rmin, rmax:\n \n A too large, ITMAX too small\n",
                            " dulmet: sgfc of the chi-square test is not finite over rows 1 to 20 of t1.pdf and "
                            "t1.pdf\n"}))
      << run.screen;
  EXPECT_EQ(run.screen.find(" chsq="), std::string::npos);
  EXPECT_EQ(read_file("dulmet.res"), "earlier results\n");
  // At the end of the input the pauses go on, and the same stop follows.
  ProgramRun ended = run_dulmet("2\nt1.pdf\n1\nA\nt1.pdf\n1\nB\n1\n20\n1\n20\n1.05 2.95\n");
  EXPECT_EQ(ended.status, 1);
  EXPECT_TRUE(in_order(ended.screen, {" A too large, ITMAX too small\n", " dulmet: sgfc of the chi-square test"}))
      << ended.screen;
}

// The example of examples/tools/dulmet as it stands: PLOVEN's Cu box at the start and
// after its fit, first and second shell. fcc copper, a = 3.615 A: 12 neighbours at a/sqrt 2,
// 6 at a.
TEST(DulmetExample, CopperBoxBeforeAndAfterItsFitHasTheFccShells) {
  TempDir dir;
  example_files::copy_folder("examples/tools/dulmet");
  ProgramRun run = run_dulmet(read_file("answers"));
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(count_of(run.screen, "inconsistent bining"), 0);  // one grid
  const double a = 3.615;
  const struct {
    int nth;
    double cn, r;
  } shells[] = {{1, 12, a / std::sqrt(2.0)}, {2, 12, a / std::sqrt(2.0)}, {3, 6, a}, {4, 6, a}};
  for (const auto& s : shells) {
    EXPECT_NEAR(numbers_after(run.screen, "CN=   ", s.nth).at(0), s.cn, 0.1 * s.cn) << s.nth;
    EXPECT_NEAR(numbers_after(run.screen, "Rmea= ", s.nth).at(0), s.r, 0.02) << s.nth;
  }
  EXPECT_EQ(count_of(read_file("dulmet.res"), " statistics: "), 2);
}

}  // namespace

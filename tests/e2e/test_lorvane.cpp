// lorvane run as a program: spectrum tables written here in PLOVEN's layout, references
// written here or made by orvo's "ma" from the real first-shell FEFF path of copper, and
// the files read back by orvo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/text.h"
#include "e2e/example_files.h"
#include "support/e2e.h"
#include "support/empty_inputs.h"
#include "support/tempdir.h"

using namespace testing_support;

namespace {

ProgramRun run_lorvane(const std::string& answers) { return run_program(LORVANE_BIN, answers); }

// Seven fields per row: k, data, total fit, RMC part, AXAFS part, residual, error.
void write_table(const std::string& name, const std::vector<std::vector<double>>& rows) {
  std::string s;
  for (const auto& r : rows) {
    for (double v : r) s += common::g13(v) + " ";
    s += "\n";
  }
  write_file(name, s);
}

std::vector<std::vector<double>> sine_rows(int n = 200) {
  std::vector<std::vector<double>> rows;
  for (int i = 1; i <= n; ++i) {
    const double k = 0.05 * i, d = std::sin(5 * k + 1);
    rows.push_back({k, d, 0.9 * d, 0.8 * d, 0.1 * d, 0.1 * d, 0.01 * i});
  }
  return rows;
}

// A reference set in the data-file layout: k 0..15, phase 5k + 1, the path radius 2.500.
void write_reference(const std::string& name = "ref.ffc",
                     const std::string& line3 =
                         "input: fefchi: deg= 1.0 reff= 2.500 s02= 1.000 sig2=  0.5000E-02 "
                         "lambda(k) = var") {
  std::string s = "# 14:30: 7  3/ 3/26  " + name + "\n# " + common::pad("reference", 80) + "\n";
  for (int h = 1; h <= 20; ++h) s += "# " + common::pad(h == 3 ? line3 : "", 80) + "\n";
  s += " k             chi           magnitude     phase                       \n";
  for (int i = 0; i <= 300; ++i) {
    const double k = 0.05 * i;
    s += " " + common::g13(k) + " " + common::g13(std::sin(5 * k + 1)) + " " + common::g13(1.0) + " " +
         common::g13(5 * k + 1) + " " + common::g13(1.0) + " \n";
  }
  write_file(name, s);
}

struct Row {
  double r, mag, im, re, w;
};
std::vector<Row> rows_of(const std::string& file) {
  std::vector<Row> out;
  auto lines = read_lines(file);
  for (std::size_t i = 23; i < lines.size(); ++i) {
    std::istringstream s(lines[i]);
    Row r{};
    s >> r.r >> r.mag >> r.im >> r.re >> r.w;
    out.push_back(r);
  }
  return out;
}
Row peak(const std::vector<Row>& rows) {
  Row best{0, -1, 0, 0, 0};
  for (const auto& r : rows)
    if (r.mag > best.mag) best = r;
  return best;
}

std::set<std::string> files_here() {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(".")) out.insert(e.path().filename().string());
  return out;
}

const std::string ANSWERS = "rmc.spe.1\nn\n2\nref.ffc\n";

TEST(LorvaneEndToEnd, SixFilesTheirHeadersAndThePhaseCorrectedPeak) {
  TempDir dir;
  write_table("rmc.spe.1", sine_rows());
  write_reference();
  ProgramRun run = run_lorvane(ANSWERS);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find(" r / A     2.50000     and e0 / eV =     0.00000     used for \n"), std::string::npos)
      << run.screen;
  EXPECT_NE(run.screen.find(" number of ffc data:          301\n"), std::string::npos);
  EXPECT_NE(run.screen.find(" input          200 ploven data of type n\n"), std::string::npos);
  EXPECT_EQ(files_here(), (std::set<std::string>{"rmc.spe.1", "ref.ffc", "rmc.dat.dat", "rmc.dat.opt", "rmc.res.dat",
                                                 "rmc.res.opt", "rmc.rmc.dat", "rmc.rmc.opt"}));
  for (const char* f : {"rmc.dat.dat", "rmc.dat.opt", "rmc.res.dat", "rmc.res.opt", "rmc.rmc.dat", "rmc.rmc.opt"}) {
    auto lines = read_lines(f);
    ASSERT_GE(lines.size(), 23u) << f;
    EXPECT_EQ(lines[0].substr(21, 11), std::string(f) + std::string(11 - std::string(f).size(), ' '));
    EXPECT_EQ(lines[1], common::pad("# ploven data of type n , power of k :  2.00000", 82)) << f;
    EXPECT_EQ(lines[2], "# " + std::string(80, ' ')) << f;
  }
  auto data = read_lines("rmc.dat.dat");
  EXPECT_EQ(data.size(), 223u);
  EXPECT_EQ(data[22], " k*A           data                                      rmc errmod    ");
  EXPECT_EQ(data[23], " " + common::g13(0.05) + " " + common::g13(std::sin(1.25)) + "   0.00000       0.00000    " +
                          "  0.100000E-01 ");
  auto opt = read_lines("rmc.dat.opt");
  EXPECT_EQ(opt.size(), 23u + 907u);
  EXPECT_EQ(opt[22], " r/A           FTmag(data)   imaginary     real_part                   ");
  EXPECT_EQ(opt[13].rfind("# fft: kpower: 0.0 kmin=  0.4000     kmax=   9.900    bessel wheight:   4.000", 0), 0u)
      << opt[13];
  EXPECT_EQ(opt[14], common::pad("# fft: phase corr.: y", 82));
  EXPECT_EQ(opt.back().substr(0, 14), "   20.0200    ");
  for (const auto& r : rows_of("rmc.res.opt")) ASSERT_EQ(r.w, 1.0);
  // The data's phase is the reference's: the corrected transform is a peak at the
  // distance with the signal in its imaginary part.
  Row p = peak(rows_of("rmc.dat.opt"));
  EXPECT_GE(p.r, 2.45);
  EXPECT_LE(p.r, 2.55);
  EXPECT_GT(p.im, 0.9 * p.mag);
  EXPECT_LT(std::fabs(p.re), 0.2 * p.mag);
}

// The reference distance is read in free format as written: a D exponent and a sign give
// the distance itself, never the part of it that stands in columns 31-35.
TEST(LorvaneEndToEnd, TheReferenceDistanceIsTheNumberWritten) {
  for (const char* reff : {"0.2500D+01", "+2.500", "2.5"}) {
    TempDir dir;
    write_table("rmc.spe.1", sine_rows());
    write_reference("ref.ffc", std::string("input: fefchi: deg= 1.0 reff= ") + reff + " s02= 1.000");
    ProgramRun run = run_lorvane(ANSWERS);
    ASSERT_EQ(run.status, 0) << run.screen;
    EXPECT_NE(run.screen.find(" r / A     2.50000     and e0 / eV =     0.00000     used for \n"), std::string::npos)
        << reff << "\n"
        << run.screen;
  }
}

// A field of the table reads the number written in it. Each table here read otherwise
// before: a sign put before every row shifted its columns and cut the last digit of every
// number in exponent form (the error 0.01 became 0.1), a byte-order mark shifted them by
// three, and "1" without a decimal point read 1e-6.
TEST(LorvaneEndToEnd, TableFieldsReadTheNumberWrittenInThem) {
  auto rows_after_header = [](const std::string& file) {
    auto lines = read_lines(file);
    return std::vector<std::string>(lines.begin() + std::min<std::size_t>(23, lines.size()), lines.end());
  };
  std::string plain;
  for (const auto& r : sine_rows()) {
    for (double v : r) plain += common::g13(v) + " ";
    plain += "\n";
  }
  std::vector<std::string> want;
  {
    TempDir dir;
    write_file("rmc.spe.1", plain);
    write_reference();
    ASSERT_EQ(run_lorvane(ANSWERS).status, 0);
    want = rows_after_header("rmc.dat.dat");
    ASSERT_EQ(want.size(), 200u);
  }
  std::string signed_rows;
  for (std::size_t at = 0; at < plain.size();) {
    const std::size_t end = plain.find('\n', at) + 1;
    signed_rows += "+" + plain.substr(at, end - at);
    at = end;
  }
  for (const auto& [what, table] :
       {std::pair{"a sign before every row", signed_rows}, std::pair{"a byte-order mark", "\xEF\xBB\xBF" + plain}}) {
    TempDir dir;
    write_file("rmc.spe.1", table);
    write_reference();
    ProgramRun run = run_lorvane(ANSWERS);
    ASSERT_EQ(run.status, 0) << what << run.screen;
    EXPECT_EQ(rows_after_header("rmc.dat.dat"), want) << what;
  }
  TempDir dir;
  std::string zeros;
  for (int f = 0; f < 6; ++f) zeros += common::g13(0.0) + " ";
  write_file("rmc.spe.1", plain.substr(0, 7 * 14) + "\n" + zeros + "            1\n");
  write_reference();
  ASSERT_EQ(run_lorvane(ANSWERS).status, 0);
  const auto rows = rows_after_header("rmc.dat.dat");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].substr(57, 13), common::g13(1.0));  // the error column
}

// A table without rows, or a directory in its place, gave six files of nothing and ended
// well: it is refused, naming the file, and no file is written.
TEST(LorvaneEndToEnd, EmptyTablesAreRefusedNamingTheFile) {
  expect_empty_inputs_refused(LORVANE_BIN, ANSWERS, "rmc.spe.1", "RMCCON ERROR: no rows in rmc.spe.1: no file written",
                              "RMCCON ERROR: cannot open rmc.spe.1 (is a directory): no file written",
                              {"rmc.dat.dat", "rmc.res.opt"}, [] { write_reference(); });
}

TEST(LorvaneEndToEnd, AxafsModeWritesTenFilesWithLabelsCut) {
  TempDir dir;
  write_table("rmc.spe.1", sine_rows());
  write_reference();
  ProgramRun run = run_lorvane("rmc.spe.1\na\n3\nref.ffc\n");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(files_here().size(), 12u);
  EXPECT_EQ(read_lines("rmc.fit.opt")[22], " r/A           FTmag(tot_fit imaginary     real_part                   ");
  EXPECT_EQ(read_lines("rmc.axs.dat")[1], common::pad("# ploven data of type a , power of k :  3.00000", 82));
  EXPECT_EQ(read_lines("rmc.axs.dat")[24].substr(15, 13), common::g13(0.1 * std::sin(1.5)));
  // Upper case is the AXAFS mode too, its title in lower case; any other answer is asked again.
  TempDir other;
  write_table("rmc.spe.1", sine_rows());
  write_reference();
  run = run_lorvane("rmc.spe.1\naxs\n\nA\n3\nref.ffc\n");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(files_here().size(), 12u);
  EXPECT_EQ(read_lines("rmc.axs.dat")[1], common::pad("# ploven data of type a , power of k :  3.00000", 82));
  EXPECT_NE(run.screen.find(" fit mode is none of n, N, a and A: \"axs\"\n (n)ormal rmc or (a)xs fit: \n fit mode is "
                            "none of n, N, a and A: \"\"\n (n)ormal rmc or (a)xs fit: \n \n power of k"),
            std::string::npos)
      << run.screen;
}

// The notes' acceptance: one Cu shell at 2.55 A with the real FEFF phase, a reference
// made by orvo from feff0001.dat, and every file read back by orvo.
TEST(LorvaneEndToEnd, CopperShellAgainstOrvoReferencePeaksAtItsDistance) {
  TempDir dir;
  copy_in("tests/orvo/exafs/fixtures/feff0001.dat");
  ProgramRun ma = run_orvo("\nin\nma\nfeff0001.dat\n\n" + std::string(14, '\n') + "end\nend\n");
  ASSERT_EQ(ma.status, 0) << ma.screen;
  auto ref = read_lines("feff0001.dat.ffc");
  ASSERT_GT(ref.size(), 100u);
  const double reff = std::stod(ref[4].substr(32, 5));
  std::vector<std::vector<double>> rows;
  for (std::size_t i = 23; i < ref.size(); ++i) {
    std::istringstream s(ref[i]);
    double k, chi, mag, phase;
    s >> k >> chi >> mag >> phase;
    if (k < 2.0 || k > 14.0) continue;
    const double phi = phase - 2 * reff * k;  // the scattering phase alone
    const double d = k * k * mag * std::exp(-2 * 0.006 * k * k) * std::sin(2 * k * 2.55 + phi);
    rows.push_back({k, d, 0.95 * d, 0.95 * d, 0.0, 0.05 * d, 1.0});
  }
  write_table("cu.spe", rows);
  ProgramRun run = run_lorvane("cu.spe\nn\n2\nfeff0001.dat.ffc\n");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find(" r / A     2.54800     and e0 / eV"), std::string::npos);
  EXPECT_NEAR(peak(rows_of("rmc.dat.opt")).r, 2.55, 0.03);
  EXPECT_NEAR(peak(rows_of("rmc.rmc.opt")).r, 2.55, 0.03);

  std::string answers = "\n";
  for (const char* f : {"rmc.dat.dat", "rmc.dat.opt", "rmc.res.dat", "rmc.res.opt", "rmc.rmc.dat", "rmc.rmc.opt"})
    answers += "re\n" + std::string(f) + "\n\n\n";
  // orvo's back transform takes the window from the last file's transform record.
  ProgramRun back = run_orvo(answers + "bf\n" + std::string(7, '\n') + "end\n");
  ASSERT_EQ(back.status, 0) << back.screen;
  EXPECT_EQ(count_of(back.screen, " number of data:          " + std::to_string(rows.size()) + "\n"), 3);
  EXPECT_EQ(count_of(back.screen, " number of data:          907\n"), 3);
  EXPECT_EQ(count_of(back.screen, "ERROR"), 0) << back.screen;
  EXPECT_NE(back.screen.find("orvo(rmc.rmc.opt)> "), std::string::npos);
  const std::string record = read_lines("rmc.rmc.opt")[13];
  const std::size_t at = back.screen.find("fft power, window limits and bessel wheight were:\n");
  ASSERT_NE(at, std::string::npos) << back.screen;
  std::istringstream was(back.screen.substr(at + 51));
  double power, kmin, kmax, beta;
  was >> power >> kmin >> kmax >> beta;
  EXPECT_EQ(power, 0.0);
  EXPECT_EQ(kmin, std::stod(record.substr(25, 11)));
  EXPECT_EQ(kmax, std::stod(record.substr(43, 11)));
  EXPECT_EQ(beta, 4.0);
}

TEST(LorvaneEndToEnd, NoSignChangeGivesTheZeroTransformAndSaysSo) {
  TempDir dir;
  auto rows = sine_rows();
  for (auto& r : rows) r[1] = 1.0 + 0.5 * r[1];  // the data never change sign
  write_table("rmc.spe.1", rows);
  write_reference();
  ProgramRun run = run_lorvane(ANSWERS);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(count_of(run.screen, " WARNING: no sign change found, window of zero width: zero transform written\n"), 1);
  auto opt = rows_of("rmc.dat.opt");
  ASSERT_EQ(opt.size(), 907u);
  for (const auto& r : opt) ASSERT_TRUE(r.mag == 0.0 && r.im == 0.0 && r.re == 0.0) << r.r;
  EXPECT_EQ(read_file("rmc.dat.opt").find("NaN"), std::string::npos);
  // The next set has its own window, and the one after it that window again.
  EXPECT_GT(peak(rows_of("rmc.res.opt")).mag, 0.0);
  EXPECT_EQ(read_lines("rmc.rmc.opt")[13], read_lines("rmc.res.opt")[13]);
}

TEST(LorvaneEndToEnd, LongTableIsCutAtTheColumnLength) {
  TempDir dir;
  auto rows = sine_rows(2100);
  for (auto& r : rows) r[0] *= 0.2;
  write_table("rmc.spe.1", rows);
  write_reference();
  ProgramRun run = run_lorvane(ANSWERS);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find(" WARNING: more than         2048 rows in rmc.spe.1: only the first         2048 read\n"),
            std::string::npos);
  EXPECT_EQ(read_lines("rmc.dat.dat").size(), 23u + 2048u);
}

TEST(LorvaneEndToEnd, BadInputStopsAndLeavesTheOutputs) {
  const struct {
    std::string table, reference, answers, message;
  } cases[] = {
      {"good", "good", "none.spe\nn\n2\nref.ffc\n",
       " RMCCON ERROR: cannot open none.spe (no such file): no file written\n"},
      {"good", "good", "rmc.spe.1\nn\n2\nnone.ffc\n",
       " INFFC ERROR: cannot open none.ffc (no such file): no file written\n"},
      {"bad row", "good", ANSWERS, " lorvane: input error in rmc.spe.1, line 3: not a number: abc\n"},
      {"nan", "good", ANSWERS, " lorvane: input error in rmc.spe.1, line 2: not a finite number: NaN\n"},
      // A table cut inside its last row, as a run killed while writing it leaves it (it was
      // read as a shorter table).
      {"cut", "good", ANSWERS, " lorvane: input error in rmc.spe.1, line 5: the row is cut\n"},
      // A row that lost its last fields read them as 0, an error of 0 among them.
      {"short row", "good", ANSWERS, " lorvane: input error in rmc.spe.1, line 3: only 4 of 7 numbers\n"},
      {"good", "cut", ANSWERS, " lorvane: input error in ref.ffc, line 28: only 2 of 5 numbers\n"},
      {"good", "short", ANSWERS, " INFFC ERROR: end of file\n lorvane: ref.ffc is no reference set: no file written\n"},
      // The reference distance is the number after "reff=", as written.
      {"good", "letters", ANSWERS, " lorvane: input error in ref.ffc, line 5: not a number: x.yyy\n"},
      {"good", "glued", ANSWERS, " lorvane: input error in ref.ffc, line 5: not a number: 2.500A\n"},
      {"good", "no reff", ANSWERS,
       " lorvane: input error in ref.ffc, line 5: no reference distance (\"reff= R\") in history line 3\n"},
      {"good", "comma", ANSWERS, " lorvane: input error in ref.ffc, line 5: decimal comma: 2,500\n"},
      {"good", "blank inside", ANSWERS, " lorvane: input error in ref.ffc, line 5: a blank inside a number: 2 548\n"},
      {"good", "tab inside", ANSWERS, " lorvane: input error in ref.ffc, line 5: a blank inside a number: 2\t-548\n"},
      {"good", "bad row", ANSWERS, " lorvane: input error in ref.ffc, line 25: not a number: one\n"},
      // A row that lost a number took it from the next row.
      {"good", "short row", ANSWERS, " lorvane: input error in ref.ffc, line 25: only 3 of 5 numbers\n"},
      // A quote left open would take every row after it.
      {"good", "open quote", ANSWERS, " lorvane: input error in ref.ffc, line 25: a quote left open: '1.0\n"},
      // Finite data whose transform leaves the 4-byte range: no file of the run is written.
      {"huge", "good", ANSWERS, " lorvane: the transform of data is too large for 4-byte reals: no file written\n"},
      {"good", "good", "rmc.spe.1\nn\n", " lorvane: input ended\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string table;
    for (auto r : sine_rows(c.table == "huge" ? 200 : 5)) {
      if (c.table == "huge") r[1] *= 3e38;
      for (double v : r) table += common::g13(v) + " ";
      table += "\n";
    }
    if (c.table == "bad row") table.replace(2 * 99 + 14, 13, "      abc    ");
    if (c.table == "nan") table.replace(99 + 14, 13, "          NaN");
    if (c.table == "cut") table.resize(4 * 99 + 60);
    if (c.table == "short row") table.erase(2 * 99 + 4 * 14, 3 * 14);
    write_file("rmc.spe.1", table);
    write_reference();
    if (c.reference == "short") write_file("ref.ffc", read_file("ref.ffc").substr(0, 500));
    if (c.reference == "letters") write_reference("ref.ffc", "input: fefchi: deg= 1.0 reff= x.yyy s02= 1.000");
    if (c.reference == "comma") write_reference("ref.ffc", "input: fefchi: deg= 1.0 reff= 2,500 s02= 1.000");
    if (c.reference == "tab inside") write_reference("ref.ffc", "input: fefchi: deg= 1.0 reff=\t2\t-548 s02= 1.000");
    if (c.reference == "blank inside") write_reference("ref.ffc", "input: fefchi: deg= 1.0 reff= 2 548 s02= 1.000");
    if (c.reference == "glued") write_reference("ref.ffc", "input: fefchi: deg= 1.0 reff= 2.500A s02= 1.000");
    if (c.reference == "no reff") write_reference("ref.ffc", "input: fefchi: deg= 1.0 s02= 1.000");
    if (c.reference == "cut") {
      auto lines = read_lines("ref.ffc");
      std::string s;
      for (std::size_t i = 0; i < 27; ++i) s += lines[i] + "\n";
      write_file("ref.ffc", s + lines[27].substr(0, 20));
    }
    if (c.reference == "bad row" || c.reference == "open quote" || c.reference == "short row") {
      auto lines = read_lines("ref.ffc");
      lines[24] = c.reference == "bad row"     ? " 0.05 0.3 one 0.2"
                  : c.reference == "short row" ? " 0.05 0.3 1.0"
                                               : " 0.05 0.3 '1.0 0.2";
      std::string s;
      for (const auto& l : lines) s += l + "\n";
      write_file("ref.ffc", s);
    }
    write_file("rmc.dat.dat", "earlier\n");
    const auto before = files_here();
    ProgramRun run = run_lorvane(c.answers);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_NE(run.screen.find(c.message), std::string::npos) << run.screen;
    EXPECT_EQ(files_here(), before) << c.message;  // nothing created, none.spe included
    EXPECT_EQ(read_file("rmc.dat.dat"), "earlier\n");
  }
}

// A file that cannot be written stops the run with the three lines of its failure: no
// output is replaced, those written before it included.
TEST(LorvaneEndToEnd, UnwritableFileIsReportedAndTheRunFails) {
  TempDir dir;
  write_table("rmc.spe.1", sine_rows());
  write_reference();
  std::filesystem::create_directory("rmc.res.dat");
  // A k power that is no finite number is asked again, naming the answer.
  ProgramRun run = run_lorvane("rmc.spe.1\nn\ntwo\ninf\n2\nref.ffc\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(count_of(run.screen, " power of k in rmc analysis: \n"), 3);
  EXPECT_TRUE(testing_support::in_order(run.screen, {" \"two\" is not a number\n", " not a finite number: inf\n"}))
      << run.screen;
  EXPECT_NE(run.screen.find(" OUTDAT write error\n OUTDAT open/close file error rmc.res.dat\n OUTDAT exit\n"),
            std::string::npos);
  EXPECT_NE(run.screen.find(" lorvane: rmc.res.dat not written: no file replaced\n"), std::string::npos);
  for (const char* f : {"rmc.dat.dat", "rmc.dat.opt", "rmc.res.opt", "rmc.rmc.dat", "rmc.rmc.opt"})
    EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

// The example of examples/tools/lorvane as it stands: PLOVEN's fit of the measured Cu foil.
// Data and fit peak together at the first shell of copper (a/sqrt 2, a = 3.615 A), and the
// residual keeps little of it.
TEST(LorvaneExample, FitOfTheCopperFoilPeaksWithTheDataAtTheFirstShell) {
  TempDir dir;
  example_files::copy_folder("examples/tools/lorvane");
  const auto inputs = files_here();
  ProgramRun run = run_lorvane(read_file("answers"));
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(files_here().size(), inputs.size() + 6);
  auto first_shell = [](const std::string& file) {
    Row best{0, -1, 0, 0, 0};
    for (const auto& r : rows_of(file))
      if (r.r > 2.0 && r.r < 3.0 && r.mag > best.mag) best = r;
    return best;
  };
  const Row data = first_shell("rmc.dat.opt"), fit = first_shell("rmc.rmc.opt"), res = first_shell("rmc.res.opt");
  EXPECT_NEAR(data.r, 3.615 / std::sqrt(2.0), 0.05);
  EXPECT_NEAR(fit.r, data.r, 0.03);
  EXPECT_LT(res.mag, 0.2 * data.mag);
}

}  // namespace

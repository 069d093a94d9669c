// PLOVEN fitting an EXAFS spectrum: the copper box of fixture F1 with the real FEFF
// paths of the first two shells, run as a program in a fresh directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "rmc/f1.h"
#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::run_program;
using testing_support::write_file;

// rmc.par lines of F1 that the tests change.
constexpr int kNcyc = 21, kNout = 22, kSig2 = 26, kSpectrum = 28;

// F1 with the path list of absorber 1: both FEFF shells of copper.
testing_support::ProgramRun exafs_run(const std::vector<std::string>& par) {
  rmc_test::f1_files(par);
  testing_support::copy_in("tests/rmc/fixtures/feff0001.dat");
  testing_support::copy_in("tests/rmc/fixtures/feff0002.dat");
  write_file("rmc.the.1", " 1  feff0001.dat\n 1  feff0002.dat\n");
  return run_program(PLOVEN_BIN, "");
}

std::vector<std::string> tokens_of(const std::string& file, std::size_t row) {
  return rmc_test::tokens(read_lines(file).at(row));
}

// Half a unit in the last digit a G13.6 field carries.
double half_digit(const std::string& t) {
  const double v = std::fabs(std::stod(t));
  if (v == 0.0) return 0.5e-5;
  return 0.5 * std::pow(10.0, std::floor(std::log10(v)) - 5.0);
}

std::string number_text(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.7g", v);
  return b;
}

// The last value of the log line holding the label.
float logged(const std::string& label) {
  float v = NAN;
  for (const auto& line : read_lines("rmc.log"))
    if (line.find(label) != std::string::npos) v = std::stof(rmc_test::tokens(line).back());
  return v;
}

TEST(PlovenExafs, InitialSpectrumTableIsConsistentAndGivesTheLoggedR) {
  testing_support::TempDir dir;
  auto run = exafs_run({});
  ASSERT_EQ(run.status, 0) << run.screen;
  const std::string log = read_file("rmc.log");
  EXPECT_TRUE(testing_support::in_order(
      log,
      {" INPUT THEORETICAL DATA (FEFF): ", " Ispe Iabs Isca Zabs Zsca nleg  deg   reff       rs        edge       file",
       "feff0001.dat", "feff0002.dat", " INITIAL COMPUTATION", " initial chisq: ", " initial R[%](            1 ) ",
       " PLOVEN END (initialization only)"}));
  EXPECT_FALSE(fs::exists("rmc.cyc"));
  auto lines = read_lines("rmc.spe.ini.1");
  ASSERT_GT(lines.size(), 100u);
  double sum6 = 0.0, sum2 = 0.0, sum3 = 0.0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto t = rmc_test::tokens(lines[i]);
    ASSERT_EQ(t.size(), 7u) << lines[i];
    const double c2 = std::stod(t[1]), c3 = std::stod(t[2]), c4 = std::stod(t[3]), c5 = std::stod(t[4]),
                 c6 = std::stod(t[5]);
    EXPECT_NEAR(c6, c2 - c3, half_digit(t[1]) + half_digit(t[2]) + half_digit(t[5])) << lines[i];
    EXPECT_NEAR(c3, c4 + c5, half_digit(t[2]) + half_digit(t[3]) + half_digit(t[4])) << lines[i];
    EXPECT_EQ(c5, 0.0);  // no AXAFS part
    sum6 += std::fabs(c6);
    sum2 += std::fabs(c2);
    sum3 += std::fabs(c3);
  }
  EXPECT_GT(sum3, 0.1 * sum2);  // the shells give a spectrum of the data's size
  const float r = logged("initial R[%](");
  EXPECT_NEAR(r, 100.0 * sum6 / sum2, 1e-4 * r);
  EXPECT_LT(r, 100.0f);
}

// The data are the spectrum of a nearly perfect box (sigma 0.01 A); the run starts from
// a box blurred by 0.1 A with the same FEFF tables. The moves must bring the model back
// towards the data, and the chi-square the run accepts must be the one of the table it
// writes: RESQ sum (data - model)^2 with RESQ = 1 / (0.01^2 sum data^2).
TEST(PlovenExafs, RunAgainstTheSpectrumOfAModelLowersItsChiSquare) {
  testing_support::TempDir dir;
  auto par = rmc_test::f1_par();
  par[kSig2] = "-0.0001";
  ASSERT_EQ(exafs_run(par).status, 0);
  std::string chi;
  for (int i = 0; i < 16; ++i) chi += "# chi(k) of the model\n";
  for (const auto& line : read_lines("rmc.spe.ini.1")) {
    auto t = rmc_test::tokens(line);
    const double k = std::stod(t[0]);
    // The table carries k^2 chi(k); the reader weights the data again.
    chi += t[0] + " " + number_text(k > 0.0 ? std::stod(t[2]) / (k * k) : 0.0) + "\n";
  }
  write_file("model.chi", chi);

  par[kSig2] = "-0.01";
  par[kNcyc] = "3";
  par[kNout] = "1";
  par[kSpectrum] = "16 1 2 0 model.chi";
  auto run = exafs_run(par);
  ASSERT_EQ(run.status, 0) << run.screen;
  const float chisq0 = logged("initial chisq:"), final_chisq = logged("final:");
  EXPECT_GT(chisq0, 0.0f);
  EXPECT_LT(final_chisq, 0.9f * chisq0);
  EXPECT_LE(logged("minimum:"), final_chisq);

  // Rxafs, the fourth column of the progress table, falls from row to row.
  auto cyc = read_lines("rmc.cyc");
  ASSERT_EQ(cyc.size(), 5u);
  EXPECT_EQ(cyc[0].substr(0, 34), "# icyc ratio toocr Rxafs srmsd cog");
  float prev = 1e30f;
  for (std::size_t i = 1; i < cyc.size(); ++i) {
    const float rx = std::stof(rmc_test::tokens(cyc[i]).at(3));
    EXPECT_LT(rx, prev) << cyc[i];
    prev = rx;
  }
  EXPECT_FLOAT_EQ(std::stof(tokens_of("rmc.cyc", 1).at(3)), logged("initial R[%]("));

  double sum6 = 0.0, sum2 = 0.0, sq6 = 0.0, sq2 = 0.0;
  for (const auto& line : read_lines("rmc.spe.1")) {
    auto t = rmc_test::tokens(line);
    const double c2 = std::stod(t[1]), c6 = std::stod(t[5]);
    sum6 += std::fabs(c6);
    sum2 += std::fabs(c2);
    sq6 += c6 * c6;
    sq2 += c2 * c2;
  }
  EXPECT_NEAR(prev, 100.0 * sum6 / sum2, 1e-4 * prev);
  EXPECT_NEAR(final_chisq, sq6 / (1e-4 * sq2), 1e-3 * final_chisq);

  const std::string spe = read_file("rmc.spe.1"), coo = read_file("rmc.coo.1"), cycs = read_file("rmc.cyc");
  ASSERT_EQ(exafs_run(par).status, 0);
  EXPECT_EQ(read_file("rmc.spe.1"), spe);
  EXPECT_EQ(read_file("rmc.coo.1"), coo);
  EXPECT_EQ(read_file("rmc.cyc"), cycs);
}

// Snapshot mode writes no initial table, yet logs the R of its initial spectrum: that of
// the same box read back from its configuration file.
TEST(PlovenExafs, SnapshotModeLogsTheInitialRWithoutATable) {
  testing_support::TempDir dir;
  auto par = rmc_test::f1_par();
  ASSERT_EQ(exafs_run(par).status, 0);
  const float r_built = logged("initial R[%](");
  fs::rename("rmc.coo.ini.1", "rmc.coo.1");
  fs::remove("rmc.spe.ini.1");
  par[4] = "p";
  par[kNcyc] = "1";
  auto run = exafs_run(par);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_FALSE(fs::exists("rmc.spe.ini.1"));
  EXPECT_NEAR(logged("initial R[%]("), r_built, 1e-3f * r_built);
  // The spectrum of the output carries the snapshot's suffix.
  EXPECT_TRUE(fs::exists("rmc.spe.1.p1"));
  EXPECT_FALSE(fs::exists("rmc.spe.1"));
}

std::string axs_par(int ngmcyc, const std::string& window, const std::string& amp_step) {
  return std::to_string(ngmcyc) + "  ngmcyc\n" + window +
         "  ncycs ncyce\n10  gnadjst\n0.5  gacrtio\n0.1  gadjst\n1.0  atmov\n# AXAFS\n"
         "1 0.5 0.0 10.0 " +
         amp_step +
         " 0 1.0 0.0 amplitude\n2 1.0 0.1 10.0 0.0 0 1.0 0.0 mfp\n"
         "3 0.1 0.0 1.0 0.0 0 1.0 0.0 sigma\n4 0.3 -3.2 3.2 0.0 0 1.0 0.0 phase\n"
         "5 0.8 0.3 1.5 0.0 0 1.0 0.0 distance\n6 0.01 -1.0 1.0 0.0 0 1.0 0.0 quadratic\n";
}

// The AXAFS part of the table against its formula evaluated here in 8 bytes, with the
// model's k weight k^(2-1); a run without "axs.par" stops.
TEST(PlovenExafs, AxafsPartOfTheSpectrumAndItsParameterFile) {
  testing_support::TempDir dir;
  rmc_test::f1_files();
  write_file("axs.par", axs_par(0, "0 0", "0.0"));
  testing_support::copy_in("tests/rmc/fixtures/feff0001.dat");
  write_file("rmc.the.1", " 1  feff0001.dat\n");
  auto run = run_program(PLOVEN_BIN, "");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(
      testing_support::in_order(read_file("rmc.log"), {"INPUT PARAMETERS from axs.par", " INITIAL COMPUTATION"}));
  int checked = 0;
  for (const auto& line : read_lines("rmc.spe.ini.1")) {
    auto t = rmc_test::tokens(line);
    const double k = std::stod(t[0]), q = 0.8;
    const double env = 0.5 * std::exp(-2.0 * q * 1.0) * std::exp(-2.0 * 0.01 * k * k) / (q * q) * (k == 0.0 ? 1.0 : k);
    const double want = std::sin(2.0 * q * k + 0.3 + 0.01 * k * k) * env;
    // 4-byte sine of an argument up to about 20: a few units of 1e-7 of the envelope.
    EXPECT_NEAR(std::stod(t[4]), want, half_digit(t[4]) + 1e-5 * env) << line;
    ++checked;
  }
  EXPECT_GT(checked, 100);

  fs::remove("axs.par");
  run = run_program(PLOVEN_BIN, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find(" gmcin: open file error           2 (no such file) axs.par"), std::string::npos)
      << run.screen;
}

// Inside its window the AXAFS part is refined, with its cycle log; outside it is only
// evaluated and no cycle log is written.
TEST(PlovenExafs, AxafsRefinedOnlyInsideItsWindow) {
  for (const char* window : {"1 1", "5 6"}) {
    testing_support::TempDir dir;
    auto par = rmc_test::f1_par();
    par[kNcyc] = "2";
    rmc_test::f1_files(par);
    write_file("axs.par", axs_par(3, window, "0.1"));
    testing_support::copy_in("tests/rmc/fixtures/feff0001.dat");
    write_file("rmc.the.1", " 1  feff0001.dat\n");
    auto run = run_program(PLOVEN_BIN, "");
    ASSERT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(fs::exists("axs.cyc"), std::string(window) == "1 1") << window;
    // The closing report: the AXAFS parameters, axs.fit, and the EXAFS chi-square and
    // R of the last output.
    const std::string log = read_file("rmc.log");
    EXPECT_TRUE(testing_support::in_order(
        log, {"\n result of AXAFS fit\n #spec #para parval \n", "\n 1   2   1.00000     +/-   0.    \n",
              " output fit parameters to axs.fit\n", " Total chi-squared \n", "\n EXAFS \n final chi-squared ",
              " final R [%]: ", " STOP AFTER            2 RMC CYCLES"}));
    EXPECT_FLOAT_EQ(logged("final R [%]:"), std::stof(tokens_of("rmc.cyc", 3).at(3)));
    auto fit = read_lines("axs.fit");
    ASSERT_EQ(fit.size(), 13u);
    EXPECT_EQ(fit[1], "            " + std::string(window).substr(0, 1) + "           " +
                          std::string(window).substr(2, 1) + "           0 ncycs, ncyce, ncycex");
    EXPECT_EQ(rmc_test::tokens(fit[12]).back(), "quadratic");
  }
}

// The closing report of rmc.log, from the fits' results on.
std::string closing_report() {
  const std::string log = read_file("rmc.log");
  return log.substr(std::min(log.find(" result of"), log.size()));
}

// The AXAFS fit at the start of a cycle is made against the model of the box kept, not
// of the last trial, which may have been refused: a periodic output (which takes the
// model from the box anew) in between changes nothing of the run.
TEST(PlovenExafs, AxafsFitSeesTheKeptBoxWhateverTheOutputInterval) {
  std::vector<std::string> first;
  for (const char* nout : {"1", "3"}) {
    testing_support::TempDir dir;
    auto par = rmc_test::f1_par();
    par[kSig2] = "-0.01";
    par[kNcyc] = "3";
    par[kNout] = nout;
    rmc_test::f1_files(par);
    write_file("axs.par", axs_par(3, "1 3", "0.1"));
    testing_support::copy_in("tests/rmc/fixtures/feff0001.dat");
    testing_support::copy_in("tests/rmc/fixtures/feff0002.dat");
    write_file("rmc.the.1", " 1  feff0001.dat\n 1  feff0002.dat\n");
    auto run = run_program(PLOVEN_BIN, "");
    ASSERT_EQ(run.status, 0) << run.screen;
    std::vector<std::string> got{read_file("axs.fit"), read_file("axs.cyc"), read_file("rmc.coo.1"),
                                 read_file("rmc.spe.1"), closing_report()};
    if (first.empty()) {
      first = got;
      continue;
    }
    const char* names[] = {"axs.fit", "axs.cyc", "rmc.coo.1", "rmc.spe.1", "rmc.log"};
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], first[i]) << names[i];
  }
}

}  // namespace

// The measured points run to k = 24.95, the FEFF tables to 20: the spectrum keeps the
// 401 points from 0 to 20 for the whole run.
TEST(PlovenExafs, DataBeyondTheFeffRangeAreDropped) {
  testing_support::TempDir dir;
  auto par = rmc_test::f1_par();
  par[kNcyc] = "1";
  auto run = exafs_run(par);
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(read_file("rmc.log").find(" number of data          500"), std::string::npos);
  EXPECT_NE(read_file("rmc.log").find(" number of data fitted (spectrum           1):         401 of         500\n"),
            std::string::npos);
  for (const char* table : {"rmc.spe.ini.1", "rmc.spe.1"}) {
    auto lines = read_lines(table);
    ASSERT_EQ(lines.size(), 401u) << table;
    EXPECT_EQ(rmc_test::tokens(lines.back()).at(0), "20.0000") << table;
  }
}

// Bad EXAFS inputs stop the run at set-up with their message on the terminal and in the
// log, and exit 1; no progress table is begun.
TEST(PlovenExafs, BadExafsInputStopsTheRun) {
  auto par_with = [](int line, const std::string& text) {
    auto p = rmc_test::f1_par();
    p[line - 1] = text;
    return p;
  };
  const std::string feff = read_file(testing_support::source_file("tests/rmc/fixtures/feff0001.dat"));
  const std::string cut = feff.substr(0, feff.find("    k   real"));
  std::string axs = read_file(testing_support::source_file("tests/rmc/fixtures/f1/axs.par"));
  std::string word = axs, renumbered = axs;
  word.replace(word.find("3 0.1 0.0"), 9, "3 0.1 low");
  renumbered.replace(renumbered.find("\n4 0.0"), 3, "\n3 ");
  // Row 36 of the second path's k table (k = 5) with a NaN, or as seven zeros.
  const std::string second = read_file(testing_support::source_file("tests/rmc/fixtures/feff0002.dat"));
  const std::size_t row35 = second.find("\n  5.000 ") + 1, row35_end = second.find('\n', row35);
  std::string nan_row = second, zero_row = second;
  nan_row.replace(second.find("5.5809E-01", row35), 10, "       nan");
  // A mean free path of 1e-3 A passes "positive" but damps the path to 0 (every spectrum
  // was NaN), and a magnitude of 1e308 is no 4-byte real, FEFF's kind of number.
  std::string short_path = second, huge = second;
  short_path.replace(second.find("6.9979E+00", row35), 10, "1.0000E-03");
  huge.replace(second.find("5.5809E-01", row35), 10, "1.000E+308");
  zero_row.replace(row35, row35_end - row35, "  0.0 0.0 0.0 0.0 0.0 0.0 0.0");
  const std::string row_error = " ERROR while reading theoretical data file feff0002.dat: k-table row          36: ";
  // The number rule names the line of the row as well.
  const std::string row_line =
      std::to_string(std::count(second.begin(), second.begin() + static_cast<long>(row35), '\n') + 1);
  struct Case {
    std::string what;
    std::vector<std::string> par;
    std::string list, feff2, axs, message;
  } cases[] = {
      {"path file cut short", {}, "", cut, "", " ERROR while reading theoretical data file feff0002.dat\n"},
      {"path file missing",
       {},
       " 1  feff0001.dat\n 1  feff0009.dat\n",
       "",
       "",
       " ERROR: no theoretical data found feff0009.dat\n"},
      // A spectrum to fit with no path list, or one that names no path file.
      {"path list missing", {}, "none", "", "", " ERROR: FEFF path list rmc.the.1 not found\n"},
      {"path list empty", {}, "empty", "", "", " ERROR: FEFF path list rmc.the.1 names no FEFF path file\n"},
      {"NaN in a path file",
       {},
       "",
       nan_row,
       "",
       row_error.substr(0, row_error.size() - 2) + " (line " + row_line + "): not a finite number: nan\n"},
      {"seven zeros in a path file", {}, "", zero_row, "", row_error + "k below the k 4.8 of the row before: 0.0\n"},
      {"mean free path 1e-3 in a path file",
       {},
       "",
       short_path,
       "",
       row_error + "gives a model that is not finite (magnitude 0.558090, mean free path 0.100000E-02)\n"},
      {"magnitude 1e308 in a path file",
       {},
       "",
       huge,
       "",
       row_error.substr(0, row_error.size() - 2) + " (line " + row_line + "): not a finite number: 1.000E+308\n"},
      {"axs.par word for a number",
       {},
       "",
       "",
       word,
       " gmcin: input error in axs.par, parameter row 3, line 10: not a number: low\n"},
      {"axs.par row numbered twice",
       {},
       "",
       "",
       renumbered,
       " parameter index inconsistent:            3           4: line 11 of axs.par holds parameter row 3, where row 4 "
       "belongs: a row is missing or out of order\n"},
      {"ten spectra", par_with(3, "10 1"), "", "", "",
       " inipar: input error in line:            3 of rmc.par: number of spectra above 9 (one digit in the file "
       "names): "
       "10\n"},
      {"ten scattering sets", par_with(4, "10 x x x x x x x x x x d 0"), "", "", "",
       " inipar: input error in line:            4 of rmc.par: number of scattering data sets above 9 (one digit in "
       "the file names): 10\n"},
  };
  for (const auto& c : cases) {
    testing_support::TempDir dir;
    rmc_test::f1_files(c.par);
    testing_support::copy_in("tests/rmc/fixtures/feff0001.dat");
    testing_support::copy_in("tests/rmc/fixtures/feff0002.dat");
    fs::remove("rmc.the.1");
    if (c.list != "none")
      write_file("rmc.the.1", c.list.empty()      ? " 1  feff0001.dat\n 1  feff0002.dat\n"
                              : c.list == "empty" ? ""
                                                  : c.list);
    if (!c.feff2.empty()) write_file("feff0002.dat", c.feff2);
    if (!c.axs.empty()) write_file("axs.par", c.axs);
    auto run = run_program(PLOVEN_BIN, "");
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.screen.find(c.message), std::string::npos) << c.what << "\n" << run.screen;
    EXPECT_NE(read_file("rmc.log").find(c.message), std::string::npos) << c.what;
    EXPECT_FALSE(fs::exists("rmc.cyc")) << c.what;
    EXPECT_FALSE(fs::exists("rmc.spe.ini.1")) << c.what;
    EXPECT_EQ(read_file("rmc.log").find("NaN"), std::string::npos) << c.what;
  }
}

// The data carry k^kpow chi(k), the kernels sum to k chi(k): the model takes k^(kpow - 1),
// so model and data keep one ratio whatever the k power, k power 0 included. Initial
// spectra of F1 for the powers 0 to 3, each against that of power 1.
// A box of two types whose list gives the absorber's own pairs no path (a compound fitted
// from its other element's shells alone) runs, and says which pair adds nothing; a list
// of every pair runs without a word.
TEST(PlovenExafs, APairOfTheAbsorberWithoutAPathIsWarnedOf) {
  auto par = rmc_test::f1_par();
  par[1] = "1 2 1";
  par[2] = "1 1 0";
  par[15] = "2";
  par[18] = "2.2 2.2 2.2";
  const std::string warning =
      "WARNING: rmc.the.1 gives no FEFF path for the pair of absorber type 1 and type 1, though the box holds such "
      "pairs within the radius, from";
  for (const auto& [list, warned] :
       {std::pair{" 2  feff0000.dat\n", true}, {" 1  feff0000.dat\n 2  feff0000.dat\n", false}}) {
    testing_support::TempDir dir;
    rmc_test::f1_files(par);
    write_file("rmc.ucc.1", "1 0 0 0\n2 0.5 0.5 0\n1 0.5 0 0.5\n2 0 0.5 0.5\n");
    write_file("rmc.the.1", list);
    auto run = run_program(PLOVEN_BIN, "");
    ASSERT_EQ(run.status, 0) << list << run.screen;
    EXPECT_EQ(run.screen.find(warning) != std::string::npos, warned) << list << run.screen;
    EXPECT_EQ(read_file("rmc.log").find(warning) != std::string::npos, warned) << list;
    EXPECT_EQ(run.screen.find("WARNING"), warned ? run.screen.find(warning) : std::string::npos) << run.screen;
  }
}

// A rock-salt box (a = 4.2 A: 6 of type 2 at 2.1 A around each absorber of type 1, 12
// of type 1 at 2.97 A) with a radius of 2.55 A and a path for type 2 alone. A path of
// zero amplitude takes every move, so steps of 0.3 A wash the shell out within five
// cycles: the end says that its coordination fell and that pairs of type 1 came within
// the radius; held in place (steps of 0) it only reports the coordination.
TEST(PlovenExafs, TheEndSaysWhereTheBoxLeftWhatTheDataSee) {
  auto par = rmc_test::f1_par();
  par[1] = "1 2 1";
  par[2] = "1 1 0";
  for (int l : {5, 6, 7}) par[l] = "4.2";
  for (int l : {8, 9, 10}) par[l] = "3";
  par[15] = "2";
  par[17] = "2.55 2.55";
  par[18] = "2.3 1.7 2.3";
  par[21] = "5";
  par[22] = "5";
  const std::string report =
      " coordination within the radius (the EXAFS bins,    1.70000     to    2.55000     A), at the start and at the "
      "end of the run:\n absorber type 1, type 2:    6.00000    ";
  const std::string fell =
      " WARNING: the coordination of absorber type 1 by type 2 within the radius fell from    6.00000";
  const std::string entered =
      " WARNING: at the end rmc.the.1 gives no FEFF path for the pair of absorber type 1 and type 1, though the box "
      "holds such pairs within the radius, from";
  for (const char* step : {"0.3", "0"}) {
    testing_support::TempDir dir;
    par[19] = step;
    rmc_test::f1_files(par);
    write_file("rmc.ucc.1",
               "1 0 0 0\n1 0.5 0.5 0\n1 0.5 0 0.5\n1 0 0.5 0.5\n2 0.5 0 0\n2 0 0.5 0\n2 0 0 0.5\n2 0.5 0.5 0.5\n");
    write_file("rmc.the.1", " 2  feff0000.dat\n");
    auto run = run_program(PLOVEN_BIN, "");
    ASSERT_EQ(run.status, 0) << run.screen;
    const std::string log = read_file("rmc.log");
    const bool moved = std::string(step) != "0";
    for (const std::string& text : {run.screen, log}) {
      EXPECT_NE(text.find(report), std::string::npos) << step << "\n" << text;
      EXPECT_EQ(text.find(fell) != std::string::npos, moved) << step << "\n" << text;
      EXPECT_EQ(text.find(entered) != std::string::npos, moved) << step << "\n" << text;
    }
    // No other warning on the screen: the box held no such pair at the start.
    std::size_t warnings = 0;
    for (std::size_t at = run.screen.find("WARNING"); at != std::string::npos; at = run.screen.find("WARNING", at + 1))
      ++warnings;
    EXPECT_EQ(warnings, moved ? 2u : 0u) << run.screen;
    EXPECT_TRUE(testing_support::in_order(log, {" final R [%]: ", report, " STOP AFTER"}));
    if (!moved) {
      EXPECT_NE(log.find(report + "    6.00000     (0.0 %)\n \n STOP AFTER"), std::string::npos) << log;
    }
  }
}

TEST(PlovenExafs, ModelCarriesTheWeightOfTheDataForEveryKPower) {
  constexpr int kKpow = 23;
  std::vector<std::vector<std::string>> tables[4];
  for (int kpow = 0; kpow <= 3; ++kpow) {
    testing_support::TempDir dir;
    auto par = rmc_test::f1_par();
    par[kKpow] = std::to_string(kpow);
    auto run = exafs_run(par);
    ASSERT_EQ(run.status, 0) << run.screen;
    for (const auto& line : read_lines("rmc.spe.ini.1")) tables[kpow].push_back(rmc_test::tokens(line));
  }
  ASSERT_GT(tables[1].size(), 100u);
  for (int kpow : {0, 2, 3}) {
    ASSERT_EQ(tables[kpow].size(), tables[1].size());
    for (std::size_t i = 0; i < tables[1].size(); ++i) {
      const auto &t = tables[kpow][i], &one = tables[1][i];
      const double k = std::stod(t[0]), data = std::stod(t[1]), model = std::stod(t[3]);
      const double data1 = std::stod(one[1]), model1 = std::stod(one[3]);
      // Both sides from 6-digit fields: their products agree to a few units of 1e-6.
      EXPECT_NEAR(model * data1, model1 * data, 3e-5 * std::fabs(model1 * data) + 1e-12)
          << "k power " << kpow << " k " << k;
      if (k > 0.0) {
        // Each field to 6 digits, and the 4-byte weight and products to a few units of 1e-7.
        EXPECT_NEAR(model, model1 * std::pow(k, kpow - 1),
                    half_digit(t[3]) + std::pow(k, kpow - 1) * half_digit(one[3]) + 1e-6 * std::fabs(model))
            << "k power " << kpow << " k " << k;
      }
    }
  }
}

// The closing section after 4 cycles with output every 3: the files hold the output of
// cycle 4 (written after the last cycle), the report the values they were written with,
// and axs.fit the step multiplier as the fitter left it (adjusted after every trial:
// gnadjst 1).
TEST(PlovenExafs, FinalResultsAreThoseOfTheLastOutput) {
  testing_support::TempDir dir;
  auto par = rmc_test::f1_par();
  par[kNcyc] = "4";
  par[kNout] = "3";
  rmc_test::f1_files(par);
  std::string axs = axs_par(2, "1 4", "0.1");
  axs.replace(axs.find("10  gnadjst"), 2, "1");
  write_file("axs.par", axs);
  testing_support::copy_in("tests/rmc/fixtures/feff0001.dat");
  write_file("rmc.the.1", " 1  feff0001.dat\n");
  auto run = run_program(PLOVEN_BIN, "");
  ASSERT_EQ(run.status, 0) << run.screen;
  EXPECT_TRUE(
      testing_support::in_order(run.screen, {" START RMC CYCLES", "\n \n STOP AFTER            4 RMC CYCLES\n"}));

  auto cyc = read_lines("rmc.cyc");
  ASSERT_EQ(cyc.size(), 4u);  // header, rows 0, 3 and 4
  EXPECT_EQ(rmc_test::tokens(cyc[2]).at(0), "3");
  EXPECT_EQ(rmc_test::tokens(cyc[3]).at(0), "4");
  EXPECT_FLOAT_EQ(logged("final R [%]:"), std::stof(rmc_test::tokens(cyc[3]).at(3)));
  double sum6 = 0.0, sum2 = 0.0;
  for (const auto& line : read_lines("rmc.spe.1")) {
    auto t = rmc_test::tokens(line);
    sum6 += std::fabs(std::stod(t.at(5)));
    sum2 += std::fabs(std::stod(t.at(1)));
  }
  EXPECT_NEAR(logged("final R [%]:"), 100.0 * sum6 / sum2, 1e-4 * logged("final R [%]:"));
  EXPECT_LE(logged("minimum:"), logged("final:   "));
  EXPECT_GE(logged("final chi-squared"), 0.0f);

  // axs.cyc of the last refinement (cycle 4): its last row holds the step of the last
  // visit (0.1 atmov) and the acceptance ratio that then adjusted atmov by 10 %; axs.fit
  // line 6 carries the result, and its row 1 the amplitude that the log reports.
  auto last = rmc_test::tokens(read_lines("axs.cyc").back());
  const double ratio = std::stod(last.at(4)), step = std::stod(last.at(5));
  const double atmov = step / 0.1 * (ratio > 0.5 ? 1.1 : 0.9);
  auto fit = read_lines("axs.fit");
  ASSERT_EQ(fit.size(), 13u);
  EXPECT_EQ(rmc_test::tokens(fit[5]).at(1), "atmov");
  EXPECT_NEAR(std::stod(rmc_test::tokens(fit[5]).at(0)), atmov, 1e-5 * atmov);
  EXPECT_NE(rmc_test::tokens(fit[5]).at(0), "1.00000");
  const std::string log = read_file("rmc.log");
  const auto at = log.find("\n #spec #para parval \n 1   1 ");
  ASSERT_NE(at, std::string::npos);
  // The log's 6 digits of the value that axs.fit holds in full.
  const double logged_amp = std::stod(rmc_test::tokens(log.substr(at + 22, 30)).at(2)),
               fit_amp = std::stod(rmc_test::tokens(fit[7]).at(1));
  EXPECT_NEAR(logged_amp, fit_amp, 5e-6 * std::fabs(fit_amp));
  EXPECT_NE(rmc_test::tokens(fit[7]).at(1), "0.500000");  // refined
}

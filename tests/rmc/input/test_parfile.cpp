#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "rmc/f1.h"
#include "rmc/input/parfile.h"
#include "rmc/rmc_test.h"

namespace {

using rmc_test::Io;
using rmc_test::stop_of;

using rmc_test::f1_par;
using rmc_test::tokens;
using rmc_test::write_par;

// Capacities as the driver derives them for the file now in the directory.
rmc::Capacities caps_of(Io& io) {
  rmc::PreScan ps = rmc::prescan_parameters(io.io);
  rmc::Capacities c;
  c.mphas = ps.mphas;
  c.mtyp = ps.mtyp;
  c.mspec = ps.mspec;
  c.mdiff = ps.mdiff;
  c.mr = ps.mr;
  c.mpair = c.mtyp * (c.mtyp + 1) / 2;
  return c;
}

struct Parsed {
  Io io;
  rmc::Capacities cap;
  rmc::RunParameters rp;
  std::vector<rmc::Spectrum> spectra;
  std::string stop;
};

// Pre-scan and full read of the current rmc.par, as the driver runs them.
void parse(Parsed& p) {
  p.stop = stop_of([&] {
    p.cap = caps_of(p.io);
    p.rp.allocate_file_lists(p.cap.mdiff);
    p.rp.allocate(p.cap);
    p.spectra.resize(static_cast<std::size_t>(std::max(p.cap.mspec, 0)));
    p.rp.scmode = rmc::prescan_parameters(p.io.io).scmode;
    rmc::read_parameters(p.io.io, p.cap, p.rp, p.spectra);
  });
}

// F1 with three scattering sets added behind the spectrum.
std::vector<std::string> with_sets(const std::string& line4, const std::string& lambda, const std::string& line18) {
  auto l = f1_par();
  l[3] = line4;
  l[17] = line18;
  l.push_back(lambda);
  l.push_back("0.01");
  l.push_back("0 1 2 0 s.dat");
  return l;
}

TEST(Inipar, CountsOfF1) {
  testing_support::TempDir dir;
  write_par(f1_par());
  Io io;
  rmc::PreScan ps = rmc::prescan_parameters(io.io);
  EXPECT_EQ(ps.mphas, 1);
  EXPECT_EQ(ps.mspec, 1);
  EXPECT_EQ(ps.mdiff, 0);
  EXPECT_EQ(ps.mtyp, 1);
  EXPECT_EQ(ps.mr, 121);
  EXPECT_EQ(ps.inmode, rmc::InputMode::generate);
  EXPECT_EQ(ps.scmode, rmc::ScatteringMode::debye);
  EXPECT_EQ(io.log.str(), "");
}

TEST(Inipar, BinCountFromTheLargerRadius) {
  testing_support::TempDir dir;
  // Sets of mode d: 20 x (1 / 0.05) + 1 in 4-byte arithmetic.
  write_par(with_sets("1 x d 0", "0.7093", "12.0 20.0"));
  Io io;
  EXPECT_EQ(rmc::prescan_parameters(io.io).mr, 401);
  // Mode d without sets reads two radii in the full read: the storage holds the larger.
  auto l = f1_par();
  l[17] = "6.0 8.0";
  write_par(l);
  EXPECT_EQ(rmc::prescan_parameters(io.io).mr, 161);
  EXPECT_EQ(rmc::bin_count(6.0f, 0.05f), 121);
}

TEST(Inipar, FailuresNameTheLine) {
  testing_support::TempDir dir;
  Io io;
  // A missing rmc.par is named as missing and is never created.
  EXPECT_EQ(stop_of([&] { rmc::prescan_parameters(io.io); }), "inipar: no such file: rmc.par");
  EXPECT_FALSE(std::filesystem::exists("rmc.par"));
  std::filesystem::create_directory("rmc.par");
  EXPECT_EQ(stop_of([&] { rmc::prescan_parameters(io.io); }),
            "inipar: open file error          21 (is a directory) rmc.par");
  std::filesystem::remove("rmc.par");
  struct Case {
    int line;
    std::string text;
    std::string stop;
  } cases[] = {
      {17, "0", "inipar: input error in line:           17 of rmc.par: bin width 0 or below: 0"},
      {17, "-0.05", "inipar: input error in line:           17 of rmc.par: bin width 0 or below: -0.05"},
      {17, "abc", "inipar: input error in line:           17 of rmc.par: not a number: abc"},
      {17, "0,05", "inipar: input error in line:           17 of rmc.par: decimal comma: 0,05"},
      {3, "10 1",
       "inipar: input error in line:            3 of rmc.par: number of spectra above 9 (one digit in the file names): "
       "10"},
      {4, "10 x x x x x x x x x x s",
       "inipar: input error in line:            4 of rmc.par: number of scattering data sets above 9 (one digit in the "
       "file names): 10"},
      {3, "-1", "inipar: input error in line:            3 of rmc.par: number of spectra below 0: -1"},
      {2, "0", "inipar: input error in line:            2 of rmc.par: number of phases below 1: 0"},
      // Counts and radii are bounded before anything is sized by them.
      {2, "6 1 1 1 1 1 1 1 1 1 1 1 1",
       "inipar: input error in line:            2 of rmc.par: number of phases above 5: 6"},
      {2, "1 0 0", "inipar: input error in line:            2 of rmc.par: atom types of phase 1 below 1: 0"},
      {2, "1 1 2",
       "inipar: input error in line:            2 of rmc.par: absorber types of phase 1 above its 1 atom types: 2"},
      {2, "1 1 -1", "inipar: input error in line:            2 of rmc.par: absorber types of phase 1 below 0: -1"},
      {16, "100",
       "inipar: input error in line:           16 of rmc.par: inconsistent ntyp and nscat: line 2's type counts sum to "
       "1: 100"},
      {16, "0",
       "inipar: input error in line:           16 of rmc.par: inconsistent ntyp and nscat: line 2's type counts sum to "
       "1: 0"},
      {18, "-1 -1", "inipar: input error in line:           18 of rmc.par: radius below 0: -1"},
      {18, "6.0 -1e9", "inipar: input error in line:           18 of rmc.par: radius below 0: -1e9"},
      {18, "100001 100001",
       "inipar: input error in line:           18 of rmc.par: radius above 100000 bins (5000 A): 100001"},
      {18, "6.0 3e38", "inipar: input error in line:           18 of rmc.par: radius above 100000 bins (5000 A): 3e38"},
      {18, "6.0 1e-400", "inipar: input error in line:           18 of rmc.par: underflows to 0: 1e-400"},
      {29, "16 1 2 0 'cu.chi", "(no stop)"},  // the pre-scan does not read the spectrum lines
      // A decimal comma among the type counts, and a line short of its items (it took them
      // from the next line and shifted every line after it).
      {2, "1 1,5", "inipar: input error in line:            2 of rmc.par: decimal comma: 1,5"},
      {4, "0", "inipar: input error in line:            4 of rmc.par: only 1 of 2 items"},
      {18, "6.0", "inipar: input error in line:           18 of rmc.par: only 1 of 2 numbers"},
  };
  for (const auto& c : cases) {
    auto l = f1_par();
    l[c.line - 1] = c.text;
    write_par(l);
    EXPECT_EQ(stop_of([&] { rmc::prescan_parameters(io.io); }), c.stop) << c.text;
  }
  // Outside mode d the radius is one number and a word may follow it: it is checked all
  // the same.
  for (const char* line18 : {"-1e9 x", "-1e9 x 1", "1e30 x"}) {
    auto l = f1_par();
    l[3] = "0 s";
    l[17] = line18;
    write_par(l);
    EXPECT_EQ(stop_of([&] { rmc::prescan_parameters(io.io); }),
              std::string("inipar: input error in line:           18 of rmc.par: radius ") +
                  (line18[0] == '-' ? "below 0: -1e9" : "above 100000 bins (5000 A): 1e30"))
        << line18;
  }
  auto l = f1_par();
  l[1] = "1 21 1";
  l[15] = "21";
  write_par(l);
  EXPECT_EQ(stop_of([&] { rmc::prescan_parameters(io.io); }),
            "inipar: input error in line:           16 of rmc.par: number of atom types above 20: 21");
  l = f1_par();
  l.resize(17);
  write_par(l);
  EXPECT_EQ(stop_of([&] { rmc::prescan_parameters(io.io); }),
            "inipar: input error in line:           18 of rmc.par: the file ends before this line");
  write_par({});
  EXPECT_EQ(stop_of([&] { rmc::prescan_parameters(io.io); }),
            "inipar: input error in line:            1 of rmc.par: the file is empty");
}

// Line 18 is read by one rule in the pre-scan and the full read: two radii in mode d
// (with or without sets), one in every other mode, where a second number or a comment
// after it is ignored. So the storage fits the radii the run takes.
TEST(Inpar, LineEighteenIsReadByOneRuleInBothPasses) {
  testing_support::TempDir dir;
  const struct {
    std::string line4, line18;
    float rmax, rmaxd;
    int mr;
  } cases[] = {
      {"0 d", "6.0 8.0", 6.0f, 8.0f, 161},         {"0 s", "6.0 radius", 6.0f, 6.0f, 121},
      {"1 x d 0", "12.0 20.0", 12.0f, 20.0f, 401}, {"1 x s 0", "12.0 20.0", 12.0f, 12.0f, 241},
      {"1 x i 0", "6.0", 6.0f, 6.0f, 121},         {"1 x r 1", "6.0 radius", 6.0f, 6.0f, 121},
      {"1 x r 1", "6.0 6.0", 6.0f, 6.0f, 121},
  };
  for (const auto& c : cases) {
    auto l = c.line4[0] == '0' ? f1_par() : with_sets(c.line4, "0.7093", c.line18);
    l[3] = c.line4;
    l[17] = c.line18;
    write_par(l);
    Parsed p;
    parse(p);
    const std::string what = c.line4 + " / " + c.line18;
    ASSERT_EQ(p.stop, "(no stop)") << what;
    EXPECT_EQ(p.cap.mr, c.mr) << what;
    EXPECT_FLOAT_EQ(p.rp.rmax, c.rmax) << what;
    EXPECT_FLOAT_EQ(p.rp.rmaxd, c.rmaxd) << what;
  }
  // Mode d needs both: a comment in place of the second stops the pre-scan at line 18.
  auto l = with_sets("1 x d 0", "0.7093", "6.0 radius");
  write_par(l);
  Parsed p;
  parse(p);
  EXPECT_EQ(p.stop, "inipar: input error in line:           18 of rmc.par: not a number: radius");
}

TEST(Ininuc, CellCountsAndInidatNames) {
  testing_support::TempDir dir;
  auto l = f1_par();
  l[9] = "5";
  l[28] = "16 1 2 0 " + std::string(40, 'a');
  write_par(l);
  Io io;
  int hn[1], kn[1], ln[1];
  rmc::read_cell_counts(io.io, 1, hn, kn, ln);
  EXPECT_EQ(hn[0], 4);
  EXPECT_EQ(kn[0], 5);
  EXPECT_EQ(ln[0], 4);
  std::vector<rmc::Spectrum> spectra(1);
  rmc::read_data_files(io.io, 0, spectra, nullptr);
  EXPECT_EQ(spectra[0].file.nh, 16);
  EXPECT_EQ(spectra[0].file.name, std::string(31, 'a'));
  EXPECT_EQ(spectra[0].file.named_in, "line 29 of rmc.par");
  // A cut name is told on both channels; where the cut name is a file, the run would read
  // that file in place of the one named: refused. So is a name with a control character.
  const std::string warning =
      " WARNING: rmc.par, line 29: file name cut to 31 characters: " + std::string(40, 'a') + "\n";
  EXPECT_EQ(io.log.str(), warning);
  EXPECT_EQ(io.term.str(), warning);
  testing_support::write_file(std::string(31, 'a'), "another file\n");
  EXPECT_EQ(stop_of([&] { rmc::read_data_files(io.io, 0, spectra, nullptr); }),
            "inidat: input error in line:           29 of rmc.par: file name longer than 31 characters: " +
                std::string(31, 'a') + " would be read in its place");
  const std::string nul(1, '\0');
  for (const std::string& name : {std::string("'a\tb.dat'"), "'a" + nul + "b.dat'", std::string("'a\x7f'")}) {
    l[28] = "16 1 2 0 " + name;
    write_par(l);
    EXPECT_EQ(stop_of([&] { rmc::read_data_files(io.io, 0, spectra, nullptr); }),
              "inidat: input error in line:           29 of rmc.par: control character in file name")
        << name;
  }
  l[28] = "16 1 2 0 " + std::string(40, 'a');
  l[9] = "0";
  write_par(l);
  EXPECT_EQ(stop_of([&] { rmc::read_cell_counts(io.io, 1, hn, kn, ln); }),
            "ininuc: input error in line:           10 of rmc.par: cells of phase 1 below 1: 0");
}

TEST(Inpar, EchoOfF1InOrder) {
  testing_support::TempDir dir;
  write_par(f1_par());
  Parsed p;
  parse(p);
  ASSERT_EQ(p.stop, "(no stop)");
  const std::string log = p.io.log.str();
  EXPECT_TRUE(testing_support::in_order(log, {" fcc Cu",
                                              " STRUCTURAL MODEL",
                                              " number of phases:              ",
                                              "           1",
                                              " input mode:                      g",
                                              " lattice constant in h:         ",
                                              "3.61500",
                                              " number of unit cells in x:     ",
                                              " molar fractions of phases:    ",
                                              " number of atoms types:",
                                              " MONTE CARLO PARAMETERS",
                                              " bin width of pdf:",
                                              "0.500000E-01",
                                              " max. pdf radius (EXAFS, diff.) ",
                                              "6.00000",
                                              "6.00000",
                                              " closest approach:",
                                              "2.20000",
                                              " maximum movement:",
                                              " number of rmc cycles (#oc):",
                                              " #oc after which  output:",
                                              " EXAFS",
                                              " number of spectra:",
                                              " # scatt. & # abs. / phase:",
                                              " correl. absorber to spectrum:",
                                              " power of k-vector used:",
                                              " parameters for spectrum:",
                                              " e0 shift / eV :",
                                              " amplitude reduction factor s02:",
                                              " DW-factor (-#:pdf,+#feff):",
                                              " error mode used:",
                                              " experimental file(s) exafs:    cu.chi",
                                              " SCATTERING / DIFFRACTION",
                                              " number of scattering data sets            0"}))
      << log;
  EXPECT_EQ(p.rp.nphas, 1);
  EXPECT_EQ(p.rp.LSPEC(0), 1);
  EXPECT_EQ(p.spectra[0].file.nh, 16);
  EXPECT_FLOAT_EQ(p.spectra[0].SIG2, 0.005f);
  EXPECT_FLOAT_EQ(p.rp.rmaxd, 6.0f);
  EXPECT_FALSE(p.rp.use_constraints);
  EXPECT_EQ(p.spectra[0].file.name, "cu.chi");
}

// Line 5's first column is the input mode whatever letter it holds: an unnamed letter and
// a blank are kept and echoed as written, not mapped to a named mode.
TEST(Inpar, InputModeKeepsItsLetter) {
  testing_support::TempDir dir;
  const struct {
    std::string line5;
    char letter;
    std::string echo;
  } cases[] = {{"g", 'g', " input mode:                      g"},
               {"p  snapshot", 'p', " input mode:                      p"},
               {"c", 'c', " input mode:                      c"},
               {" g", ' ', " input mode:                       \n"}};
  for (const auto& c : cases) {
    auto l = f1_par();
    l[4] = c.line5;
    write_par(l);
    Parsed p;
    parse(p);
    ASSERT_EQ(p.stop, "(no stop)") << c.line5;
    EXPECT_EQ(rmc::letter(p.rp.inmode), c.letter) << c.line5;
    EXPECT_NE(p.io.log.str().find(c.echo), std::string::npos) << c.line5 << "\n" << p.io.log.str();
  }
}

TEST(Inpar, ErrorsOfTheFile) {
  testing_support::TempDir dir;
  struct Case {
    std::vector<std::string> par;
    std::string stop;
  };
  auto f1 = f1_par();
  auto changed = [&](int line, const std::string& text) {
    auto l = f1;
    l[line - 1] = text;
    return l;
  };
  auto two_phase = [&] {
    auto l = f1;
    l[1] = "2 2 1 2 1";
    l[2] = "1 1 0 1 0";
    for (int i = 5; i <= 14; ++i) l[i] = l[i] + " " + l[i];
    l[14] = "1 1";
    l[15] = "3";
    l[18] = "2.2 2.2 2.2 2.2 2.2 2.2";
    l[19] = "0.1 0.1";
    return l;
  }();
  Case cases[] = {
      {two_phase,
       "inipar: input error in line:           16 of rmc.par: inconsistent ntyp and nscat: line 2's type counts sum to "
       "4: 3"},
      {changed(19, "abc"), "inpar: input error in line:           19 of rmc.par: not a number: abc"},
      // The output interval is 1 or more (0 writes no periodic output): -5 ran as 5.
      {changed(23, "-5"), "inpar: input error in line:           23 of rmc.par: output interval below 0: -5"},
      {changed(22, "-1"), "inpar: input error in line:           22 of rmc.par: RMC cycles below 0: -1"},
      {changed(3, "1 2"),
       "inpar: input error in line:            3 of rmc.par: spectrum of type 1 above the 1 spectra: 2"},
      {changed(2, "1 1 2"),
       "inipar: input error in line:            2 of rmc.par: absorber types of phase 1 above its 1 atom types: 2"},
      {[&] {  // the absorber of a phase of two types must be its first type
         auto l = changed(2, "1 2 1");
         l[2] = "1 0 1";
         l[15] = "2";
         l[18] = "2.2 2.2 2.2";
         return l;
       }(),
       "inpar: input error in line:            3 of rmc.par: type 1 is an absorber (line 2: the first 1 types of phase "
       "1 absorb), with no spectrum: 0"},
      {[&] {  // and the other types none
         auto l = changed(2, "1 2 1");
         l[2] = "1 1 1";
         l[15] = "2";
         l[18] = "2.2 2.2 2.2";
         return l;
       }(),
       "inpar: input error in line:            3 of rmc.par: type 2 is no absorber (line 2: the first 1 types of phase "
       "1 absorb), its spectrum is 0, not: 1"},
      {changed(29, "16 0 2 0 cu.chi"), "inpar: input error in line:           29 of rmc.par: x column below 1: 0"},
      {changed(29, "-1 1 2 0 cu.chi"), "inpar: input error in line:           29 of rmc.par: header lines below 0: -1"},
      {changed(29, "16 1 2000000000 0 cu.chi"),
       "inpar: input error in line:           29 of rmc.par: y column above 999: 2000000000"},
      {changed(29, "16 1 2147483648 0 cu.chi"),
       "inpar: input error in line:           29 of rmc.par: whole number out of range: 2147483648"},
      {with_sets("1 x q 0", "0.7093", "6 6"), "No such scattering / diffraction mode: q (line 4 of rmc.par)"},
      {with_sets("1 e s 0", "0", "6 6"),
       "inpar: input error in line:           30 of rmc.par: acceleration voltage of electron set 1 0 or below: 0"},
      {with_sets("1 x r 4", "0.7093", "6 6"),
       "inpar: input error in line:            4 of rmc.par: coupling level above 3: 4"},
      {with_sets("1 y s 0", "0.7093", "6 6"),
       "inpar: input error in line:            4 of rmc.par: probe of set 1 is none of x, n and e: y"},
      // "3,615" would read as 3 and 615: a comma between digits that joins a line's last
      // item to what follows it; a comma in the comment is none.
      {changed(6, "3,615"), "inpar: input error in line:            6 of rmc.par: decimal comma: 3,615"},
      {changed(6, "3,615  a (A)"), "inpar: input error in line:            6 of rmc.par: decimal comma: 3,615"},
      {changed(20, "0,1"), "inpar: input error in line:           20 of rmc.par: decimal comma: 0,1"},
      {changed(17, "0.05   bin width, as in runs 1,2 of the series"), "(no stop)"},
      {changed(6, "3.615  a, as in 3,615"), "(no stop)"},
      {changed(6, "-3.615"),
       "inpar: input error in line:            6 of rmc.par: cell edge of phase 1 0 or below: -3.615"},
      {changed(12, "180"),
       "inpar: input error in line:           12 of rmc.par: angle alpha of phase 1 180 or above: 180"},
      {changed(15, "-1"), "inpar: input error in line:           15 of rmc.par: molar fraction of phase 1 below 0: -1"},
      {changed(20, "-0.1"),
       "inpar: input error in line:           20 of rmc.par: largest move of phase 1 below 0: -0.1"},
      {changed(8, "0"), "inpar: input error in line:            8 of rmc.par: cell edge of phase 1 0 or below: 0"},
      // The histograms run from the smallest closest approach to the radii of line 18.
      {changed(19, "1e9"),
       "inpar: input error in line:           19 of rmc.par: smallest closest approach above line 18's radius 6: 1e9"},
      {changed(18, "1 1"),
       "inpar: input error in line:           19 of rmc.par: smallest closest approach above line 18's radius 1: 2.2"},
      {changed(18, "6 1"),
       "inpar: input error in line:           19 of rmc.par: smallest closest approach above line 18's radius 1: 2.2"},
      {changed(19, "-2.2"),
       "inpar: input error in line:           19 of rmc.par: closest approach of pPDF 1 below 0: -2.2"},
      // A quote left open runs to the end of the file: the quote and its word are named.
      {changed(29, "16 1 2 0 'cu.chi"),
       "inpar: input error in line:           29 of rmc.par: a quote left open: 'cu.chi"},
      {changed(27, "'0.005"), "inpar: input error in line:           27 of rmc.par: a quote left open: '0.005"},
  };
  for (const auto& c : cases) {
    write_par(c.par);
    Parsed p;
    parse(p);
    EXPECT_EQ(p.stop, c.stop) << c.par[1] << " / " << c.par[3];
  }
  // The echo of an unknown mode stops after the coupling line of the first set.
  write_par(with_sets("1 x q 0", "0.7093", "6 6"));
  Parsed p;
  parse(p);
  const std::string log = p.io.log.str();
  EXPECT_TRUE(testing_support::in_order(
      log, {" scattering probe:", " scattering mode:", "q\n", "  coupling level (XRD & EXAFS):"}));
  EXPECT_EQ(log.find("wavlgth."), std::string::npos);
}

// A line put in is named at its own number, never at a later line it shifts; a file
// saved as UTF-16 is named as such, not as an input error of some line.
TEST(Inpar, ALinePutInIsNamedWhereItStands) {
  testing_support::TempDir dir;
  for (const std::string& extra : {std::string(""), std::string("# cycles")}) {
    for (const int before : {8, 22}) {
      auto l = f1_par();
      l.insert(l.begin() + before - 1, extra);
      write_par(l);
      Parsed p;
      parse(p);
      EXPECT_NE(
          p.stop.find((common::FreeLine() << "input error in line: " << before << " of rmc.par: ").str().substr(1)),
          std::string::npos)
          << before << " '" << extra << "': " << p.stop;
      EXPECT_NE(p.stop.find(extra.empty() ? "a blank line" : "# cycles"), std::string::npos) << p.stop;
    }
  }
  std::string utf16 = "\xff\xfe";
  for (const std::string& l : f1_par())
    for (const char c : l + "\n") utf16 += std::string{c, '\0'};
  testing_support::write_file("rmc.par", utf16);
  Parsed p;
  parse(p);
  EXPECT_EQ(p.stop, "inipar: rmc.par is UTF-16 text: save it as plain text (ASCII or UTF-8)");
}

// A line may carry a comment after its items: it is read as if absent. A comment that
// begins with a number may be a value the run does not read, and is warned of, naming the
// line. Items that a line holds by its layout but that
// this run does not take (a second radius outside mode d, the spectra of line 3 without
// spectra, the mode of line 4 without sets) are no surplus.
TEST(Inpar, NumbersBeyondTheLineAreWarnedOf) {
  struct Case {
    int line;
    std::string text;
    bool warned;
  } cases[] = {
      {2, "1 1 1  one phase", false},
      {2, "1 1 1        1 phase: 1 atom type, 1 absorber type (type 1)", true},
      {6, "3.615 ! a", false},
      {6, "3.615   a (A), as in runs 1,2 of the series", false},
      {17, "0.05   bin width, as in runs 1,2 of the series", false},
      {29, "16 1 2 0 cu.chi copper", false},
      {2, "1 1 1 2", true},
      {6, "3.615 3.615", true},
      {6, "3.615, 4", true},
      {20, "0.1 0.1 0.1", true},
  };
  for (const auto& c : cases) {
    testing_support::TempDir dir;
    auto l = f1_par();
    l[static_cast<std::size_t>(c.line - 1)] = c.text;
    write_par(l);
    Parsed p;
    parse(p);
    ASSERT_EQ(p.stop, "(no stop)") << c.text;
    EXPECT_FLOAT_EQ(p.rp.cells.ALATT(0), 3.615f) << c.text;
    EXPECT_EQ(p.spectra[0].file.name, "cu.chi") << c.text;
    const std::string w =
        (common::FreeLine() << "WARNING: more items than read in line: " << c.line << " of rmc.par").str();
    EXPECT_EQ(p.io.term.str(), c.warned ? w + "\n" : "") << c.text;
    if (c.warned) {
      EXPECT_TRUE(testing_support::in_order(p.io.log.str(), {w, " STRUCTURAL MODEL"})) << c.text;
    }
  }
  // In a directory of its own: the one of the last case has gone.
  testing_support::TempDir dir;
  auto quiet = f1_par();
  quiet[2] = "0 0";
  quiet[3] = "0 s";
  quiet.resize(23);
  write_par(quiet);
  Parsed q;
  parse(q);
  ASSERT_EQ(q.stop, "(no stop)");
  EXPECT_EQ(q.io.term.str(), "");
  quiet[17] = "6 6 6";
  write_par(quiet);
  Parsed r;
  parse(r);
  EXPECT_EQ(r.io.term.str(), " WARNING: more items than read in line:           18 of rmc.par\n");
  // Without spectra or sets, a number after line 3's count (but a 0 per type), after line
  // 4's mode letter or after line 5's letter is no value the run reads.
  auto base = f1_par();
  base[2] = "0";
  base[3] = "0 s";
  base.resize(23);
  const struct {
    int line;
    const char* text;
    bool warned;
  } unread[] = {{3, "0  50 cycles", true}, {3, "0 1", true},          {3, "0   no spectra", false},
                {3, "0 0 cycles", false},  {4, "0 d 7 cycles", true}, {5, "g 50", true}};
  for (const auto& c : unread) {
    auto l = base;
    l[static_cast<std::size_t>(c.line - 1)] = c.text;
    write_par(l);
    Parsed w;
    parse(w);
    ASSERT_EQ(w.stop, "(no stop)") << c.text;
    EXPECT_EQ(
        w.io.term.str(),
        c.warned
            ? (common::FreeLine() << "WARNING: more items than read in line: " << c.line << " of rmc.par").str() + "\n"
            : "")
        << c.text;
  }
  // Mode r reads one radius: a second that differs is not taken.
  write_par(with_sets("1 x r 1", "0.7093", "6 8"));
  Parsed m;
  parse(m);
  ASSERT_EQ(m.stop, "(no stop)");
  EXPECT_NE(m.io.term.str().find("WARNING: line 18 of rmc.par: mode r takes the first radius,"), std::string::npos)
      << m.io.term.str();
}

// The rmc.par of the docs' fcc nickel run, taken from the page's own text: its comments
// raise no warning.
TEST(Inpar, TheDocsNickelRunRaisesNoWarning) {
  std::istringstream readme(testing_support::read_file(testing_support::source_file("docs/exafs-metal.md")));
  std::string par, line;
  bool in = false;
  while (std::getline(readme, line)) {
    if (line == "cat > rmc.par <<'EOF'") {
      in = par.empty();
      continue;
    }
    if (in && line == "EOF") break;
    if (in) par += line + "\n";
  }
  ASSERT_NE(par.find("fcc Ni foil"), std::string::npos) << par;
  testing_support::TempDir dir;
  testing_support::write_file("rmc.par", par);
  Parsed p;
  parse(p);
  ASSERT_EQ(p.stop, "(no stop)");
  EXPECT_FLOAT_EQ(p.rp.cells.ALATT(0), 3.524f);
  EXPECT_FLOAT_EQ(p.rp.deltar, 0.04f);
  EXPECT_EQ(p.spectra[0].file.name, "ni.chi");
  EXPECT_EQ(p.io.term.str(), "");
  EXPECT_EQ(p.io.log.str().find("WARNING"), std::string::npos);
}

// The shipped examples hold no item that their run does not read.
TEST(Inpar, ExamplesHoldNoItemBeyondTheirLines) {
  for (const char* ex : {"", "exafs/", "rietveld/", "xray/"}) {
    testing_support::TempDir dir;
    testing_support::copy_in(std::string("examples/ploven/") + ex + "rmc.par");
    Parsed p;
    parse(p);
    EXPECT_EQ(p.stop, "(no stop)") << ex;
    EXPECT_EQ(p.io.term.str(), "") << ex;
    EXPECT_EQ(p.io.log.str().find("WARNING"), std::string::npos) << ex;
  }
}

TEST(Inpar, ThreeSetsElectronsAndLongNames) {
  testing_support::TempDir dir;
  auto l = with_sets("2 e n i 1", "100000 1.1", "6 6");
  l[3] = "2 e n i 1";
  l.back() = "0 1 2 0 s.dat";
  l.push_back("0 1 2 0 '" + std::string(35, 'b') + "'");
  l[30] = "0.01 -1";
  write_par(l);
  Parsed p;
  parse(p);
  ASSERT_EQ(p.stop, "(no stop)");
  // Relativistic de Broglie wavelength at 100 kV: 0.0370 A (h / sqrt(2 m e V (1 + eV / 2mc^2))).
  EXPECT_NEAR(p.rp.wavelengths(0), 0.03701f, 2e-5f);
  EXPECT_FLOAT_EQ(p.rp.wavelengths(1), 1.1f);
  EXPECT_EQ(p.rp.probes(1), rmc::Probe::neutron);
  EXPECT_EQ(p.rp.scmode, rmc::ScatteringMode::intensity);
  EXPECT_EQ(p.rp.coupling, 1);
  EXPECT_EQ(p.rp.set_files(1), std::string(31, 'b'));
  // Each set's file with the line that names it, for the data readers' messages.
  const rmc::DataFile f = p.rp.set_file(1);
  EXPECT_EQ(f.name, std::string(31, 'b'));
  EXPECT_EQ(f.named_in, "line " + std::to_string(l.size()) + " of rmc.par");
  EXPECT_EQ(p.rp.set_file(0).named_in, "line " + std::to_string(l.size() - 1) + " of rmc.par");
  const std::string log = p.io.log.str();
  EXPECT_TRUE(testing_support::in_order(
      log, {" scattering probe:        e", " electron wavelength (A):", " Scattering intensity: periodic models",
            " wavlgth. (A) / acc. volt. (V):", "0.370"}));
  // The pre-scan, which reads the names first, tells of the cut.
  EXPECT_EQ(log.find("WARNING: file name cut"), std::string::npos);
  EXPECT_FLOAT_EQ(p.rp.rmaxd, p.rp.rmax);  // only mode d keeps a second radius
}

}  // namespace

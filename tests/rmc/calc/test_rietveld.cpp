// rie.par with the starting defaults of the Rietveld tool, read and evaluated for fcc
// copper; the faults of the file and of the model's inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/array.h"
#include "common/text.h"
#include "rmc/calc/rietveld.h"
#include "rmc/calc/rietveld_layout.h"
#include "rmc/calc/rietveld_par.h"
#include "rmc/periodic_cases.h"
#include "support/e2e.h"
#include "support/powder_lines.h"
#include "support/tempdir.h"
#include "tests/rmc/f1.h"
#include "tests/rmc/rmc_test.h"

namespace {

// The starting file of one X-ray set and one phase of the four fcc sites, a = 3.615
// (the tool writes 5.0; a hand edit sets the cell). Cu coefficients as in rmc.aff.
std::string rie_par(int ncycex = 10, int corr_row = 0, int corr_to = 0) {
  std::vector<rmc::ParameterRow> rows;
  auto add = [&](const char* name, float v, float lo, float hi, float step) {
    rmc::ParameterRow r;
    r.index = static_cast<int>(rows.size()) + 1;
    r.value = v, r.pmin = lo, r.pmax = hi, r.pmov = step, r.name = name;
    rows.push_back(r);
  };
  add("intensity_scale", 100, 0.01f, 1000, 0.01f);
  for (const char* n : {"offset", "sample", "transparency", "u_cagliotti", "v_cagliotti", "w_cagliotti"})
    add(n, 0, 0.01f, 1000, 0);
  rows[4].value = 0.01f, rows[6].value = 0.01f;  // some Gaussian width
  add("backgr0", 10, 0.01f, 100, 0.01f);
  for (int j = 1; j <= 11; ++j) add(("backgr" + std::to_string(j)).c_str(), 0, -1, 1, 0.01f);
  add("backgrpos", 30, 5, 180, 0.01f);
  add("phasefraction", 1, 0.01f, 1, 0);
  add("columnlength(A)", 100, 1, 10000, 0);
  add("microstrain", 0.001f, 0.0001f, 0.1f, 0);
  for (const char* n : {"alatt(A)", "blatt(A)", "clatt(A)"}) add(n, 3.615f, 2, 10, 0);
  for (const char* n : {"alpha(deg)", "beta(deg)", "gamma(deg)"}) add(n, 90, 0.01f, 120, 0);
  add("nsit", 4, 0, 0, 0);
  const float site[4][3] = {{0, 0, 0}, {0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}};
  for (int k = 0; k < 4; ++k) {
    const std::string s = std::to_string(k + 1);
    add(("atomtype" + s).c_str(), 1, 0, 0, 0);
    add(("occ" + s).c_str(), 1, 0, 0, 0);
    add(("xuc" + s).c_str(), site[k][0], 0, 1, 0);
    add(("yuc" + s).c_str(), site[k][1], 0, 1, 0);
    add(("zuc" + s).c_str(), site[k][2], 0, 1, 0);
    add(("umsq" + s).c_str(), 0.002f, 0, 0, 0);
  }
  if (corr_row > 0) rows[corr_row - 1].icrr = corr_to, rows[corr_row - 1].acrr = 1, rows[corr_row - 1].pmov = 0.5f;
  std::string s = " 1000 ngmcyc\n 10 100 " + std::to_string(ncycex) +
                  " ncycs, ncyce, ncycex\n 100 gnadjst\n 0.01 gacratio\n 0.01 gadjst\n 10.0 atmov\n # \n";
  for (const auto& r : rows) s += rmc::parameter_line_text(r, false) + "\n";
  return s;
}

const char* kCuAff = "13.338 3.5828 7.1676 0.247 5.6158 11.3966 1.6735 64.8126 1.191\n";

// The copper file and its form factors in the working directory.
void write_copper() {
  testing_support::write_file("rie.par", rie_par());
  testing_support::write_file("rmc.aff.1", kCuAff);
}

struct Rie {
  int mdiff = 1, mtyp = 1, mphas = 1, mucell = 4, mrie = 54;
  common::Array<rmc::Probe> probes{1};
  common::Array<float> wavelengths{1}, ALATT{1}, BLATT{1}, CLATT{1}, ALPHAD{1}, BETAD{1}, GAMMAD{1}, molar_fractions{1};
  common::Array<int> NU{1}, UTYPR{4, 1};
  common::Array<float> OCI{4, 1}, XUI{4, 1}, YUI{4, 1}, ZUI{4, 1};
  rmc::RietveldParameters rie;
  rmc::McFitSettings& set = rie.settings;
  rmc::DiffractionSetup& set1() { return rie.setup.sets.at(0); }
  common::Array<float>& PARAR = rie.table.PARA;
  common::Array<float>& PMOVR = rie.table.PMOV;
  common::Array<std::string>& PNAMR = rie.table.PNAM;
  int &nrie = rie.nrie, &nrievar = rie.nrievar, &nriecor = rie.nriecor;
  rmc::RietveldWork work;
  rmc_test::Io io;
  explicit Rie(float lambda, int mrie_ = 54) : mrie(mrie_) {
    probes(0) = rmc::Probe::xray;
    wavelengths(0) = lambda;
    rie.allocate(mrie);
  }
  void read() {
    rmc::read_rietveld_parameters(io.io, rie, 1, mtyp, 1, probes, wavelengths, 1,
                                  {ALATT, BLATT, CLATT, ALPHAD, BETAD, GAMMAD}, molar_fractions,
                                  {mucell, NU, UTYPR, OCI, XUI, YUI, ZUI});
  }
};

// The rows of two sets and two phases (3 sites, then 1) named in the order of rie.par,
// each count row holding its count: every accessor lands on its row, with the counts
// given or read from the vector.
TEST(RietveldLayout, BlocksOfSetsPhasesAndSitesInFileOrder) {
  std::vector<std::string> name;
  std::vector<float> value;
  auto add = [&](const std::string& n, float v = 0.0f) { name.push_back(n), value.push_back(v); };
  for (int s = 1; s <= 2; ++s) {
    for (const char* n : {"scale", "offset", "sample", "transparency", "u", "v", "w"}) add(n + std::to_string(s));
    for (int j = 0; j < 13; ++j) add("backgr" + std::to_string(j) + "." + std::to_string(s));
  }
  const int sites[] = {3, 1};
  for (int p = 1; p <= 2; ++p) {
    const std::string ph = "." + std::to_string(p);
    for (const char* n : {"fraction", "column", "strain", "a", "b", "c", "alpha", "beta", "gamma"}) add(n + ph);
    add("nsit" + ph, static_cast<float>(sites[p - 1]));
    for (int k = 1; k <= sites[p - 1]; ++k)
      for (const char* n : {"type", "occ", "x", "y", "z", "umsq"}) add(n + std::to_string(k) + ph);
  }
  const rmc::RietveldLayout given(2, sites);
  const rmc::RietveldLayout read =
      rmc::RietveldLayout::of_vector(value.data(), 2, 2, [](float v) { return static_cast<int>(v); });
  for (const rmc::RietveldLayout* l : {&given, &read}) {
    const rmc::RietveldView<const std::string> v(name.data(), *l);
    EXPECT_EQ(v.set(1)[rmc::SetRows::w], "w2");
    EXPECT_EQ(v.set(1)[rmc::SetRows::background + 12], "backgr12.2");
    EXPECT_EQ(v.phase(0)[rmc::PhaseRows::fraction], "fraction.1");
    EXPECT_EQ(v.phase(1)[rmc::PhaseRows::gamma], "gamma.2");
    EXPECT_EQ(v.phase(1)[rmc::PhaseRows::sites], "nsit.2");
    EXPECT_EQ(v.site(0, 2)[rmc::SiteRows::umsq], "umsq3.1");
    EXPECT_EQ(v.site(1, 0)[rmc::SiteRows::x], "x1.2");
    EXPECT_EQ(l->rows(), static_cast<int>(name.size()));
    EXPECT_EQ(l->sites(0), 3);
  }
  // Storage for two phases of at most 3 sites.
  EXPECT_EQ(rmc::RietveldLayout::capacity(2, 2, 3), 2 * 20 + 2 * (10 + 3 * 6));
}

TEST(Rietveld, StartingFileIsReadIntoTheVectorsAndTheCell) {
  testing_support::TempDir dir;
  write_copper();
  Rie r(1.5405929f);
  common::Array<int> nu(1);
  EXPECT_EQ(rmc::rietveld_site_counts(r.io.io, 1, 1, nu), 4);
  r.read();
  EXPECT_EQ(r.nrie, 54);
  EXPECT_EQ(r.nrievar, 14);  // scale, 12 background values, position
  ASSERT_EQ(r.rie.setup.sets.size(), 1u);
  EXPECT_EQ(r.rie.setup.nphases, 1);
  EXPECT_EQ(r.set1().probe_code, 1);  // probe code of "x"
  EXPECT_EQ(r.set1().ntyp, 1);
  EXPECT_FLOAT_EQ(r.set1().ff.A1(0), 13.338f);
  EXPECT_FLOAT_EQ(r.set1().ff.C(0), 1.191f);
  EXPECT_EQ(r.NU(0), 4);
  EXPECT_FLOAT_EQ(r.ALATT(0), 3.615f);
  EXPECT_FLOAT_EQ(r.XUI(1, 0), 0.5f);
  EXPECT_EQ(r.PNAMR(0), "intensity_scale     ");
  EXPECT_EQ(r.set.ncycex, 10);
  EXPECT_NE(r.io.log.str().find("number of parameters:            "), std::string::npos);
}

TEST(Rietveld, FaultsOfTheFileStopTheRun) {
  testing_support::TempDir dir;
  testing_support::write_file("rmc.aff.1", kCuAff);
  {
    // A correlation naming a row the table does not have.
    testing_support::write_file("rie.par", rie_par(10, 2, 99));
    Rie r(1.54f);
    EXPECT_NE(rmc_test::stop_of([&] { r.read(); }).find("INRIET: input error, parameter"), std::string::npos);
  }
  {
    // More rows than the storage: nothing is stored beyond it, and the stop names the total.
    testing_support::write_file("rie.par", rie_par());
    Rie r(1.54f, 50);
    const std::string m = rmc_test::stop_of([&] { r.read(); });
    EXPECT_NE(m.find("too many parameters: "), std::string::npos);
    EXPECT_NE(m.find("54"), std::string::npos);
  }
  {
    // An interval of 0 is every cycle of the window.
    testing_support::write_file("rie.par", rie_par(0));
    Rie r(1.54f);
    r.read();
    EXPECT_EQ(r.set.ncycex, 1);
    EXPECT_NE(r.io.log.str().find("WARNING: ncycex 0 taken as 1"), std::string::npos);
  }
  {
    // A correlated row counts as variable and ends with step 0.
    testing_support::write_file("rie.par", rie_par(10, 3, 2));
    Rie r(1.54f);
    r.read();
    EXPECT_EQ(r.nriecor, 1);
    EXPECT_EQ(r.nrievar, 15);
    EXPECT_EQ(r.PMOVR(2), 0.0f);
  }
  {
    // A site type the run does not have would index the form factors out of bounds.
    std::string text = rie_par();
    const auto at = text.find("atomtype2");
    const auto line = text.rfind('\n', at) + 1;
    rmc::ParameterRow seven;
    seven.value = 7.0f;
    text.replace(line + 8, 13, rmc::parameter_line_text(seven, false).substr(8, 13));
    testing_support::write_file("rie.par", text);
    Rie r(1.54f);
    const std::string stop = rmc_test::stop_of([&] { r.read(); });
    EXPECT_NE(stop.find(": atom type of site 2 of phase 1 above the run's 1 types: "), std::string::npos) << stop;
  }
  std::filesystem::remove("rie.par");
  Rie r(1.54f);
  EXPECT_EQ(rmc_test::stop_of([&] { r.read(); }),
            "INRIET: open file error           2 (no such file) rie.par: HOLMIDRAN writes a starting rie.par as "
            "rie.par.0");
}

// The model of the copper pattern from the file's parameters.
std::vector<float> pattern(Rie& r, float lambda, std::vector<float>& q, std::vector<float>& bg, int& first) {
  r.set1().lambda = lambda;
  const int n = 600;
  q.resize(n);
  bg.resize(n);
  std::vector<float> y(n);
  for (int i = 0; i < n; ++i) q[i] = 2.5f + 3.7f * static_cast<float>(i) / (n - 1);
  r.work.mpts = n;
  rmc::rietveld_model(r.work, r.rie.setup, 1, {r.PARAR.data(), static_cast<std::size_t>(r.nrie)},
                      {n, q.data(), bg.data(), y.data()}, first, r.io.log);
  return y;
}

// Set 2 of two is modelled from its own set-up and its own rows: the same pattern as
// that set alone gives.
TEST(Rietveld, SecondSetTakesItsOwnSetupAndRows) {
  testing_support::TempDir dir;
  write_copper();
  Rie r(1.54f);
  r.read();
  rmc::DiffractionSetup neutron{1.1f, 2, 1, rmc::FormFactorCoefficients(1)};
  neutron.ff.A1(0) = 7.718f;
  rmc::ScatteringSetup alone = r.rie.setup, both = r.rie.setup;
  alone.sets[0] = neutron;
  both.sets.push_back(neutron);
  std::vector<float> own(r.PARAR.data(), r.PARAR.data() + r.nrie);
  own[0] = 50.0f, own[7] = 3.0f;  // its scale and background
  std::vector<float> rows(r.PARAR.data(), r.PARAR.data() + 20);
  rows.insert(rows.end(), own.begin(), own.end());
  const int n = 300;
  std::vector<float> q(n), bg(n), y(n), bg2(n), y2(n);
  for (int i = 0; i < n; ++i) q[i] = 2.5f + 3.7f * static_cast<float>(i) / (n - 1);
  r.work.mpts = n;
  int first = 0;
  rmc::rietveld_model(r.work, alone, 1, own, {n, q.data(), bg.data(), y.data()}, first, r.io.log);
  rmc::rietveld_model(r.work, both, 2, rows, {n, q.data(), bg2.data(), y2.data()}, first, r.io.log);
  EXPECT_EQ(y2, y);
  EXPECT_EQ(bg2, bg);
  rmc::rietveld_model(r.work, both, 1, rows, {n, q.data(), bg2.data(), y2.data()}, first, r.io.log);
  EXPECT_NE(y2, y);
}

float tth_of(float q, float lambda) { return 720.0f * std::asin(q * lambda / (4 * 3.1415927f)) / (2 * 3.1415927f); }

TEST(Rietveld, ModelPeaksAtTheCopperReflectionsAndTheAnodeDoublet) {
  testing_support::TempDir dir;
  write_copper();
  Rie r(1.5405929f);
  r.read();
  std::vector<float> q, bg;
  int first = 1;
  auto y = pattern(r, 1.5405929f, q, bg, first);
  EXPECT_EQ(first, 1);
  int best = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    ASSERT_TRUE(std::isfinite(y[i]));
    if (y[i] > y[best]) best = static_cast<int>(i);
  }
  EXPECT_NEAR(tth_of(q[best], 1.5405929f), 43.32f, 0.1f);
  EXPECT_FLOAT_EQ(bg[0], 10.0f);
  EXPECT_TRUE(std::filesystem::exists("latdis.dat.1.1"));
  // An anode: the two K-alpha lines, the flag cleared after line 2.
  first = 1;
  y = pattern(r, -1.54f, q, bg, first);
  EXPECT_EQ(first, 0);
  const std::string log = r.io.log.str();
  const auto at = log.find("wavelength used for K-alpha-1 and K-alpha-2: ");
  ASSERT_NE(at, std::string::npos);
  const auto t = rmc_test::tokens(log.substr(at + 46, log.find('\n', at) - at - 46));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], "1.54059");
  EXPECT_EQ(t[1], "1.54443");
  for (float v : y) ASSERT_TRUE(std::isfinite(v));
}

TEST(Rietveld, InputsTheModelCannotTakeStopTheRun) {
  testing_support::TempDir dir;
  write_copper();
  Rie r(1.54f);
  r.read();
  std::vector<float> q, bg;
  int first = 0;
  EXPECT_NE(rmc_test::stop_of([&] { pattern(r, -1.5f, q, bg, first); }).find("names no X-ray anode"),
            std::string::npos);
  r.set1().probe_code = 0;  // a probe letter without form factors
  EXPECT_NE(rmc_test::stop_of([&] { pattern(r, 1.54f, q, bg, first); }).find("has no form factors"), std::string::npos);
  r.set1().probe_code = 1;
  // A column of no length would make every width infinite and the mixing NaN.
  r.PARAR(21) = 0.0f;
  first = 1;
  for (float v : pattern(r, 1.54f, q, bg, first)) ASSERT_TRUE(std::isfinite(v));
  EXPECT_NE(r.io.log.str().find("WARNING: DIFFRAC: column length limited to 1 A"), std::string::npos);
  r.PARAR(21) = 100.0f;
  // Trial values the fitter may draw within wide limits: a cell without volume, peaks
  // shifted past 180 or below 0 degrees, negative widths. The model stays a number, so
  // no table or cycle log of the refinement can hold NaN.
  struct Case {
    const char* what;
    int row;
    float value;
  };
  for (const Case& c : {Case{"angles of a flat cell", 26, 120.0f}, Case{"offset past 180 degrees", 1, 150.0f},
                        Case{"offset below 0 degrees", 1, -60.0f}, Case{"negative Caglioti V", 5, -5.0f},
                        Case{"negative microstrain", 22, -0.5f}}) {
    SCOPED_TRACE(c.what);
    std::vector<float> read(r.PARAR.data(), r.PARAR.data() + r.nrie);
    r.PARAR(c.row) = c.value;
    if (c.row == 26) r.PARAR(27) = r.PARAR(28) = c.value;
    first = 0;
    auto y = pattern(r, 1.5405929f, q, bg, first);
    EXPECT_EQ(std::count_if(y.begin(), y.end(), [](float v) { return !std::isfinite(v); }), 0);
    std::copy(read.begin(), read.end(), r.PARAR.data());
  }
  first = 0;
  // 6.2 1/A at 2.29 A has no angle.
  EXPECT_NE(rmc_test::stop_of([&] { pattern(r, 2.29f, q, bg, first); }).find("beyond the 2theta range"),
            std::string::npos);
}

TEST(Rietveld, TableAndItsOpenFailure) {
  testing_support::TempDir dir;
  rmc_test::Io io;
  const float q[2] = {3.0f, 3.5f}, m[2] = {10, 20}, e[2] = {1, 2};
  float y[2] = {11, 19}, b[2] = {1, 1};
  const rmc::FitPoints set{2, q, m, e, b, y};
  float R = -1;
  rmc::write_rietveld_table(io.io, 2, -1.54f, set, R, "rmc.rie.1");
  EXPECT_FLOAT_EQ(R, 100.0f * 2 / 30);
  const auto rows = testing_support::read_lines("rmc.rie.1");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "# qvec, tth, expint, difint, bck, res, err ");
  // An anode's angles are those of the mean line that places the model's grid.
  EXPECT_NEAR(std::stod(rmc_test::tokens(rows[1])[1]), tth_of(3.0f, (2.0 * 1.5405929 + 1.5444274) / 3.0), 1e-4);
  EXPECT_NEAR(std::stod(rmc_test::tokens(rows[2])[1]), tth_of(3.5f, (2.0 * 1.5405929 + 1.5444274) / 3.0), 1e-4);
  // A table that cannot be replaced stops the run naming it.
  std::filesystem::create_directory("rmc.rie.2");
  EXPECT_EQ(rmc_test::stop_of([&] { rmc::write_rietveld_table(io.io, 2, 1.54f, set, R, "rmc.rie.2"); }),
            "outrie: open file error          21 (is a directory) rmc.rie.2");
}

}  // namespace

namespace {

// A negative wavelength names the anode nearest to it within 0.01 A: its K-alpha-1
// line as given, or rounded to three or two decimals.
TEST(Rietveld, AnodesAreNamedByTheirRoundedWavelengths) {
  struct Anode {
    const char* name;
    float ka1, ka2;
  };
  for (const Anode& a :
       {Anode{"Cr", 2.289726f, 2.293651f}, Anode{"Mn", 2.101854f, 2.105822f}, Anode{"Fe", 1.936041f, 1.939973f},
        Anode{"Co", 1.788996f, 1.792835f}, Anode{"Ni", 1.65793f, 1.661756f}, Anode{"Cu", 1.5405929f, 1.5444274f},
        Anode{"Mo", 0.7093f, 0.71359f}, Anode{"Ag", 0.5594075f, 0.563798f}, Anode{"W", 0.20901f, 0.213828f},
        Anode{"Au", 0.180195f, 0.185075f}}) {
    for (int digits : {7, 3, 2}) {
      const double scale = std::pow(10.0, digits);
      const float lambda = -static_cast<float>(std::round(a.ka1 * scale) / scale);
      int n = 0;
      float l1 = 0, l2 = 0;
      EXPECT_TRUE(rmc::source_lines(lambda, n, l1, l2)) << a.name << " " << lambda;
      EXPECT_EQ(n, 2);
      EXPECT_EQ(l1, a.ka1) << a.name << " " << lambda;
      EXPECT_EQ(l2, a.ka2) << a.name << " " << lambda;
      EXPECT_EQ(rmc::wavelength_fault(lambda), "");
    }
  }
  // What the truncation of 100 |lambda| matched still matches (-1.78 is cobalt).
  int n = 0;
  float l1 = 0, l2 = 0;
  EXPECT_TRUE(rmc::source_lines(-1.78f, n, l1, l2));
  EXPECT_EQ(l1, 1.788996f);
  // Far from every line: -1.5 lies 0.04 A from copper, -0.195 between tungsten and gold.
  for (float lambda : {-1.5f, -0.195f, -3.0f, -1.0f}) {
    EXPECT_FALSE(rmc::source_lines(lambda, n, l1, l2)) << lambda;
    EXPECT_EQ(rmc::wavelength_fault(lambda), "names no X-ray anode (no K-alpha-1 line within 0.01 A)");
  }
  EXPECT_TRUE(rmc::source_lines(1.5f, n, l1, l2));  // positive: the one line
  EXPECT_EQ(n, 1);
  EXPECT_EQ(rmc::wavelength_fault(0.0f), "gives no reflection list");
  EXPECT_EQ(rmc::wavelength_fault(std::nanf("")), "gives no reflection list");
}

// Values that the file gives but the model cannot take: each names its row or its phase.
// The copper file with items changed.
struct Change {
  int row, item;  // row 1-based (0: a head line, item its number); item 0 the index
  const char* value;
};
std::string changed(std::initializer_list<Change> changes) {
  std::istringstream in(rie_par());
  std::string text, line;
  for (int k = 1; std::getline(in, line); ++k) {
    for (const Change& c : changes) {
      if (c.row == 0 && k == c.item) line = c.value;
      if (c.row == 0 || k != 7 + c.row) continue;
      auto t = rmc_test::tokens(line);
      t.at(c.item) = c.value;
      line.clear();
      for (const auto& w : t) line += " " + w;
    }
    text += line + "\n";
  }
  return text;
}

TEST(Rietveld, RowsAndCellsThatCannotBeUsedStopTheRun) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  for (const Case& c : {
           Case{"a name in an open quote", changed({{3, 8, "'sample"}}),
                "INRIET: input error in parameter row           3"},
           Case{"a comment in an open quote", changed({{0, 7, " 'open"}}), "INRIET: input error in line           7"},
           Case{"a NaN value", changed({{2, 1, "nan"}}), "INRIET: input error in parameter row           2"},
           Case{"an infinite maximum", changed({{24, 3, "inf"}}), "INRIET: input error in parameter row          24"},
           Case{"an infinite factor", changed({{25, 6, "-inf"}}), "INRIET: input error in parameter row          25"},
           Case{"an infinite step multiplier", changed({{0, 6, " inf atmov"}}),
                "INRIET: input error in line           6"},
           Case{"a NaN adjust factor", changed({{0, 5, " NaN gadjst"}}),
                "INRIET: input error in line           5 of rie.par: not a finite number: NaN"},
           // A head line names the file and the token, whatever is wrong with it.
           Case{"a NaN cycle count", changed({{0, 1, " nan"}}),
                "INRIET: input error in line           1 of rie.par: not a finite number: nan"},
           Case{"a cycle count beyond the range", changed({{0, 1, " 1e999"}}),
                "INRIET: input error in line           1 of rie.par: not a finite number: 1e999"},
           Case{"a garbled cycle count", changed({{0, 1, " 3O0"}}),
                "INRIET: input error in line           1 of rie.par: not a whole number: 3O0"},
           // "1,5 100 1" read as a list shifted the cycle window; a line short of its
           // numbers took them from the next and misread every line after.
           Case{"a decimal comma after a whole number", changed({{0, 2, " 1,5 100 1"}}),
                "INRIET: input error in line           2 of rie.par: decimal comma: 1,5"},
           Case{"a short head line", changed({{0, 2, " 1 100"}}),
                "INRIET: input error in line           2 of rie.par: only 2 of 3 numbers"},
           Case{"a short row", changed({{0, 9, " 2 0 -1 1"}}),
                "INRIET: input error in parameter row           2 (line 9 of rie.par): only 4 of 8 numbers"},
           Case{"a decimal comma in E notation", changed({{2, 1, "1,5E+00"}}),
                "INRIET: input error in parameter row           2 (line 9 of rie.par): decimal comma: 1,5E+00"},
           Case{"site type NaN", changed({{31, 1, "nan"}}), "INRIET: input error in parameter row          31"},
           Case{"site type infinite", changed({{31, 1, "inf"}}), "INRIET: input error in parameter row          31"},
           Case{"site type 1e10", changed({{37, 1, "1e10"}}), "INRIET: input error in parameter row          37"},
           Case{"site type 0.5", changed({{37, 1, "0.5"}}), "INRIET: input error in parameter row          37"},
           Case{"site type -2147483649", changed({{37, 1, "-2147483649"}}),
                "INRIET: input error in parameter row          37"},
           Case{"an angle of 0", changed({{27, 1, "0"}}),
                "INRIET: input error in parameter row          27 (line 34 of rie.par): angle alpha of phase 1 0 or "
                "below: 0"},
           Case{"angles that lay the axes in a plane", changed({{27, 1, "60"}, {28, 1, "60"}, {29, 1, "120"}}),
                "INRIET: input error, cell of phase           1:"},
           Case{"a length of 0", changed({{25, 1, "0"}}), "INRIET: input error in parameter row          25"},
           Case{"a negative length", changed({{24, 1, "-3.6"}}),
                "INRIET: input error in parameter row          24 (line 31 of rie.par): cell edge a of phase 1 0 or "
                "below: -3.6"},
           Case{"a correlated site count", changed({{30, 5, "24"}}), "INRIET: input error, site count of phase"},
       }) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    testing_support::write_file("rie.par", c.text);
    testing_support::write_file("rmc.aff.1", kCuAff);
    Rie r(1.54f);
    const std::string m = rmc_test::stop_of([&] { r.read(); });
    EXPECT_EQ(m.rfind(c.message, 0), 0u) << m;
  }
}

// A free row outside its limits never moves (the fitter evaluates trials only strictly
// between them): it is warned of on the terminal and in the log, naming its row, name,
// line and file. A fixed row, one that follows another and one at a limit are not.
TEST(Rietveld, FreeRowsOutsideTheirLimitsAreWarnedOf) {
  testing_support::TempDir dir;
  testing_support::write_file("rie.par", changed({{24, 1, "10.608"},
                                                  {24, 4, "0.001"},
                                                  {25, 1, "10.608"},
                                                  {25, 5, "24"},
                                                  {25, 6, "1"},
                                                  {8, 1, "0.001"},
                                                  {9, 1, "1"},
                                                  {20, 2, "30"},
                                                  {20, 3, "30"},
                                                  {2, 1, "-5"}}));
  testing_support::write_file("rmc.aff.1", kCuAff);
  Rie r(1.54f);
  r.read();
  const std::string warned[] = {
      " WARNING: parameter row 8 backgr0 (line 15 of rie.par): 0.001 lies outside its limits 0.01 to 100: the "
      "fitter tries only values strictly between them\n",
      " WARNING: parameter row 20 backgrpos (line 27 of rie.par): its limits 30 to 30 leave no room: the fitter never "
      "moves it\n",
      " WARNING: parameter row 24 alatt(A) (line 31 of rie.par): 10.608 lies outside its limits 2 to 10: the fitter "
      "tries only values strictly between them\n"};
  for (const std::string& out : {r.io.term.str(), r.io.log.str()}) {
    std::string seen;
    for (std::size_t at = 0; (at = out.find(" WARNING: parameter row", at)) != std::string::npos; ++at)
      seen += out.substr(at, out.find('\n', at) + 1 - at);
    EXPECT_EQ(seen, warned[0] + warned[1] + warned[2]);
  }
}

}  // namespace

namespace {

// Form factors too large for 4-byte intensities, or growing without bound with q, and a
// wavelength of 0 give no pattern: the run stops rather than write infinities.
TEST(Rietveld, ModelWithoutAFiniteValueStops) {
  testing_support::TempDir dir;
  write_copper();
  Rie r(1.54f);
  r.read();
  std::vector<float> q, bg;
  int first = 0;
  r.set1().ff.A1(0) = 1e38f;
  EXPECT_EQ(rmc_test::stop_of([&] { pattern(r, 1.54f, q, bg, first); }).rfind("SDIFF: intensity of reflection", 0), 0u);
  r.set1().ff.A1(0) = 3e18f;  // intensities near 1e38, beyond it with the Lorentz-polarisation factor
  EXPECT_EQ(rmc_test::stop_of([&] {
              pattern(r, 1.54f, q, bg, first);
            }).rfind("DIFFRAC: model of diffraction data set            1 has no finite value at point", 0),
            0u);
  r.set1().ff.A1(0) = 13.338f;
  r.set1().ff.B1(0) = -1000.0f;
  EXPECT_NE(rmc_test::stop_of([&] { pattern(r, 1.54f, q, bg, first); }).find("SDIFF: form factor of atom type"),
            std::string::npos);
  r.set1().ff.B1(0) = 3.5828f;
  EXPECT_EQ(rmc_test::stop_of([&] { pattern(r, 0.0f, q, bg, first); }),
            "DIFFRAC: wavelength     0.00000     of diffraction data set            1 gives no reflection list");
  for (float v : pattern(r, 1.54f, q, bg, first)) ASSERT_TRUE(std::isfinite(v));
}

// The chi-square of a pattern of sharp lines (0.02 degrees wide, 1e5 counts at the
// strongest) against the cell stepped by 2e-7 A: a smooth curve, where positions and
// their distances from the grid's angles taken in 4-byte reals moved in steps of their
// rounding and gave jumps of the order of 1. The cell row is a 4-byte real as rie.par
// holds it (2.4e-7 A apart at 3.615 A): the curve is taken at the a the model holds,
// and a parabola fitted to it.
TEST(Rietveld, ChiSquareIsSmoothInTheCellOfSharpLines) {
  testing_support::TempDir dir;
  write_copper();
  Rie r(-1.54f);
  r.read();
  float* p = r.PARAR.data();
  p[4] = 0.0f, p[6] = 0.0003f, p[21] = 20000.0f, p[22] = 1e-6f;  // U, W, column, microstrain
  const int n = 4001;
  const double pi = M_PI, lm = (2.0 * 1.5405929 + 1.5444274) / 3.0;
  std::vector<float> q(n), bg(n), y(n), data(n), err(n);
  for (int i = 0; i < n; ++i) q[i] = static_cast<float>(4.0 * pi * std::sin((40.0 + 0.02 * i) * pi / 360.0) / lm);
  r.work.mpts = n;
  auto model = [&](double a) {
    for (int j = 23; j <= 25; ++j) p[j] = static_cast<float>(a);
    int first = 0;
    rmc::rietveld_model(r.work, r.rie.setup, 1, {p, static_cast<std::size_t>(r.nrie)},
                        {n, q.data(), bg.data(), y.data()}, first, r.io.log);
  };
  const double a0 = 3.615;
  model(a0 + 1e-6);
  p[0] *= 1e5f / *std::max_element(y.begin(), y.end());
  model(a0 + 1e-6);
  std::mt19937 random(56);
  for (int i = 0; i < n; ++i) {
    std::normal_distribution<double> noise(y[i], std::sqrt(y[i]));
    data[i] = static_cast<float>(noise(random));
    err[i] = std::sqrt(std::max(data[i], 1.0f));
  }
  std::vector<double> held, chi;
  for (int k = -25; k <= 25; ++k) {
    const double a = a0 + 2e-7 * k;
    model(a);
    double c = 0.0;
    for (int i = 0; i < n; ++i) c += std::pow((static_cast<double>(data[i]) - y[i]) / err[i], 2);
    held.push_back(static_cast<float>(a));
    chi.push_back(c);
  }
  // Least squares of c0 + c1 x + c2 x^2 in x = (a - a0) / 1e-6.
  double m[3][4] = {};
  for (std::size_t k = 0; k < chi.size(); ++k) {
    const double x = (held[k] - a0) / 1e-6, pw[3] = {1.0, x, x * x};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] += pw[i] * pw[j];
      m[i][3] += pw[i] * chi[k];
    }
  }
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 3; ++i)
      if (i != c) {
        const double f = m[i][c] / m[c][c];
        for (int j = 0; j < 4; ++j) m[i][j] -= f * m[c][j];
      }
  double worst = 0.0;
  for (std::size_t k = 0; k < chi.size(); ++k) {
    const double x = (held[k] - a0) / 1e-6;
    const double fit = m[0][3] / m[0][0] + m[1][3] / m[1][1] * x + m[2][3] / m[2][2] * x * x;
    worst = std::max(worst, std::fabs(chi[k] - fit));
  }
  EXPECT_LT(worst, 0.1);
  // The scan climbs the minimum's walls, far above what is asked of its smoothness.
  EXPECT_GT(*std::max_element(chi.begin(), chi.end()) - *std::min_element(chi.begin(), chi.end()), 10.0);
  EXPECT_GT(m[2][3] / m[2][2], 0.0);
}

// A site outside the cell, where a fitter's step or a hand edit may leave it, is taken
// back into [0, 1) by the periodic rule: the model is the one of the site written at its
// wrap, and its lines are the structure factor's of the wrapped places.
TEST(Rietveld, SitesOutsideTheCellGiveTheStructureFactorOfTheirWrap) {
  testing_support::TempDir dir;
  write_copper();
  const float lambda = 1.5405929f;
  Rie r(lambda);
  r.read();
  auto row = [&](const char* name) {
    for (int i = 0; i < r.nrie; ++i)
      if (common::trim(r.PNAMR(static_cast<std::size_t>(i))) == name) return static_cast<std::size_t>(i);
    ADD_FAILURE() << "no row " << name;
    return std::size_t{0};
  };
  const std::size_t rows[3] = {row("xuc2"), row("yuc3"), row("zuc4")};
  struct Model {
    std::vector<float> y;
    rmc::Reflections refl;
    int lines = 0;
  };
  auto model = [&](float v) {
    for (std::size_t k : rows) r.PARAR(k) = v;
    r.io.log.str("");
    std::vector<float> q, bg;
    int first = 1;
    Model m;
    m.y = pattern(r, lambda, q, bg, first);
    m.refl = r.work.refl;
    const std::string log = r.io.log.str();
    const std::string key = "SDIFF: number of reflections:";
    const std::size_t at = log.rfind(key);
    if (at != std::string::npos) m.lines = std::stoi(log.substr(at + key.size()));
    return m;
  };
  // The window of the model's reflections, as it takes it from the first and last q.
  const float pi = 3.1415927f;
  const double lower = 720.0f * std::asin(lambda * 2.5f / (4.0f * pi)) / (2.0f * pi) - 2.0f;
  const double upper = 720.0f * std::asin(lambda * 6.2f / (4.0f * pi)) / (2.0f * pi) + 2.0f;
  const std::vector<testing_support::CromerMann> cu = {
      {{13.338, 7.1676, 5.6158, 1.6735}, {3.5828, 0.247, 11.3966, 64.8126}, 1.191}};
  for (const float v : {-1e-8f, 1.0f, 2.3f, -1.2f}) {
    const float w = rmc_test::cell_of(v);
    SCOPED_TRACE(testing::Message() << v << " wraps to " << w);
    const Model outside = model(v), inside = model(w);
    EXPECT_EQ(outside.y, inside.y);
    EXPECT_EQ(outside.refl.intensity, inside.refl.intensity);
    const std::vector<testing_support::PowderLine> want = testing_support::powder_lines(
        cu, {{1, 1, 0, 0, 0, 0.002}, {1, 1, w, 0.5, 0, 0.002}, {1, 1, 0.5, w, 0.5, 0.002}, {1, 1, 0, 0.5, w, 0.002}},
        {3.615, 3.615, 3.615, 90, 90, 90}, lambda, lower, upper);
    ASSERT_EQ(outside.lines, static_cast<int>(want.size()));
    double top = 0.0;
    for (const auto& l : want) top = std::max(top, l.intensity);
    for (int i = 0; i < outside.lines; ++i) {
      EXPECT_NEAR(outside.refl.tth[i], want[i].at, 1e-3) << i;
      EXPECT_NEAR(outside.refl.intensity[i], want[i].intensity, 1e-5 * top) << "line at " << want[i].at;
    }
  }
}

}  // namespace

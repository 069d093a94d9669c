// PLOVEN runs of two phases through their RMC cycles, run as a program in a fresh
// directory: EXAFS, the scattering modes s, i and d, and the Rietveld mode at every
// coupling level. After the cycles the pair-distribution table must be the histogram of
// the boxes written with it, which is built here from the written coordinates (minimum
// image in box units, the bins and the normalisation of the pair distributions); the
// per-phase outputs and fractions are checked against values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rmc/f1.h"
#include "rmc/ploven_output.h"
#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;
using testing_support::in_order;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::run_program;
using testing_support::write_file;
using rmc_test::expect_closing;
using rmc_test::table;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeltar = 0.05;

struct Site {
  int type;
  double x, y, z;
};

// One phase of a run: its cell, the cells of its box along each axis, its unit cell, its
// atom types (first .. first + ntypes - 1), absorber types and run parameters. close holds
// the closest approach of its pairs in the order (t1,t1), (t1,t2), .., (tn,tn).
struct Phase {
  double a, b, c, alpha, beta, gamma;
  int cells;
  std::vector<Site> sites;
  int first, ntypes, nabs;
  double xfrac, drmax;
  std::vector<double> close;
  int natom() const { return cells * cells * cells * static_cast<int>(sites.size()); }
};

// fcc copper of 2 x 2 x 2 cells (32 atoms of type 1) and a monoclinic phase of two sites in
// 3 x 3 x 3 cells (54 atoms, types 2 and 3). No pair of either perfect box lies on a bin
// edge, and none of the skewed box lies half a box apart along an axis, where the image
// taken would hang on the rounding of the coordinates written.
Phase copper() {
  return {3.615, 3.615, 3.615, 90, 90, 90, 2, {{1, 0, 0, 0}, {1, 0.5, 0.5, 0}, {1, 0.5, 0, 0.5}, {1, 0, 0.5, 0.5}},
          1,     1,     1,     3,  0.1, {2.2}};
}
Phase monoclinic() {
  return {3.02, 3.23, 3.14, 90, 100, 90, 3, {{2, 0, 0, 0}, {3, 0.45, 0.4, 0.42}}, 2, 2, 1, 7, 0.15, {2.3, 2.0, 2.3}};
}

// The box of a phase: edge vectors A along x, B in the xy plane, C, in Angstrom.
struct Box {
  double e[3][3];    // e[i] = edge vector i
  double inv[3][3];  // inverse of the matrix whose columns are the edges
  double g[3][3];    // metric: e[i] . e[j]
  double volume;
  explicit Box(const Phase& ph) {
    const double d = kPi / 180.0, n = ph.cells;
    const double ca = std::cos(ph.alpha * d), cb = std::cos(ph.beta * d), cg = std::cos(ph.gamma * d),
                 sg = std::sin(ph.gamma * d);
    const double cy = (ca - cb * cg) / sg, cz = std::sqrt(1.0 - cb * cb - cy * cy);
    const double rows[3][3] = {{ph.a * n, 0, 0}, {ph.b * n * cg, ph.b * n * sg, 0}, {ph.c * n * cb, ph.c * n * cy, ph.c * n * cz}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) e[i][j] = rows[i][j];
    // m(r, c) = e[c][r]
    auto m = [this](int r, int c) { return e[c][r]; };
    volume = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
             m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        inv[r][c] = (m(r1, c1) * m(r2, c2) - m(r1, c2) * m(r2, c1)) / volume;
      }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) g[i][j] = e[i][0] * e[j][0] + e[i][1] * e[j][1] + e[i][2] * e[j][2];
  }
  std::array<double, 3> fractional(const std::array<double, 3>& r) const {
    std::array<double, 3> f{};
    for (int i = 0; i < 3; ++i) f[i] = inv[i][0] * r[0] + inv[i][1] * r[1] + inv[i][2] * r[2];
    return f;
  }
  // Each box-unit component reduced by its nearest integer (halves away from zero). A
  // component this near to half the box may have been reduced the other way from the
  // coordinates the program held: the distances of both images, else one.
  std::vector<double> distances(const std::array<double, 3>& f1, const std::array<double, 3>& f2) const {
    std::vector<std::array<double, 3>> images(1);
    for (int i = 0; i < 3; ++i) {
      double d = f1[i] - f2[i];
      d -= d >= 0.0 ? std::trunc(d + 0.5) : std::trunc(d - 0.5);
      const std::size_t n = images.size();
      for (std::size_t k = 0; k < n; ++k) images[k][i] = d;
      if (std::fabs(std::fabs(d) - 0.5) < 1e-5)
        for (std::size_t k = 0; k < n; ++k) {
          images.push_back(images[k]);
          images.back()[i] = -d;
        }
    }
    std::vector<double> r;
    for (const auto& d : images) {
      double s = 0.0;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s += g[i][j] * d[i] * d[j];
      r.push_back(std::sqrt(s));
    }
    return r;
  }
};

struct Atom {
  int type;
  std::array<double, 3> f;  // box units
};

// The atoms of a written configuration (Cartesian Angstrom) in box units.
std::vector<Atom> read_box(const std::string& name, const Box& box) {
  std::vector<Atom> atoms;
  for (const auto& line : read_lines(name)) {
    auto t = rmc_test::tokens(line);
    if (t.size() < 5) continue;
    atoms.push_back({std::stoi(t[1]), box.fractional({std::stod(t[2]), std::stod(t[3]), std::stod(t[4])})});
  }
  return atoms;
}

// The histogram origin (the smallest closest approach) and the bin count up to rmax, in
// 4-byte reals as the pair distributions count them.
float origin(const std::vector<Phase>& phases) {
  float r0 = 1e35f;
  for (const auto& p : phases)
    for (double c : p.close) r0 = std::min(r0, static_cast<float>(c));
  return r0;
}
int bins(float r0, float rmax) { return static_cast<int>((rmax - r0) * (1.0f / static_cast<float>(kDeltar))) + 1; }

// One pair distribution of the table: its phase and two types.
struct Pair {
  int phase, lo, hi;
};

// The pair distributions in the table's order: phase by phase, (i, j) with j >= i, only
// those whose lower type is an absorber unless all are listed.
std::vector<Pair> listed_pairs(const std::vector<Phase>& phases, bool all) {
  std::vector<Pair> l;
  for (std::size_t p = 0; p < phases.size(); ++p) {
    const Phase& ph = phases[p];
    for (int i = ph.first; i < ph.first + ph.ntypes; ++i)
      for (int j = i; j < ph.first + ph.ntypes; ++j)
        if (all || i < ph.first + ph.nabs) l.push_back({static_cast<int>(p), i, j});
  }
  return l;
}

// What the boxes hold for the table: per pair distribution and bin the counted pairs (like
// pairs twice), lo without and hi with the pairs that lie so near a bin edge that the
// rounding of the written coordinates may put them into the neighbouring bin; and per
// phase the atom density and the concentration of every type.
struct Histogram {
  std::vector<std::vector<double>> lo, hi;
  std::vector<double> rho;
  std::vector<std::vector<double>> conc;  // [phase][type - first]
  double counted = 0.0;
};

Histogram histogram(const std::vector<Phase>& phases, const std::vector<Pair>& pairs,
                    const std::vector<std::string>& boxes, float r0, int nr) {
  Histogram h;
  h.lo.assign(pairs.size(), std::vector<double>(static_cast<std::size_t>(nr), 0.0));
  h.hi = h.lo;
  const double edge = 1e-4 / kDeltar;  // bins
  for (std::size_t p = 0; p < phases.size(); ++p) {
    const Phase& ph = phases[p];
    const Box box(ph);
    const std::vector<Atom> atoms = read_box(boxes[p], box);
    h.rho.push_back(static_cast<double>(atoms.size()) / box.volume);
    std::vector<double> c(static_cast<std::size_t>(ph.ntypes), 0.0);
    for (const auto& a : atoms) c.at(static_cast<std::size_t>(a.type - ph.first)) += 1.0 / atoms.size();
    h.conc.push_back(c);
    for (std::size_t i = 0; i < atoms.size(); ++i)
      for (std::size_t j = i + 1; j < atoms.size(); ++j) {
        const int ta = std::min(atoms[i].type, atoms[j].type), tb = std::max(atoms[i].type, atoms[j].type);
        std::size_t m = 0;
        while (m < pairs.size() && !(pairs[m].phase == static_cast<int>(p) && pairs[m].lo == ta && pairs[m].hi == tb)) ++m;
        if (m == pairs.size()) continue;
        const double w = ta == tb ? 2.0 : 1.0;
        // bin k = trunc(q) + 1 covers q in [k - 1, k); a q in (-1, 0) truncates to bin 1
        auto bin_of = [](double v) { return static_cast<int>(std::trunc(v)) + 1; };
        int first = 1 << 30, last = -(1 << 30);
        for (double r : box.distances(atoms[i].f, atoms[j].f)) {
          const double q = (r - r0) / kDeltar;
          const int below = q - edge > -1.0 ? bin_of(q - edge) : 0, above = q + edge > -1.0 ? bin_of(q + edge) : 0;
          first = std::min(first, below);
          last = std::max(last, above);
        }
        const bool sure = first == last;
        for (int b = std::max(first, 1); b <= std::min(last, nr); ++b) h.hi[m][b - 1] += w;
        if (sure && first >= 1 && first <= nr) {
          h.lo[m][first - 1] += w;
          h.counted += w;
        }
      }
  }
  return h;
}

// A pdf table against the histogram of the written boxes: every bin's g times its
// normalisation volume is its count of pairs, the running coordination numbers follow
// from the g of the table with the density of the higher type.
void expect_table_of_boxes(const std::vector<Phase>& phases, bool all_pairs, float rmax, const std::string& pdf,
                           const std::vector<std::string>& boxes, double fewest = 100.0) {
  SCOPED_TRACE(pdf);
  const float r0 = origin(phases);
  const int nr = bins(r0, rmax);
  const auto pairs = listed_pairs(phases, all_pairs);
  const Histogram h = histogram(phases, pairs, boxes, r0, nr);
  EXPECT_GT(h.counted, fewest) << "pairs counted";
  const auto rows = table(pdf);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(nr));
  for (const auto& row : rows) ASSERT_EQ(row.size(), 1 + 2 * pairs.size());
  for (std::size_t m = 0; m < pairs.size(); ++m) {
    const Pair& pr = pairs[m];
    const Phase& ph = phases[pr.phase];
    const double rho = h.rho[pr.phase], n = rho * Box(ph).volume;
    const double ca = h.conc[pr.phase][pr.lo - ph.first], cb = h.conc[pr.phase][pr.hi - ph.first];
    double cn = 0.0;
    for (int k = 1; k <= nr; ++k) {
      const auto& row = rows[k - 1];
      const double r1 = r0 + (k - 1) * kDeltar, r2 = r1 + kDeltar;
      EXPECT_NEAR(row[0], r0 + (k - 0.5) * kDeltar, 1e-5);
      const double v = (r2 * r2 * r2 - r1 * r1 * r1) * 4.0 * kPi * rho * n / 3.0 * ca * cb;
      const double g = row[1 + 2 * m], count = g * v;
      EXPECT_GE(count, h.lo[m][k - 1] - 0.01) << "pPDF " << m + 1 << " (" << pr.lo << "," << pr.hi << ") r " << row[0];
      EXPECT_LE(count, h.hi[m][k - 1] + 0.01) << "pPDF " << m + 1 << " (" << pr.lo << "," << pr.hi << ") r " << row[0];
      if (k >= 2 && k <= nr - 1)
        cn += 4.0 * kPi * kDeltar / 6.0 * cb * rho * row[0] * row[0] *
              (rows[k - 2][1 + 2 * m] + 4.0 * g + rows[k][1 + 2 * m]);
      const double want = k == 1 ? 0.0 : cn;
      EXPECT_NEAR(row[2 + 2 * m], want, 1e-4 * want + 2e-5) << "CN of pPDF " << m + 1 << " r " << row[0];
    }
  }
}

// Types of the rows of a configuration in the phase's range, and its row count.
void expect_phase_box(const std::string& name, const Phase& ph) {
  auto lines = read_lines(name);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(ph.natom())) << name;
  for (const auto& l : lines) {
    ASSERT_EQ(l.size(), 79u) << name;
    const int t = std::stoi(rmc_test::tokens(l).at(1));
    EXPECT_TRUE(t >= ph.first && t < ph.first + ph.ntypes) << name << ": " << l;
  }
}

std::string joined(const std::vector<double>& v) {
  std::ostringstream o;
  o.precision(9);
  for (std::size_t i = 0; i < v.size(); ++i) o << (i ? " " : "") << v[i];
  return o.str();
}

struct RunSpec {
  std::vector<Phase> phases;
  char mode = 'x';  // x: EXAFS only (or no data at all), s, i, d, r: one X-ray set
  bool spectrum = false;
  int coupling = 0, ncyc = 2, nout = 2;
  char inmode = 'g';
  std::string lambda = "0.7093", set_line = "0 1 2 0 two.sq";
};

// rmc.par of the run.
std::vector<std::string> par_lines(const RunSpec& s) {
  const auto& ph = s.phases;
  auto each = [&](auto f) {
    std::vector<double> v;
    for (const auto& p : ph) v.push_back(f(p));
    return joined(v);
  };
  int ntyp = 0;
  std::string scat = std::to_string(ph.size()), lspec = s.spectrum ? "1" : "0";
  std::vector<double> close;
  for (const auto& p : ph) {
    ntyp += p.ntypes;
    scat += " " + std::to_string(p.ntypes) + " " + std::to_string(p.nabs);
    for (int t = 0; t < p.ntypes; ++t) lspec += s.spectrum ? (t < p.nabs ? " 1" : " 0") : "";
    close.insert(close.end(), p.close.begin(), p.close.end());
  }
  const bool set = s.mode != 'x';
  std::vector<std::string> l = {"two phases", scat, lspec,
                                set ? std::string("1 x ") + s.mode + " " + std::to_string(s.coupling) : "0 d",
                                std::string(1, s.inmode)};
  l.push_back(each([](const Phase& p) { return p.a; }));
  l.push_back(each([](const Phase& p) { return p.b; }));
  l.push_back(each([](const Phase& p) { return p.c; }));
  for (int k = 0; k < 3; ++k) l.push_back(each([](const Phase& p) { return static_cast<double>(p.cells); }));
  l.push_back(each([](const Phase& p) { return p.alpha; }));
  l.push_back(each([](const Phase& p) { return p.beta; }));
  l.push_back(each([](const Phase& p) { return p.gamma; }));
  l.push_back(each([](const Phase& p) { return p.xfrac; }));
  l.push_back(std::to_string(ntyp));
  l.push_back("0.05");
  l.push_back("5.0 5.0");
  l.push_back(joined(close));
  l.push_back(each([](const Phase& p) { return p.drmax; }));
  l.push_back("F");
  l.push_back(std::to_string(s.ncyc));
  l.push_back(std::to_string(s.nout));
  if (s.spectrum)
    for (const char* v : {"2", "0", "0.9", "0.005", "0.01", "16 1 2 0 cu.chi"}) l.push_back(v);
  if (set) {
    l.push_back(s.lambda);
    l.push_back(s.mode == 'r' ? "-1" : "0.01");
    l.push_back(s.set_line);
  }
  return l;
}

// The unit cells "rmc.ucc." + phase digit.
void write_cells(const std::vector<Phase>& phases) {
  for (std::size_t p = 0; p < phases.size(); ++p) {
    std::string s;
    for (const auto& site : phases[p].sites)
      s += std::to_string(site.type) + " " + joined({site.x, site.y, site.z}) + "\n";
    write_file("rmc.ucc." + std::to_string(p + 1), s);
  }
}

testing_support::ProgramRun ploven() { return run_program(PLOVEN_BIN, ""); }

// The last value of the last log line whose tokens start with the given ones.
double logged(const std::vector<std::string>& start) {
  double v = NAN;
  for (const auto& line : read_lines("rmc.log")) {
    auto t = rmc_test::tokens(line);
    if (t.size() > start.size() && std::equal(start.begin(), start.end(), t.begin())) v = std::stod(t.back());
  }
  return v;
}

// Molar and volume fractions, densities, box volumes, maximum moves and type
// concentrations of the phases in the log, worked out from their cells; x holds the molar
// fractions before normalisation.
void expect_phase_log(const std::vector<Phase>& phases, const std::vector<double>& x) {
  double sx = 0.0, sv = 0.0;
  for (std::size_t p = 0; p < phases.size(); ++p) {
    sx += x[p];
    sv += x[p] / (phases[p].natom() / Box(phases[p]).volume);
  }
  for (std::size_t p = 0; p < phases.size(); ++p) {
    const Phase& ph = phases[p];
    const Box box(ph);
    const std::string n = std::to_string(p + 1);
    const double rho = ph.natom() / box.volume;
    auto near = [](double have, double want, const std::string& what) {
      EXPECT_NEAR(have, want, 5e-6 * std::fabs(want)) << what;  // 6 digits
    };
    near(logged({"molar", "fraction", "of", "phase", n, ":"}), x[p] / sx, "molar fraction " + n);
    near(logged({"volume", "fraction", "of", "phase", n, ":"}), x[p] / rho / sv, "volume fraction " + n);
    near(logged({"atom", "density", "in", "phase", n, ":"}), rho, "density " + n);
    near(logged({"volume", "of", "simulation", "box", "of", "(phase", n + ")", ":"}), box.volume, "volume " + n);
    near(logged({"initial", "unit", "cell", "volume", "for", "phase", n, ":"}),
         box.volume / (ph.cells * ph.cells * ph.cells), "cell volume " + n);
    // the largest move along each box axis: the vector (d, d, d) in box units
    const std::array<double, 3> dmax = box.fractional({ph.drmax, ph.drmax, ph.drmax});
    const char* axis[3] = {"x(can.)", "y(can.)", "z(can.)"};
    for (int k = 0; k < 3; ++k)
      near(logged({"max.", "move", axis[k], "(phase", n + ")", ":"}), dmax[k], std::string("move ") + axis[k] + " " + n);
    for (int t = ph.first; t < ph.first + ph.ntypes; ++t) {
      int count = 0;
      for (const auto& s : ph.sites) count += s.type == t;
      near(logged({"fraction", "of", "atom", "type", std::to_string(t), "in", "phase", n, "="}),
           static_cast<double>(count) / ph.sites.size(), "concentration of type " + std::to_string(t));
    }
  }
}

// ---------------------------------------------------------------------------------------

// The smallest run that reaches the cycles with two phases: one type and one site each.
TEST(PlovenMultiphase, TwoPhasesOfOneSiteRunTheirCycles) {
  testing_support::TempDir dir;
  RunSpec s;
  s.phases = {{3.03, 3.03, 3.03, 90, 90, 90, 2, {{1, 0, 0, 0}}, 1, 1, 1, 1, 0.1, {1.0}},
              {4.07, 4.07, 4.07, 90, 90, 90, 2, {{2, 0, 0, 0}}, 2, 1, 1, 1, 0.1, {1.0}}};
  s.nout = 1;
  write_cells(s.phases);
  rmc_test::write_par(par_lines(s));
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  expect_closing(run, 2);
  EXPECT_EQ(run.screen.find("ERROR"), std::string::npos) << run.screen;
  expect_phase_box("rmc.coo.1", s.phases[0]);
  expect_phase_box("rmc.coo.2", s.phases[1]);
  EXPECT_EQ(read_lines("rmc.cyc").size(), 4u);
  expect_table_of_boxes(s.phases, false, 5.0f, "rmc.pdf", {"rmc.coo.1", "rmc.coo.2"}, 50.0);
}


// The spectrum of F1 (cu.chi, axs.par without an AXAFS part) with the two copper shells of
// FEFF for every absorber: for an absorber of a one-type phase both shells scatter on its
// own type, otherwise the first shell on the phase's first type and the second on its next.
void exafs_files(const std::vector<Phase>& phases) {
  for (const char* f : {"f1/cu.chi", "f1/axs.par", "feff0001.dat", "feff0002.dat"})
    testing_support::copy_in(std::string("tests/rmc/fixtures/") + f);
  int absorber = 0;
  for (const auto& ph : phases) {
    if (ph.nabs == 0) continue;
    const int second = ph.ntypes == 1 ? ph.first : ph.first + 1;
    char list[64];
    std::snprintf(list, sizeof list, "%2d  feff0001.dat\n%2d  feff0002.dat\n", ph.first, second);
    write_file("rmc.the." + std::to_string(++absorber), list);
  }
}

// The per-type rows of the log's table of absorber weights: type, share within its
// phase, spectrum, weight.
std::vector<std::vector<double>> weight_rows() {
  auto lines = read_lines("rmc.log");
  std::vector<std::vector<double>> rows;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (rmc_test::tokens(lines[i]) == std::vector<std::string>{"iabs", "wspc", "ispec", "weight"})
      for (std::size_t j = i + 2; j < lines.size() && rmc_test::tokens(lines[j]).size() == 4; ++j) {
        std::vector<double> r;
        for (const auto& t : rmc_test::tokens(lines[j])) r.push_back(std::stod(t));
        rows.push_back(r);
      }
  return rows;
}

// Both phases absorb into one spectrum. Their weights are their molar fractions; after the
// cycles the table is the histogram of the boxes; and the boxes written last and those of
// the lowest chi-square, evaluated afresh, give the final and the lowest chi-square the
// run logged.
TEST(PlovenMultiphase, ExafsOfTwoPhasesAbsorbingIntoOneSpectrum) {
  testing_support::TempDir dir;
  RunSpec s;
  s.phases = {copper(), monoclinic()};
  s.spectrum = true;
  s.ncyc = 3;
  s.nout = 3;
  write_cells(s.phases);
  exafs_files(s.phases);
  rmc_test::write_par(par_lines(s));
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  expect_closing(run, 3);
  expect_phase_log(s.phases, {3, 7});
  const std::vector<std::vector<double>> weights{{1, 1, 1, 0.3}, {2, 1, 1, 0.7}};
  EXPECT_EQ(weight_rows(), weights);
  for (const char* f : {"rmc.coo.ini.", "rmc.coo.", "rmc.coo.min."}) {
    expect_phase_box(std::string(f) + "1", s.phases[0]);
    expect_phase_box(std::string(f) + "2", s.phases[1]);
  }
  expect_table_of_boxes(s.phases, false, 5.0f, "rmc.pdf.ini", {"rmc.coo.ini.1", "rmc.coo.ini.2"});
  expect_table_of_boxes(s.phases, false, 5.0f, "rmc.pdf", {"rmc.coo.1", "rmc.coo.2"});
  const double final_chisq = logged({"final:"}), minimum = logged({"minimum:"});
  EXPECT_LT(minimum, logged({"initial", "chisq:"}));

  // The boxes written last and those of the lowest chi-square read back and evaluated.
  s.inmode = 'c';
  s.ncyc = 0;
  rmc_test::write_par(par_lines(s));
  ASSERT_EQ(ploven().status, 0);
  EXPECT_NEAR(logged({"initial", "chisq:"}), final_chisq, 1e-5 * final_chisq);
  for (int p = 1; p <= 2; ++p)
    fs::copy_file("rmc.coo.min." + std::to_string(p), "rmc.coo." + std::to_string(p),
                  fs::copy_options::overwrite_existing);
  ASSERT_EQ(ploven().status, 0);
  EXPECT_NEAR(logged({"initial", "chisq:"}), minimum, 1e-5 * minimum);
}

}  // namespace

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

#include "rmc/cromer_mann.h"
#include "rmc/f1.h"
#include "rmc/ploven_output.h"
#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;
using rmc_test::expect_closing;
using rmc_test::table;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::run_program;
using testing_support::write_file;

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
  std::array<int, 3> cells;
  std::vector<Site> sites;
  int first, ntypes, nabs;
  double xfrac, drmax;
  std::vector<double> close;
  int ncells() const { return cells[0] * cells[1] * cells[2]; }
  int natom() const { return ncells() * static_cast<int>(sites.size()); }
};

// fcc copper of 6 x 3 x 3 cells (216 atoms of type 1) and a monoclinic phase of two sites in
// 5 x 4 x 6 cells (240 atoms, types 2 and 3), each at least twice the radius 5 A wide. Each
// box is long enough along one axis, a
// different one, for the one-atom update to search only the atoms near the moved one. No
// pair of either perfect box lies on a bin edge, and none of the skewed box lies half a
// box apart along an axis, where the image taken would hang on the rounding of the
// coordinates written.
Phase copper() {
  return {3.615, 3.615, 3.615,     90,
          90,    90,    {6, 3, 3}, {{1, 0, 0, 0}, {1, 0.5, 0.5, 0}, {1, 0.5, 0, 0.5}, {1, 0, 0.5, 0.5}},
          1,     1,     1,         3,
          0.1,   {2.0}};
}
Phase monoclinic() {
  return {3.02, 3.23, 3.14,           90, 100, 90, {5, 4, 6}, {{2, 0, 0, 0}, {3, 0.45, 0.4, 0.42}}, 2, 2, 1,
          7,    0.15, {2.3, 2.0, 2.3}};
}

// The box of a phase: edge vectors A along x, B in the xy plane, C, in Angstrom.
struct Box {
  double e[3][3];    // e[i] = edge vector i
  double inv[3][3];  // inverse of the matrix whose columns are the edges
  double g[3][3];    // metric: e[i] . e[j]
  double volume;
  explicit Box(const Phase& ph) {
    const double d = kPi / 180.0, na = ph.cells[0], nb = ph.cells[1], nc = ph.cells[2];
    const double ca = std::cos(ph.alpha * d), cb = std::cos(ph.beta * d), cg = std::cos(ph.gamma * d),
                 sg = std::sin(ph.gamma * d);
    const double cy = (ca - cb * cg) / sg, cz = std::sqrt(1.0 - cb * cb - cy * cy);
    const double rows[3][3] = {
        {ph.a * na, 0, 0}, {ph.b * nb * cg, ph.b * nb * sg, 0}, {ph.c * nc * cb, ph.c * nc * cy, ph.c * nc * cz}};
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
  std::vector<double> dmin, dmax;         // per phase, over the listed pairs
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
    h.dmin.push_back(1e37);
    h.dmax.push_back(-1e37);
    for (std::size_t i = 0; i < atoms.size(); ++i)
      for (std::size_t j = i + 1; j < atoms.size(); ++j) {
        const int ta = std::min(atoms[i].type, atoms[j].type), tb = std::max(atoms[i].type, atoms[j].type);
        std::size_t m = 0;
        while (m < pairs.size() && !(pairs[m].phase == static_cast<int>(p) && pairs[m].lo == ta && pairs[m].hi == tb))
          ++m;
        if (m == pairs.size()) continue;
        const double w = ta == tb ? 2.0 : 1.0;
        // bin k = trunc(q) + 1 covers q in [k - 1, k); a q below 0 is in no bin
        auto bin_of = [](double v) { return v >= 0.0 ? static_cast<int>(std::trunc(v)) + 1 : 0; };
        int first = 1 << 30, last = -(1 << 30);
        for (double r : box.distances(atoms[i].f, atoms[j].f)) {
          h.dmin.back() = std::min(h.dmin.back(), r);
          h.dmax.back() = std::max(h.dmax.back(), r);
          const double q = (r - r0) / kDeltar;
          const int below = bin_of(q - edge), above = bin_of(q + edge);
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
      // g is a 4-byte quotient: thousands of pairs read back to a few parts in a million.
      const double slack = 0.01 + 2e-6 * h.hi[m][k - 1];
      EXPECT_GE(count, h.lo[m][k - 1] - slack) << "pPDF " << m + 1 << " (" << pr.lo << "," << pr.hi << ") r " << row[0];
      EXPECT_LE(count, h.hi[m][k - 1] + slack) << "pPDF " << m + 1 << " (" << pr.lo << "," << pr.hi << ") r " << row[0];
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
  int spectra = 0;  // 1: every absorber feeds spectrum 1; 2: the absorbers of phase p feed spectrum p
  int coupling = 0, ncyc = 2, nout = 2;
  char inmode = 'g';
  bool usecon = false;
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
  std::string scat = std::to_string(ph.size()), lspec = std::to_string(s.spectra);
  std::vector<double> close;
  for (const auto& p : ph) {
    ntyp += p.ntypes;
    scat += " " + std::to_string(p.ntypes) + " " + std::to_string(p.nabs);
    const std::string own = s.spectra == 1 ? "1" : std::to_string(&p - ph.data() + 1);
    for (int t = 0; t < p.ntypes; ++t) lspec += s.spectra > 0 ? (t < p.nabs ? " " + own : " 0") : "";
    close.insert(close.end(), p.close.begin(), p.close.end());
  }
  const bool set = s.mode != 'x';
  std::vector<std::string> l = {"two phases", scat, lspec,
                                set ? std::string("1 x ") + s.mode + " " + std::to_string(s.coupling) : "0 d",
                                std::string(1, s.inmode)};
  l.push_back(each([](const Phase& p) { return p.a; }));
  l.push_back(each([](const Phase& p) { return p.b; }));
  l.push_back(each([](const Phase& p) { return p.c; }));
  for (int k = 0; k < 3; ++k) l.push_back(each([k](const Phase& p) { return static_cast<double>(p.cells[k]); }));
  l.push_back(each([](const Phase& p) { return p.alpha; }));
  l.push_back(each([](const Phase& p) { return p.beta; }));
  l.push_back(each([](const Phase& p) { return p.gamma; }));
  l.push_back(each([](const Phase& p) { return p.xfrac; }));
  l.push_back(std::to_string(ntyp));
  l.push_back("0.05");
  l.push_back("5.0 5.0");
  l.push_back(joined(close));
  l.push_back(each([](const Phase& p) { return p.drmax; }));
  l.push_back(s.usecon ? "T" : "F");
  l.push_back(std::to_string(s.ncyc));
  l.push_back(std::to_string(s.nout));
  if (s.spectra > 0) {
    l.push_back("2");
    auto each_spectrum = [&](const char* v) {
      std::string line = v;
      for (int k = 1; k < s.spectra; ++k) line += std::string(" ") + v;
      return line;
    };
    for (const char* v : {"0", "0.9", "0.005", "0.01"}) l.push_back(each_spectrum(v));
    for (int k = 0; k < s.spectra; ++k) l.push_back("16 1 2 0 cu.chi");
  }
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

// The last values of every log line whose tokens start with the given ones.
std::vector<double> logged_all(const std::vector<std::string>& start) {
  std::vector<double> v;
  for (const auto& line : read_lines("rmc.log")) {
    auto t = rmc_test::tokens(line);
    if (t.size() > start.size() && std::equal(start.begin(), start.end(), t.begin())) v.push_back(std::stod(t.back()));
  }
  return v;
}

// The last value of the last such line.
double logged(const std::vector<std::string>& start) {
  const auto v = logged_all(start);
  return v.empty() ? NAN : v.back();
}

// The sum over the phases of the length of the mean box-unit position of their atoms, the
// last column of a row of the progress table.
double cog(const std::vector<Phase>& phases, const std::vector<std::string>& boxes) {
  double sum = 0.0;
  for (std::size_t p = 0; p < phases.size(); ++p) {
    const auto atoms = read_box(boxes[p], Box(phases[p]));
    std::array<double, 3> m{};
    for (const auto& a : atoms)
      for (int k = 0; k < 3; ++k) m[k] += a.f[k] / static_cast<double>(atoms.size());
    sum += std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
  }
  return sum;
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
    near(logged({"initial", "unit", "cell", "volume", "for", "phase", n, ":"}), box.volume / ph.ncells(),
         "cell volume " + n);
    // the largest move along each box axis: the vector (d, d, d) in box units
    const std::array<double, 3> dmax = box.fractional({ph.drmax, ph.drmax, ph.drmax});
    const char* axis[3] = {"x(can.)", "y(can.)", "z(can.)"};
    for (int k = 0; k < 3; ++k)
      near(logged({"max.", "move", axis[k], "(phase", n + ")", ":"}), dmax[k],
           std::string("move ") + axis[k] + " " + n);
    for (int t = ph.first; t < ph.first + ph.ntypes; ++t) {
      int count = 0;
      for (const auto& s : ph.sites) count += s.type == t;
      near(logged({"fraction", "of", "atom", "type", std::to_string(t), "in", "phase", n, "="}),
           static_cast<double>(count) / ph.sites.size(), "concentration of type " + std::to_string(t));
    }
  }
}

// The smallest run that reaches the cycles with two phases: one type and one site each.
TEST(PlovenMultiphase, TwoPhasesOfOneSiteRunTheirCycles) {
  testing_support::TempDir dir;
  RunSpec s;
  s.phases = {{3.03, 3.03, 3.03, 90, 90, 90, {4, 4, 4}, {{1, 0, 0, 0}}, 1, 1, 1, 1, 0.1, {1.0}},
              {4.07, 4.07, 4.07, 90, 90, 90, {3, 3, 3}, {{2, 0, 0, 0}}, 2, 1, 1, 1, 0.1, {1.0}}};
  s.nout = 1;
  write_cells(s.phases);
  rmc_test::write_par(par_lines(s));
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  expect_closing(run, 2);
  EXPECT_EQ(run.screen.find("ERROR"), std::string::npos) << run.screen;
  expect_phase_log(s.phases, {1, 1});
  expect_phase_box("rmc.coo.1", s.phases[0]);
  expect_phase_box("rmc.coo.2", s.phases[1]);
  EXPECT_EQ(read_lines("rmc.cyc").size(), 4u);
  expect_table_of_boxes(s.phases, false, 5.0f, "rmc.pdf", {"rmc.coo.1", "rmc.coo.2"}, 50.0);
}

// The spectrum of F1 (cu.chi) for each of nspec spectra, without an AXAFS part (the six
// rows of F1's axs.par for each), with the two copper shells of FEFF for every absorber:
// for an absorber of a one-type phase both shells scatter on its own type, otherwise the
// first shell on the phase's first type and the second on its next.
void exafs_files(const std::vector<Phase>& phases, int nspec = 1) {
  for (const char* f : {"f1/cu.chi", "feff0001.dat", "feff0002.dat"})
    testing_support::copy_in(std::string("tests/rmc/fixtures/") + f);
  const auto axs = read_lines(testing_support::source_file("tests/rmc/fixtures/f1/axs.par"));
  std::string par;
  for (std::size_t i = 0; i < 7; ++i) par += axs.at(i) + "\n";
  for (int k = 0; k < nspec; ++k)
    for (std::size_t i = 7; i < 13; ++i) {
      auto t = rmc_test::tokens(axs.at(i));
      par += std::to_string(6 * k + std::stoi(t[0]));
      for (std::size_t j = 1; j < t.size(); ++j) par += " " + t[j];
      par += "\n";
    }
  write_file("axs.par", par);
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

// Without data, constraints on a pair distribution of each phase (pPDF 1, copper, and
// pPDF 3, types 2 and 3) are the whole chi-square: the final one is the penalty of the
// coordination numbers of the table written last. A snapshot run from the boxes written
// reads each phase's configuration and names every phase's output by its cycle.
TEST(PlovenMultiphase, ConstraintsOnBothPhasesAndSnapshots) {
  testing_support::TempDir dir;
  RunSpec s;
  s.phases = {copper(), monoclinic()};
  s.usecon = true;
  write_cells(s.phases);
  write_file("rmc.con", "1 2.0 2.7 10.0 0.5\n3 2.0 2.7 2.0 0.5\n");
  rmc_test::write_par(par_lines(s));
  auto run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  expect_closing(run, 2);
  expect_table_of_boxes(s.phases, false, 5.0f, "rmc.pdf", {"rmc.coo.1", "rmc.coo.2"});
  // Both ranges run from bin 1 (centre 2.025) to bin 14 (centre 2.675, the last below 2.7).
  const auto rows = table("rmc.pdf");
  ASSERT_EQ(rows.size(), 61u);
  EXPECT_NEAR(rows[13][0], 2.675, 1e-6);
  auto term = [&](int m, double target) {
    const double d = rows[13][2 + 2 * m] - rows[0][2 + 2 * m];
    return (target - d) / 0.5 * ((target - d) / 0.5);
  };
  const double penalty = term(0, 10.0) + term(2, 2.0);
  EXPECT_NEAR(logged({"final:"}), penalty, 1e-4 * penalty + 1e-3);
  EXPECT_LT(logged({"minimum:"}), logged({"final:"}) + 1e-3);

  for (const char* f : {"rmc.pdf", "rmc.coo.min.1", "rmc.coo.min.2"}) fs::remove(f);
  s.inmode = 'p';
  s.usecon = false;
  s.ncyc = 1;
  s.nout = 1;
  rmc_test::write_par(par_lines(s));
  run = ploven();
  ASSERT_EQ(run.status, 0) << run.screen;
  expect_closing(run, 1);
  expect_phase_box("rmc.coo.1.p1", s.phases[0]);
  expect_phase_box("rmc.coo.2.p1", s.phases[1]);
  expect_table_of_boxes(s.phases, false, 5.0f, "rmc.pdf.p1", {"rmc.coo.1.p1", "rmc.coo.2.p1"});
  EXPECT_EQ(read_lines("rmc.pro").size(), 2u);
  for (const char* f : {"rmc.pdf", "rmc.coo.min.1", "rmc.coo.min.2"}) EXPECT_FALSE(fs::exists(f)) << f;
}

// Both phases absorb, into one spectrum or each into its own. Shared, their weights are
// their molar fractions, else 1. After the cycles the table is the histogram of the boxes;
// the boxes written last and (one spectrum) those of the lowest chi-square, evaluated
// afresh, give the final and the lowest chi-square the run logged; the nearest and
// farthest pairs and the centres of gravity of both phases are those of the boxes.
TEST(PlovenMultiphase, ExafsOfTwoPhasesInOneSpectrumOrInOneEach) {
  for (int spectra : {1, 2}) {
    SCOPED_TRACE(spectra);
    testing_support::TempDir dir;
    RunSpec s;
    s.phases = {copper(), monoclinic()};
    s.spectra = spectra;
    write_cells(s.phases);
    exafs_files(s.phases, spectra);
    rmc_test::write_par(par_lines(s));
    auto run = ploven();
    ASSERT_EQ(run.status, 0) << run.screen;
    expect_closing(run, 2);
    expect_phase_log(s.phases, {3, 7});
    const std::vector<std::vector<double>> weights =
        spectra == 1 ? std::vector<std::vector<double>>{{1, 1, 1, 0.3}, {2, 1, 1, 0.7}}
                     : std::vector<std::vector<double>>{{1, 1, 1, 1}, {2, 1, 2, 1}};
    EXPECT_EQ(weight_rows(), weights);
    for (const char* f : {"rmc.coo.ini.", "rmc.coo.", "rmc.coo.min."}) {
      expect_phase_box(std::string(f) + "1", s.phases[0]);
      expect_phase_box(std::string(f) + "2", s.phases[1]);
    }
    EXPECT_EQ(fs::exists("rmc.spe.2"), spectra == 2);
    expect_table_of_boxes(s.phases, false, 5.0f, "rmc.pdf.ini", {"rmc.coo.ini.1", "rmc.coo.ini.2"});
    expect_table_of_boxes(s.phases, false, 5.0f, "rmc.pdf", {"rmc.coo.1", "rmc.coo.2"});
    const float r0 = origin(s.phases);
    const Histogram start =
        histogram(s.phases, listed_pairs(s.phases, false), {"rmc.coo.ini.1", "rmc.coo.ini.2"}, r0, bins(r0, 5.0f));
    const auto dmin = logged_all({"minimum", "atomic", "distance:"});
    const auto dmax = logged_all({"WARNING:", "maximum", "atomic", "distance:"});
    ASSERT_EQ(dmin.size(), 2u);
    ASSERT_EQ(dmax.size(), 2u);
    for (int p = 0; p < 2; ++p) {
      EXPECT_NEAR(dmin[p], start.dmin[p], 1e-5 * dmin[p]);
      EXPECT_NEAR(dmax[p], start.dmax[p], 1e-5 * dmax[p]);
    }
    const double box = std::min(std::cbrt(Box(s.phases[0]).volume), std::cbrt(Box(s.phases[1]).volume));
    EXPECT_NEAR(logged({"is", "larger", "than", "0.5*box:"}), 0.5 * box, 5e-6 * box);  // the smaller cube root
    const auto cyc = table("rmc.cyc");
    ASSERT_EQ(cyc.size(), 2u);
    EXPECT_EQ(cyc[0].size(), 5u + spectra);
    EXPECT_NEAR(cyc[0].back(), cog(s.phases, {"rmc.coo.ini.1", "rmc.coo.ini.2"}), 1e-5);
    EXPECT_NEAR(cyc[1].back(), cog(s.phases, {"rmc.coo.1", "rmc.coo.2"}), 1e-5);
    auto initial = [] {
      double sum = 0.0;
      for (double v : logged_all({"initial", "chisq:"})) sum += v;
      return sum;
    };
    const double final_chisq = logged({"final:"}), minimum = logged({"minimum:"});
    EXPECT_LT(minimum, initial());

    // A run without cycles leaves its own files alone: the lowest boxes go aside first.
    for (int p = 1; p <= 2; ++p) fs::copy_file("rmc.coo.min." + std::to_string(p), "lowest." + std::to_string(p));
    s.inmode = 'c';
    s.ncyc = 0;
    rmc_test::write_par(par_lines(s));
    ASSERT_EQ(ploven().status, 0);
    EXPECT_NEAR(initial(), final_chisq, 1e-5 * final_chisq);
    if (spectra == 2) continue;  // the boxes of the lowest chi-square are written alike
    for (int p = 1; p <= 2; ++p)
      fs::copy_file("lowest." + std::to_string(p), "rmc.coo." + std::to_string(p),
                    fs::copy_options::overwrite_existing);
    ASSERT_EQ(ploven().status, 0);
    EXPECT_NEAR(initial(), minimum, 1e-5 * minimum);
  }
}

// The initial spectrum of the two phases is the sum of the spectra each gives alone,
// weighted by the molar fractions 0.3 and 0.7.
TEST(PlovenMultiphase, SpectrumOfTwoPhasesIsTheSumOfTheirsByMolarFraction) {
  auto rmc_part = [](const std::vector<Phase>& phases) {
    testing_support::TempDir dir;
    RunSpec s;
    s.phases = phases;
    s.spectra = 1;
    s.ncyc = 0;
    write_cells(phases);
    exafs_files(phases);
    rmc_test::write_par(par_lines(s));
    auto run = ploven();
    EXPECT_EQ(run.status, 0) << run.screen;
    std::vector<double> sim;
    for (const auto& row : table("rmc.spe.ini.1")) sim.push_back(row.at(3));
    return sim;
  };
  Phase alone = monoclinic();
  alone.first = 1;
  alone.sites = {{1, 0, 0, 0}, {2, 0.45, 0.4, 0.42}};
  const auto a = rmc_part({copper()}), b = rmc_part({alone}), both = rmc_part({copper(), monoclinic()});
  ASSERT_GT(a.size(), 100u);
  ASSERT_EQ(b.size(), a.size());
  ASSERT_EQ(both.size(), a.size());
  double largest = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) largest = std::max({largest, std::fabs(a[i]), std::fabs(b[i])});
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(both[i], 0.3 * a[i] + 0.7 * b[i], 1e-5 * largest) << i;
}

using rmc_test::Coefficients;
using rmc_test::cromer_mann;

// The amplitudes of the types 1, 2, 3: copper, iron, aluminium.
std::vector<Coefficients> amplitudes() {
  std::vector<Coefficients> f{cromer_mann("29", "Cu"), cromer_mann("26", "Fe"), cromer_mann("13", "Al")};
  for (const auto& k : f) EXPECT_GT(k.f(0.0), 10.0);
  return f;
}

// The scale and background of deb.par, fixed: 1.3 times the model plus 0.1 + 0.001 q^2.
constexpr double kScale = 1.3;
double background(double q) { return 0.1 + 0.001 * q * q; }
std::string deb_par() {
  std::string s =
      "0  ngmcyc\n0 0  ncycs ncyce\n10  gnadjst\n0.5  gacrtio\n0.1  gadjst\n1.0  atmov\n# scale and background\n"
      "1 1.3 0.0 10.0 0.0 0 1.0 0.0 scale\n2 0.1 -5.0 5.0 0.0 0 1.0 0.0 constant\n"
      "3 0.001 -1.0 1.0 0.0 0 1.0 0.0 q2\n";
  for (int j = 4; j <= 8; ++j) s += std::to_string(j) + " 0.0 -1.0 1.0 0.0 0 1.0 0.0 p" + std::to_string(j) + "\n";
  return s;
}

// The model intensity of a scattering set at q in the mode given, from the pair
// distributions g of a table (the columns of the listed pairs, all of them): per phase
// its structure factor (s), intensity (i) or Debye sum per atom (d), weighted by the
// molar fraction, with the concentrations and densities of the boxes.
double model_intensity(char mode, double q, const std::vector<Phase>& phases, const Histogram& h,
                       const std::vector<std::vector<double>>& rows, float r0) {
  const auto pairs = listed_pairs(phases, true);
  const auto f = amplitudes();
  auto sinc = [](double x) { return x == 0.0 ? 1.0 : std::sin(x) / x; };
  double sx = 0.0;
  for (const auto& ph : phases) sx += ph.xfrac;
  const int nr = static_cast<int>(rows.size());
  double ds = 0.0;
  for (std::size_t p = 0; p < phases.size(); ++p) {
    const Phase& ph = phases[p];
    const double rho = h.rho[p], n = rho * Box(ph).volume;
    auto conc = [&](int t) { return h.conc[p][t - ph.first]; };
    double sum = 0.0, cf = 0.0, cf2 = 0.0;
    for (int t = ph.first; t < ph.first + ph.ntypes; ++t) {
      cf += conc(t) * f[t - 1].f(q);
      cf2 += conc(t) * f[t - 1].f(q) * f[t - 1].f(q);
    }
    for (std::size_t m = 0; m < pairs.size(); ++m) {
      if (pairs[m].phase != static_cast<int>(p)) continue;
      const int ta = pairs[m].lo, tb = pairs[m].hi;
      const double w = ta == tb ? 1.0 : 2.0, ff = w * f[ta - 1].f(q) * f[tb - 1].f(q), cc = conc(ta) * conc(tb);
      if (mode != 'd')  // below the histogram g is 0
        for (int k = 1; k <= nr && (k - 0.5) * kDeltar < r0 + 0.5 * kDeltar; ++k) {
          const double r = (k - 0.5) * kDeltar;
          sum -= 4.0 * kPi * rho * cc * ff * r * r * sinc(q * r) * kDeltar;
        }
      for (int k = 1; k <= nr; ++k) {
        const double r = rows[k - 1][0], g = rows[k - 1][1 + 2 * m];
        if (mode == 'd') {
          const double r1 = r0 + (k - 1) * kDeltar, r2 = r1 + kDeltar;
          const double count = g * 4.0 / 3.0 * kPi * rho * n * cc * (r2 * r2 * r2 - r1 * r1 * r1);
          sum += ff * count * sinc(q * r);
        } else {
          sum += 4.0 * kPi * rho * cc * ff * r * r * (g - 1.0) * sinc(q * r) * kDeltar;
        }
      }
    }
    const double value = mode == 's' ? sum / (cf * cf) : mode == 'i' ? sum + cf2 : (n * cf2 + sum) / n;
    ds += ph.xfrac / sx * value;
  }
  return ds;
}

// A scattering table against the model of the pair distributions written with it; the
// chi-square of the table.
double expect_scattering_table(char mode, const std::vector<Phase>& phases, const std::string& sca,
                               const std::string& pdf, const std::vector<std::string>& boxes) {
  SCOPED_TRACE(sca);
  const float r0 = origin(phases);
  const auto pairs = listed_pairs(phases, true);
  const Histogram h = histogram(phases, pairs, boxes, r0, bins(r0, 5.0f));
  const auto rows = table(pdf);
  const auto lines = table(sca);
  EXPECT_EQ(lines.size(), 60u);
  std::vector<double> want;
  double largest = 0.0, chi = 0.0;
  for (const auto& l : lines) {
    want.push_back(kScale * model_intensity(mode, l.at(0), phases, h, rows, r0));
    largest = std::max(largest, std::fabs(want.back()));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    EXPECT_NEAR(l[4], background(l[0]), 1e-6 + 1e-6 * background(l[0])) << "q " << l[0];
    EXPECT_NEAR(l[3] - l[4], want[i], 2e-4 * largest) << mode << " q " << l[0];
    const double d = (l[2] - l[3]) / l[6];
    chi += d * d;
  }
  return chi;
}

// One X-ray set seen by both phases in the modes s, i and d. The table of every output
// is the model of the pair distributions written with it, weighted by the molar
// fractions; the chi-square of the last accepted move is that of the table, and (mode s)
// the boxes of the lowest chi-square, read back, give the lowest chi-square logged.
TEST(PlovenMultiphase, ScatteringOfTwoPhasesInEveryMode) {
  for (char mode : {'s', 'i', 'd'}) {
    SCOPED_TRACE(mode);
    testing_support::TempDir dir;
    RunSpec s;
    s.phases = {copper(), monoclinic()};
    s.mode = mode;
    write_cells(s.phases);
    std::string aff, data;
    for (const auto& c : amplitudes()) aff += c.record();
    write_file("rmc.aff.1", aff);
    write_file("deb.par", deb_par());
    for (int i = 0; i < 60; ++i) {
      char row[64];
      const double q = 1.0 + 0.1 * i;
      std::snprintf(row, sizeof row, "%.4f %.6f\n", q, 0.3 * std::sin(2.55 * q) / (q + 1.0));
      data += row;
    }
    write_file("two.sq", data);
    rmc_test::write_par(par_lines(s));
    auto run = ploven();
    ASSERT_EQ(run.status, 0) << run.screen;
    expect_closing(run, 2);
    for (const char* f : {"rmc.coo.", "rmc.coo.min."}) {
      expect_phase_box(std::string(f) + "1", s.phases[0]);
      expect_phase_box(std::string(f) + "2", s.phases[1]);
    }
    expect_table_of_boxes(s.phases, true, 5.0f, "rmc.pdf.ini", {"rmc.coo.ini.1", "rmc.coo.ini.2"});
    expect_table_of_boxes(s.phases, true, 5.0f, "rmc.pdf", {"rmc.coo.1", "rmc.coo.2"});
    const double chi0 =
        expect_scattering_table(mode, s.phases, "rmc.sca.ini.1", "rmc.pdf.ini", {"rmc.coo.ini.1", "rmc.coo.ini.2"});
    EXPECT_NEAR(logged({"initial", "chisq", "of", "scatt.", "data", "set", "1", ":"}), chi0, 1e-4 * chi0);
    const double chi = expect_scattering_table(mode, s.phases, "rmc.sca.1", "rmc.pdf", {"rmc.coo.1", "rmc.coo.2"});
    const double final_chisq = logged({"final:"}), minimum = logged({"minimum:"});
    EXPECT_NEAR(final_chisq, chi, 1e-4 * chi);
    EXPECT_LT(minimum, chi0);
    if (mode != 's') continue;  // the boxes of the lowest chi-square are written alike

    s.inmode = 'c';
    s.ncyc = 0;
    rmc_test::write_par(par_lines(s));
    for (int p = 1; p <= 2; ++p)
      fs::copy_file("rmc.coo.min." + std::to_string(p), "rmc.coo." + std::to_string(p),
                    fs::copy_options::overwrite_existing);
    ASSERT_EQ(ploven().status, 0);
    // The boxes are written to six digits: the chi-square comes back to a few parts in 1e5.
    EXPECT_NEAR(logged({"initial", "chisq", "of", "scatt.", "data", "set", "1", ":"}), minimum, 5e-5 * minimum);
  }
}

// rie.par of the phases with the given phase fractions: the settings (one fitter cycle in
// every RMC cycle), the twenty rows of F3's X-ray set, then each phase's cell and sites
// with the mean-square displacement 0.002, every phase and site row fixed.
std::string rie_par(const std::vector<Phase>& phases, const std::vector<double>& fractions) {
  const auto f3 = read_lines(testing_support::source_file("tests/rmc/fixtures/f3/rie.par"));
  std::string s = "1 ngmcyc\n1 100 1 ncycs, ncyce, ncycex\n";
  for (int i = 2; i < 27; ++i) s += f3.at(static_cast<std::size_t>(i)) + "\n";
  int k = 20;
  auto row = [&](double v, const char* name) {
    s += std::to_string(++k) + " " + joined({v, -100, 100, 0}) + " 0 0 0 " + name + "\n";
  };
  for (std::size_t p = 0; p < phases.size(); ++p) {
    const Phase& ph = phases[p];
    row(fractions[p], "phasefraction");
    row(100, "columnlength(A)");
    row(0.001, "microstrain");
    for (double v : {ph.a, ph.b, ph.c}) row(v, "cell");
    for (double v : {ph.alpha, ph.beta, ph.gamma}) row(v, "angle");
    row(static_cast<double>(ph.sites.size()), "nsit");
    for (const auto& site : ph.sites) {
      row(site.type, "atomtype");
      row(1.0, "occ");
      for (double v : {site.x, site.y, site.z}) row(v, "xyz");
      row(0.002, "umsq");
    }
  }
  return s;
}

// Row j (1-based) of the parameter vector in rie.fit: its value.
double fitted(int j) {
  return std::stod(rmc_test::tokens(read_lines("rie.fit").at(static_cast<std::size_t>(6 + j))).at(1));
}

// Mean square (per Cartesian axis) and largest distance of the atoms of a written box
// from the nearest site of its perfect lattice, whose first cell starts at -0.5 box units.
std::pair<double, double> lattice_deviation(const std::string& name, const Phase& ph) {
  const Box box(ph);
  std::vector<std::array<double, 3>> lattice;
  const auto& n = ph.cells;
  for (int i = 0; i < n[0]; ++i)
    for (int j = 0; j < n[1]; ++j)
      for (int k = 0; k < n[2]; ++k)
        for (const auto& st : ph.sites)
          lattice.push_back({-0.5 + (i + st.x) / n[0], -0.5 + (j + st.y) / n[1], -0.5 + (k + st.z) / n[2]});
  double sum = 0.0, worst = 0.0;
  const auto atoms = read_box(name, box);
  for (const auto& a : atoms) {
    double best = 1e30;
    for (const auto& l : lattice) best = std::min(best, box.distances(a.f, l).front());
    sum += best * best / 3.0;
    worst = std::max(worst, best);
  }
  return {sum / static_cast<double>(atoms.size()), worst};
}

// The Rietveld mode at the coupling levels 1, 2 and 3, with a block in each of the two
// cycles and only the copper phase moving. The cells and fractions come from rie.par; the
// table is the histogram of the boxes written with it. The phase fractions are molar
// fractions from rie.par to rie.fit at every level: fixed, they come back as read. The
// fixed phase's box comes back
// onto its lattice at levels 1 and 2, and at level 3 with a Gaussian displacement of 0.01 A
// per axis (the floor, as its sites never move); its fitted cell holds its sites with the
// mean-square displacement per direction of its final box: none at level 2, about 0.01^2
// at level 3.
TEST(PlovenMultiphase, RietveldModeOfTwoPhasesAtEveryCouplingLevel) {
  std::vector<Phase> phases = {copper(), monoclinic()};
  phases[1].drmax = 0.0;
  const std::vector<double> fractions{0.4, 0.6};
  for (int coupling : {1, 2, 3}) {
    SCOPED_TRACE(coupling);
    testing_support::TempDir dir;
    RunSpec s;
    s.phases = phases;
    s.mode = 'r';
    s.coupling = coupling;
    s.lambda = "1.5405929";
    s.set_line = "1 1 4 0 cu.xrd";
    testing_support::copy_in("tests/rmc/fixtures/f3/cu.xrd");
    std::string aff;
    for (const auto& c : amplitudes()) aff += c.record();
    write_file("rmc.aff.1", aff);
    write_file("rie.par", rie_par(phases, fractions));
    rmc_test::write_par(par_lines(s));
    auto run = ploven();
    ASSERT_EQ(run.status, 0) << run.screen;
    expect_closing(run, 2);
    expect_phase_log(phases, fractions);
    double vcell[2];
    for (int p = 0; p < 2; ++p) vcell[p] = Box(phases[p]).volume / phases[p].ncells();
    std::vector<double> cells;
    for (const auto& line : read_lines("rmc.log")) {
      auto t = rmc_test::tokens(line);
      if (t.size() == 5 && t[0] == "LATDIS:" && t[2] == "cell") cells.push_back(std::stod(t[4]));
    }
    ASSERT_EQ(cells.size(), 2u) << "one reflection list per phase";
    const auto final_cells = logged_all({"final", "unit", "cell", "volume", "for", "phase"});
    ASSERT_EQ(final_cells.size(), 2u);
    for (int p = 0; p < 2; ++p) {
      EXPECT_NEAR(cells[p], vcell[p], 5e-6 * vcell[p]);
      EXPECT_NEAR(final_cells[p], vcell[p], 5e-6 * vcell[p]);
    }
    EXPECT_TRUE(fs::exists("latdis.dat.1.1"));
    EXPECT_TRUE(fs::exists("latdis.dat.2.1"));

    expect_phase_box("rmc.coo.1", phases[0]);
    expect_phase_box("rmc.coo.2", phases[1]);
    expect_table_of_boxes(phases, true, 5.0f, "rmc.pdf", {"rmc.coo.1", "rmc.coo.2"});

    // Phase fractions of rie.fit: rows 21 and 21 + 10 + 6 * 4.
    EXPECT_EQ(static_cast<float>(fitted(21)), static_cast<float>(fractions[0]));
    EXPECT_EQ(static_cast<float>(fitted(55)), static_cast<float>(fractions[1]));

    const auto [msd, worst] = lattice_deviation("rmc.coo.2", phases[1]);
    if (coupling < 3) {
      EXPECT_LT(worst, 1e-4);
    } else {
      EXPECT_GT(msd, 0.6e-4);
      EXPECT_LT(msd, 1.5e-4);
    }
    const auto ucc = read_lines("rmc.ucc.fit.2");
    ASSERT_EQ(ucc.size(), 2u);
    EXPECT_EQ(rmc_test::tokens(ucc[0]).size(), 7u);
    for (std::size_t k = 0; k < 2; ++k) {
      auto t = rmc_test::tokens(ucc[k]);
      EXPECT_EQ(std::stoi(t.at(0)), phases[1].sites[k].type);
      const double site[3] = {phases[1].sites[k].x, phases[1].sites[k].y, phases[1].sites[k].z};
      for (int d = 0; d < 3; ++d) {
        const double v = std::stod(t.at(1 + d)), off = v - site[d] - std::round(v - site[d]);
        EXPECT_NEAR(off, 0.0, coupling < 3 ? 1e-5 : 5e-3) << ucc[k];
      }
      const double umsq = std::stod(t.at(5));
      if (coupling == 2) {
        EXPECT_LT(umsq, 1e-10) << ucc[k];
      }
      if (coupling == 3) {
        EXPECT_TRUE(umsq > 0.6e-4 && umsq < 1.5e-4) << ucc[k];
      }
    }
    EXPECT_EQ(read_lines("rmc.ucc.fit.1").size(), 4u);
  }
}

}  // namespace

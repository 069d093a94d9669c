// Inputs for the FEFF-table and EXAFS tests: the real Cu path files, path lists and
// FEFF files written from FEFF's layout, and the run arrays in the shapes the driver
// allocates them.
#pragma once
#include <cmath>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "common/array.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "rmc/calc/exafs.h"
#include "rmc/calc/feff_paths.h"
#include "support/tempdir.h"

namespace rmc_test {

inline std::string fixture(const std::string& name) {
  return std::string(SUITE_SOURCE_DIR) + "/tests/rmc/fixtures/" + name;
}

inline void copy_fixture(const std::string& name) {
  testing_support::write_file(name, testing_support::read_file(fixture(name)));
}

// A path list line as FORSANDE writes it: type in columns 1-2, path from column 5.
inline std::string list_line(int type, const std::string& path) { return common::fmt_i(type, 2) + "  " + path + "\n"; }

// The seven columns of one FEFF k row.
struct FeffRow {
  double k, cphase, mag, phase, red, lambda, p;
};

// The columns of a FEFF file's k table, read back independently of the code under test.
inline std::vector<FeffRow> feff_rows(const std::string& name) {
  std::vector<FeffRow> rows;
  std::istringstream in(testing_support::read_file(name));
  std::string line;
  bool table = false;
  while (std::getline(in, line)) {
    if (table) {
      FeffRow r{};
      std::istringstream l(line);
      if (l >> r.k >> r.cphase >> r.mag >> r.phase >> r.red >> r.lambda >> r.p) rows.push_back(r);
    } else if (line.compare(0, 9, "    k   r") == 0) {
      table = true;
    }
  }
  return rows;
}

// A FEFF path file in FEFF's layout: header, dashed line, path line, leg table with
// the atomic numbers in columns 36-38, the k table's title, the rows.
inline std::string feff_text(int zabs, int zsca, double reff, const std::vector<FeffRow>& rows) {
  std::string t = " test path file\n -----------------------------------------------\n";
  t += "   2  12.000 " + common::fmt_f(reff, 8, 4) + "    2.6300   -5.53502 nleg, deg, reff, rnrmav(bohr), edge\n";
  t += "        x         y         z   pot at#\n";
  t += "      .0000     .0000     .0000  0 " + common::fmt_i(zabs, 3) + " Cu       absorbing atom\n";
  t += "      .0000   -1.8016    1.8016  1 " + common::fmt_i(zsca, 3) + " Cu\n";
  t += "    k   real[2*phc]   mag[feff]  phase[feff] red factor   lambda     real[p]@#\n";
  for (const auto& r : rows) {
    common::FreeLine l;
    for (double v : {r.k, r.cphase, r.mag, r.phase, r.red, r.lambda, r.p}) l << v;
    t += l.str() + "\n";
  }
  return t;
}

// n rows on k = 0, dk, 2 dk, ... of a smooth path.
inline std::vector<FeffRow> smooth_rows(int n, double dk) {
  std::vector<FeffRow> rows;
  for (int i = 0; i < n; ++i) {
    double k = i * dk;
    rows.push_back({k, 3.5 - 0.3 * k, 0.3 * std::exp(-0.05 * k), -5.0 - 0.5 * k, 0.95, 8.0, std::sqrt(k * k + 3.3)});
  }
  return rows;
}

// The spectra and tables of one run with one phase, the way the driver sizes them.
struct RunArrays {
  int mr, mtyp;
  std::vector<rmc::Spectrum> spectra;
  rmc::ExafsTables tab;
  std::vector<int> lspec, labsty;
  std::vector<float> rad;
  RunArrays(int mpx, int mr_, int mtyp_, int mspec)
      : mr(mr_),
        mtyp(mtyp_),
        spectra(static_cast<std::size_t>(mspec)),
        lspec(mtyp_, 0),
        labsty(mtyp_, 0),
        rad(mr_, 0.0f) {
    for (rmc::Spectrum& sp : spectra) {
      sp.allocate(mpx);
      sp.S02 = 1.0f;
    }
    tab.allocate(mpx, mr, mtyp);
  }
  float& vec(int j, int s) { return spectra[static_cast<std::size_t>(s)].VEC[static_cast<std::size_t>(j)]; }
  // Bin centres r0 + (m - 1/2) dr.
  void bins(float r0, float dr) {
    for (int m = 0; m < mr; ++m) rad[m] = r0 + (static_cast<float>(m) + 0.5f) * dr;
  }
  // Spectrum s on k = k0, k0 + dk, ... (n points).
  void spectrum(int s, int n, float k0, float dk) {
    spectra[s - 1].NDAT = n;
    for (int j = 0; j < n; ++j) vec(j, s - 1) = k0 + dk * static_cast<float>(j);
  }
  // feff_tables over the first nabst absorber types.
  void tables(int nabst, int ntyp, std::ostream& log) {
    rmc::feff_tables(spectra, lspec, std::span<const int>(labsty).first(static_cast<std::size_t>(nabst)), ntyp, rad,
                     tab, log);
  }
};

}  // namespace rmc_test

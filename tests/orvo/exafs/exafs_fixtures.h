// Data for the transform and FEFF tests: the real Cu fixtures, a synthetic one-shell
// chi(k), FEFF files written from FEFF's layout, and the answer scripts of the dialogues.
#pragma once
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "kernels/dataset.h"
#include "orvo/shell/datafile.h"
#include "support/tempdir.h"

namespace exafs_test {

inline std::string fixture(const std::string& name) {
  return std::string(SUITE_SOURCE_DIR) + "/tests/orvo/exafs/fixtures/" + name;
}

inline void copy_fixture(const std::string& name) {
  testing_support::write_file(name, testing_support::read_file(fixture(name)));
}

// Answers: the default "ff" (no phase correction) and "bf" dialogues, every question
// and pause taking its default.
inline const std::string FF_DEFAULTS = "\n\n\n\n\n\n\n";
inline const std::string BF_DEFAULTS = "\n\n\n\n\n";
// "bf" with a typed r window: window type, plot, "n", the values, plot, accept, two plots.
inline std::string bf_window(const std::string& values) { return "\n\nn\n" + values + "\n\n\n\n\n"; }
// A file name typed and confirmed.
inline std::string file_answer(const std::string& name) { return name + "\n\n"; }

// chi(k) of one shell: A exp(-2 s2 k^2)/k sin(2 k R + phase), k = 0, 0.05 .. kmax.
struct Shell {
  float amp = 8.0f, r = 2.55f, s2 = 0.006f, phase = 0.0f;
  float chi(float k) const {
    return k == 0.0f ? 0.0f : amp * std::exp(-2.0f * s2 * k * k) / k * std::sin(2.0f * k * r + phase);
  }
  float envelope(float k) const { return amp * std::exp(-2.0f * s2 * k * k) / k; }
};

inline kernels::DataSet shell_chi(const Shell& s, float kmax = 18.0f) {
  kernels::DataSet ds;
  int n = static_cast<int>(std::lround(kmax / 0.05f)) + 1;
  for (int i = 0; i < n; ++i) {
    float k = 0.05f * static_cast<float>(i);
    ds.x[i] = k;
    ds.y[i] = s.chi(k);
    ds.err[i] = 1.0f;
  }
  ds.npts = n;
  ds.set_stem("shell");
  ds.set_type("chi");
  ds.hist[0] = kernels::version_line();
  return ds;
}

// chi(k) of the real Cu foil (columns k, chi after "#" comment lines).
inline kernels::DataSet cu_chi() {
  kernels::DataSet ds;
  std::ifstream f(fixture("cu10k.chi"));
  int n = 0;
  for (std::string line; std::getline(f, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    float k = 0.0f, c = 0.0f;
    if (s >> k >> c) {
      ds.x[n] = k;
      ds.y[n] = c;
      ds.err[n] = 1.0f;
      ++n;
    }
  }
  ds.npts = n;
  ds.set_stem("cu");
  ds.set_type("chi");
  ds.hist[0] = kernels::version_line();
  return ds;
}

// A column data file as orvo writes it, for readat.
inline void write_column_file(const std::string& name, const kernels::DataSet& ds) {
  std::string s = "# 14:30: 7  3/ 3/26  " + name + "\n# " + ds.title + "\n";
  for (const auto& h : ds.hist) s += "# " + h + "\n";
  s += kernels::label_line(ds) + "\n";
  for (int i = 0; i < ds.npts; ++i) s += kernels::data_row(ds.x[i], ds.y[i], ds.u[i], ds.v[i], ds.err[i]) + "\n";
  testing_support::write_file(name, s);
}

// A FEFF path file in FEFF's layout: header, dashed line, the leg line, a leg table,
// the column titles, then rows k, 2 delta_c, |F|, phi, reduction, lambda, q.
struct PathRow {
  double k, phc, mag, phase, red, lambda, q;
};

inline std::string path_file(const std::vector<PathRow>& rows, const std::string& deg = "12.000",
                             const std::string& reff = "2.5527") {
  std::string s = " synthetic path                                               Feff XX 6.10\n";
  s += " Abs   Z=29 Rmt= 1.289 Rnm= 1.424 K shell\n";
  s += " Path    1      icalc       2\n";
  s += " -----------------------------------------------------------------------\n";
  s += "   2  " + deg + "   " + reff + "    2.6300   -5.53502 nleg, deg, reff, rnrmav(bohr), edge\n";
  s += "        x         y         z   pot at#\n";
  s += "      .0000     .0000     .0000  0  29 Cu       absorbing atom\n";
  s += "    k   real[2*phc]   mag[feff]  phase[feff] red factor   lambda     real[p]@#\n";
  for (const auto& r : rows) {
    char line[160];
    std::snprintf(line, sizeof line, " %7.3f %11.4E %11.4E %11.4E %10.3E %11.4E %11.4E\n", r.k, r.phc, r.mag, r.phase,
                  r.red, r.lambda, r.q);
    s += line;
  }
  return s;
}

// The plain path: |F| = 1, no phases, no reduction, a mean free path of 1e6 A, q = k,
// k = 0, step .. kmax.
inline std::vector<PathRow> plain_rows(double step = 0.25, double kmax = 20.0) {
  std::vector<PathRow> rows;
  int n = static_cast<int>(std::lround(kmax / step));
  for (int i = 0; i <= n; ++i) rows.push_back({i * step, 0.0, 1.0, 0.0, 1.0, 1.0e6, i * step});
  return rows;
}

}  // namespace exafs_test

// Synthetic spectra for the reduction tests: a known edge with a known chi(k), written
// as column data files in the layout the data-file reader expects.
#pragma once
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/text.h"
#include "kernels/dataset.h"
#include "orvo/shell/datafile.h"
#include "support/tempdir.h"

namespace reduce_test {

constexpr float EDGE = 8979.0f;     // eV
constexpr float KCONV = 0.512315f;  // k = KCONV sqrt(E - E0)

// The value a column of a data file gives back: G13.6 of it, read again.
inline float as_stored(float v) { return std::strtof(common::g13(v).c_str(), nullptr); }

// chi of one shell at 2.55 Angstrom without phase shift, damped and faded in at low k.
inline float known_chi(float k) {
  if (k <= 0.0f) return 0.0f;
  return 0.3f * std::exp(-0.016f * k * k) / k * (1.0f - std::exp(-std::pow(k / 2.5f, 4.0f))) * std::sin(5.1f * k);
}

// Absorbance: linear pre-edge, an error-function edge at EDGE (width 3, step 1) and chi above.
inline float known_mu(float e) {
  float chi = e > EDGE ? known_chi(KCONV * std::sqrt(e - EDGE)) : 0.0f;
  return 0.2f + 1e-5f * (e - 8779.0f) + 0.5f * (1.0f + std::erf((e - EDGE) / 3.0f)) * (1.0f + chi);
}

struct Columns {
  std::vector<float> x, y, u, v, err;
  int size() const { return static_cast<int>(x.size()); }
  void add(float xi, float yi, float ei, float ui = 0.0f, float vi = 0.0f) {
    x.push_back(as_stored(xi));
    y.push_back(as_stored(yi));
    u.push_back(as_stored(ui));
    v.push_back(as_stored(vi));
    err.push_back(as_stored(ei));
  }
};

// E = 8779 .. 9879 eV in 1-eV steps (1101 rows), err 0.001.
inline Columns foil() {
  Columns c;
  for (int i = 0; i <= 1100; ++i) {
    float e = 8779.0f + static_cast<float>(i);
    c.add(e, known_mu(e), 0.001f);
  }
  return c;
}

// A column data file: stamp line, title, version line and history lines 2 to 20 (those
// given, the others blank), label line, rows.
inline void write_data(const std::string& name, const Columns& c, const std::map<int, std::string>& hist = {},
                       const std::string& title = "synthetic spectrum") {
  std::string s = "# 14:30: 7  3/ 3/26  " + name + "\n# " + common::pad(title, 80) + "\n";
  s += "# " + kernels::version_line() + "\n";
  for (int n = 2; n <= 20; ++n) {
    auto it = hist.find(n);
    s += "# " + common::pad(it == hist.end() ? "" : it->second, 80) + "\n";
  }
  s += " E/eV          y             u             v             error(absolut \n";
  for (int i = 0; i < c.size(); ++i) s += kernels::data_row(c.x[i], c.y[i], c.u[i], c.v[i], c.err[i]) + "\n";
  testing_support::write_file(name, s);
}

// A current data set holding the columns.
inline kernels::DataSet data_set(const Columns& c) {
  kernels::DataSet ds;
  ds.npts = c.size();
  for (int i = 0; i < c.size(); ++i) {
    ds.x[i] = c.x[i];
    ds.y[i] = c.y[i];
    ds.u[i] = c.u[i];
    ds.v[i] = c.v[i];
    ds.err[i] = c.err[i];
  }
  ds.hist[0] = kernels::version_line();
  return ds;
}

// The rows of a data file as numbers (columns 1 to 5), header lines skipped.
inline Columns read_rows(const std::string& name) {
  Columns c;
  auto lines = testing_support::read_lines(name);
  for (std::size_t i = 23; i < lines.size(); ++i) {
    float val[5];
    for (int k = 0; k < 5; ++k) val[k] = std::strtof(common::column(lines[i], 2 + 14 * k, 13).c_str(), nullptr);
    c.x.push_back(val[0]);
    c.y.push_back(val[1]);
    c.u.push_back(val[2]);
    c.v.push_back(val[3]);
    c.err.push_back(val[4]);
  }
  return c;
}

// The answers that read one file: its name, the name confirmation, no plot.
inline std::string read_answers(const std::string& name) { return name + "\n\n\n"; }

}  // namespace reduce_test

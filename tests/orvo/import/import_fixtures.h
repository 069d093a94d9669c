// Fixture files of the import readers, written from their layouts, and a model spectrum.
#pragma once
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/text.h"
#include "support/tempdir.h"

namespace fixtures {

// "orvo.pref" as start-up writes it, with lines 6 to 8 given.
inline std::string pref_text(const std::string& l6 = "      1      1", const std::string& l7 = "      2",
                             const std::string& l8 = "e x ") {
  return "   0.00000    \n     20\n  0.100000E-02\n  0.100000E-02\n      2\n" + l6 + "\n" + l7 + "\n" + l8 + "\n";
}
inline void write_pref(const std::string& l6 = "      1      1", const std::string& l7 = "      2",
                       const std::string& l8 = "e x ") {
  testing_support::write_file("orvo.pref", pref_text(l6, l7, l8));
}

// Absorbance with an edge at e0 and a white line 4 eV above it, so that dy/dE has its
// maximum on the edge, a zero at the top of the white line and its minimum behind it.
inline double edge_mu(double e, double e0) {
  const double pi = 3.14159265358979;
  double step = 0.5 + std::atan((e - e0) / 1.5) / pi;
  double line = 0.6 * std::exp(-(e - e0 - 4.0) * (e - e0 - 4.0) / 8.0);
  return 0.3 + step + line;
}

struct Counts {
  double i0, it, ic;
};
// Counts of a transmission scan through the sample and a calibration foil of the same edge.
inline Counts counts_at(double e, double e0, int row) {
  double i0 = 100000.0 + 500.0 * std::sin(0.1 * row);
  double it = i0 * std::exp(-edge_mu(e, e0));
  double ic = it * std::exp(-0.5 * edge_mu(e, e0));
  return {i0, it, ic};
}

inline std::string fmt(const char* f, double a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, a);
  return buf;
}

// A personal-format file: header lines, then rows "e I0 It Ic" of a scan from e_start in
// steps of de, its spectrum's edge at e0.
inline void write_scan(const std::string& name, int header_lines, int rows, double e_start, double de, double e0,
                       const std::string& title = "a test scan") {
  std::string s;
  for (int i = 1; i <= header_lines; ++i) s += i == 1 ? title + "\n" : "# comment " + std::to_string(i) + "\n";
  for (int i = 0; i < rows; ++i) {
    double e = e_start + de * i;
    Counts c = counts_at(e, e0, i);
    s += fmt("%.3f", e) + " " + fmt("%.2f", c.i0) + " " + fmt("%.2f", c.it) + " " + fmt("%.2f", c.ic) + "\n";
  }
  testing_support::write_file(name, s);
}

// HASYLAB standard file header values.
struct Hasylab {
  double reference_step = 10000.0, reference_energy = 8979.0, d_spacing = 3.13551;
  double steps_per_degree = 1000.0;
  double offset_a[3] = {0.0, 0.0, 0.0}, offset_b[3] = {0.0, 0.0, 0.0};
  std::string title = "hasylab test scan";
};

inline std::string hasylab_header(const Hasylab& h) {
  char l3[128], l4[128], l7[64], l8[80];
  std::snprintf(l3, sizeof l3, " %4d%3d%9.2f%8.2f%8.5f%8.0f%7.0f%9.0f%9.0f%6d%5.1f", 1, 1, h.reference_step,
                h.reference_energy, h.d_spacing, h.steps_per_degree, 0.0, 0.0, 0.0, 0, 0.0);
  std::snprintf(l4, sizeof l4, "        %7.2f        %3d        %2d        %2d        %2d        %4d        %4d", 0.0,
                3, 3, 0, 0, 0, 0);
  std::snprintf(l7, sizeof l7, "        %10.2f%10.2f%10.2f", h.offset_a[0], h.offset_a[1], h.offset_a[2]);
  std::snprintf(l8, sizeof l8, "        %10.2f        %10.2f%10.2f%10.2f", 1.0, h.offset_b[0], h.offset_b[1],
                h.offset_b[2]);
  std::string five = "              1.00      1.00      1.00";
  return "HASYLAB\nline 2\n" + std::string(l3) + "\n" + l4 + "\n" + five + "\n" + five + "\n" + l7 + "\n" + l8 + "\n " +
         h.title + "\n";
}

// The photon energy of a step by the monochromator's law (in double, for checks).
inline double step_energy(const Hasylab& h, double step, bool rising) {
  const double hc = 12398.424, pi = 3.14159265358979;
  double s = hc / (2.0 * h.d_spacing * h.reference_energy);
  double theta0 = std::asin(s);
  double spd = rising ? -std::fabs(h.steps_per_degree) : std::fabs(h.steps_per_degree);
  return hc / (2.0 * h.d_spacing * std::sin(theta0 + (step - h.reference_step) * pi / (180.0 * spd)));
}

// Rows "step I0 It Ic" from step0 in steps of dstep, the counts raised by the dark offsets.
// shift moves the spectrum's features up in energy.
inline void write_hasylab(const std::string& name, const Hasylab& h, int rows, double step0, double dstep, double e0,
                          double shift = 0.0) {
  std::string s = hasylab_header(h);
  double off[3];
  for (int j = 0; j < 3; ++j) off[j] = h.offset_a[j] * h.offset_b[j];
  for (int i = 0; i < rows; ++i) {
    double step = step0 + dstep * i;
    double e = step_energy(h, step, dstep > 0);
    Counts c = counts_at(e - shift, e0, i);
    s += fmt("%.1f", step) + " " + fmt("%.0f", std::round(c.i0) + off[0]) + " " +
         fmt("%.0f", std::round(c.it) + off[1]) + " " + fmt("%.0f", std::round(c.ic) + off[2]) + "\n";
  }
  testing_support::write_file(name, s);
}

// An A1 file: title on line 6, the encoder offset on line 7, " Col" lines 43 to 55, a
// separator on line 56, then rows of 13 numbers at Bragg angles from 15 degrees down.
inline void write_a1(const std::string& name, int rows, bool offset_line, float offset = 50.0f) {
  std::string s;
  for (int i = 1; i <= 56; ++i) {
    if (i == 6)
      s += "A1 test title\n";
    else if (i == 7 && offset_line)
      s += " HHE1_OFF =" + common::g13(offset) + "\n";
    else if (i >= 43 && i <= 55)
      s += " Col " + std::to_string(i - 42) + "\n";
    else
      s += "header line " + std::to_string(i) + "\n";
  }
  for (int i = 0; i < rows; ++i) {
    double h = offset - 15.0 + 0.005 * i;
    s += "1 2 3 4 5 " + fmt("%.4f", h) + " 7 8 9 10 " + std::to_string(100000 + i) + " " + std::to_string(30000 + i) +
         " " + std::to_string(10000 + i) + "\n";
  }
  testing_support::write_file(name, s);
}

// A list file's names and the message its import ends with.
struct ListCase {
  const char* name;
  std::vector<std::string> list;
  const char* message;
};

inline bool has(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

inline void write_list(const std::string& name, const std::vector<std::string>& files) {
  std::string s;
  for (const auto& f : files) s += f + "\n";
  testing_support::write_file(name, s);
}

// The rows of a column data file (after its 23 header lines), as numbers.
inline std::vector<std::vector<double>> data_rows(const std::string& name) {
  std::vector<std::vector<double>> rows;
  auto lines = testing_support::read_lines(name);
  for (std::size_t i = 23; i < lines.size(); ++i) {
    std::vector<double> r;
    for (int c = 0; c < 5; ++c) r.push_back(std::strtod(common::column(lines[i], 2 + 14 * c, 13).c_str(), nullptr));
    rows.push_back(r);
  }
  return rows;
}

// True when no field of the file's rows is NaN or infinite.
inline bool all_finite(const std::string& name) {
  auto lines = testing_support::read_lines(name);
  for (std::size_t i = 23; i < lines.size(); ++i)
    if (lines[i].find("NaN") != std::string::npos || lines[i].find("Inf") != std::string::npos ||
        lines[i].find('*') != std::string::npos)
      return false;
  return true;
}

}  // namespace fixtures

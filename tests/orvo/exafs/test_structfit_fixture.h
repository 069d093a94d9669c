// Filtered chi(k) and reference sets for the structure fits, made by the program's own
// path import and transforms, the answer scripts of the fits, and a reader of the fitted
// values in the results file.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/text.h"
#include "exafs_fixtures.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/records.h"
#include "support/orvo_run.h"
#include "support/tempdir.h"

namespace structfit_test {

using exafs_test::bf_window;
using exafs_test::file_answer;

// "ff" with the window typed at the confirmation (power, kmin, kmax, Kaiser-Bessel weight).
inline std::string ff_window(const std::string& values) { return "\n\n\n\n\nn\n" + values + "\n\n\n\n"; }
// The windows of every filtered set here.
inline const std::string FF = ff_window("3 2.5 15.5 4");
inline const std::string BF = bf_window("1.2 3.5 0");

// "ma" on a path file with N and sigma^2 typed, not saved: the set in memory.
inline kernels::DataSet feff_set(const std::string& path, const std::string& n, const std::string& s2) {
  kernels::DataSet ds;
  ds.hist[0] = kernels::version_line();
  testing_support::OrvoRun s(file_answer(path) + "\n" + "y\n" + n + "\n\n" + "\n\n" + "y\n" + s2 + "\n\n" + "\n\nn\n");
  EXPECT_EQ(orvo::fefchi(s.ctx, ds), orvo::Outcome::taken);
  ds.set_type("ffc");
  return ds;
}

// The set forward transformed and its first shell back transformed: a "ksp" set.
inline void filter(kernels::DataSet& ds) {
  testing_support::OrvoRun s(FF + BF);
  EXPECT_EQ(orvo::fft(s.ctx, s.forward, ds, 'n'), orvo::Outcome::taken);
  EXPECT_EQ(orvo::bft(s.ctx, s.back, ds), orvo::Outcome::taken);
  ds.set_type("ksp");
}

// The real Cu first-shell path as a filtered set with N and sigma^2, written to a file
// (the type is the name's extension) when a name is given.
inline kernels::DataSet filtered_feff(const std::string& n, const std::string& s2, const std::string& name = "") {
  exafs_test::copy_fixture("feff0001.dat");
  kernels::DataSet ds = feff_set("feff0001.dat", n, s2);
  filter(ds);
  if (!name.empty()) {
    ds.set_stem(name.substr(0, name.find('.')));
    exafs_test::write_column_file(name, ds);
  }
  return ds;
}

// The reference "feff0001.ffc": "ma" on the real first-shell path with its defaults
// (N kept at 9.0, sigma^2 0.005), unfiltered.
inline kernels::DataSet feff_reference() {
  exafs_test::copy_fixture("feff0001.dat");
  kernels::DataSet ref = feff_set("feff0001.dat", "9", "0.005");
  ref.set_stem("feff0001");
  exafs_test::write_column_file("feff0001.ffc", ref);
  return ref;
}

// Seeded Gaussian noise of sigma on rows 0..npts-1 of y.
inline void add_noise(kernels::DataSet& ds, float sigma, unsigned seed = 7) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> noise(0.0f, sigma);
  for (int i = 0; i < ds.npts; ++i) ds.y[i] += noise(gen);
}

using Model = std::function<void(int, int, int, int, int, const float*, const float*, float*, const float*, float*,
                                 const std::string&)>;

// chi(k) made by a model from one reference set (its magnitude and phase taken without
// k weighting) with the parameters and constants given: a "ksp" set on the reference's
// k rows that a fit of that model recovers.
inline kernels::DataSet model_data(const kernels::DataSet& ref, const Model& model, std::vector<float> p,
                                   const std::vector<float>& con, const std::string& fitname) {
  kernels::DataSet ds;
  ds.hist[0] = kernels::version_line();
  ds.npts = ref.npts;
  std::vector<float> table(2 * static_cast<std::size_t>(ref.npts));
  for (int m = 0; m < ref.npts; ++m) {
    table[2 * m] = ref.u[m];
    table[2 * m + 1] = ref.v[m];
    ds.x[m] = ref.x[m];
    ds.err[m] = 1.0f;
  }
  model(ref.npts, static_cast<int>(p.size()), static_cast<int>(con.size()), 2, 2, table.data(), con.data(), p.data(),
        ds.x.data(), ds.y.data(), fitname);
  ds.set_history(15, kernels::back_transform_record(1.0f, 3.5f, 0.0f));
  ds.set_stem("data");
  ds.set_type("ksp");
  return ds;
}

// A made-up reference table of n points for every shell of ld/2: magnitude 2 + 0.1 k s,
// phase 3 k + 0.5 s (s the shell from 1).
struct Table {
  std::vector<float> k, aux;
  int ld;
  Table(int n, int ld_) : ld(ld_) {
    for (int m = 0; m < n; ++m) {
      k.push_back(1.0f + 0.25f * static_cast<float>(m));
      for (int j = 0; j < ld; ++j) {
        const float s = static_cast<float>(j / 2 + 1);
        aux.push_back(j % 2 == 0 ? 2.0f + 0.1f * k.back() * s : 3.0f * k.back() + 0.5f * s);
      }
    }
  }
  float amp(int m, int s) const { return aux[m * ld + 2 * s - 2]; }
  float phase(int m, int s) const { return aux[m * ld + 2 * s - 1]; }
  std::vector<float> run(const Model& model, std::vector<float> p, const std::vector<float>& con,
                         const std::string& fitname) const {
    std::vector<float> y(k.size());
    model(static_cast<int>(k.size()), static_cast<int>(p.size()), static_cast<int>(con.size()), ld, ld, aux.data(),
          con.data(), p.data(), k.data(), y.data(), fitname);
    return y;
  }
};

// A set read by readat: the name, its confirmation, no plot.
inline std::string read_set(const std::string& name) { return name + "\n\n\n"; }

// The fit dialogue: one fit (and its plot), then back to the command. With dof below 1
// the engine asks first whether to go on.
inline const std::string FIT = "fi\n\nend\n";
inline const std::string FIT_ANYWAY = "fi\ny\n\nend\n";
// The residual transform with the defaults of "ff".
inline const std::string RESIDUAL_FFT = "\n" + exafs_test::FF_DEFAULTS;

struct Fitted {
  float value = 0.0f, error = 0.0f;
};

// Fitted values of a results file by parameter number (the engine's report rows).
inline std::map<int, Fitted> fitted_values(const std::string& file) {
  std::map<int, Fitted> out;
  const auto lines = testing_support::read_lines(file);
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != " name                index    value        error") ++i;
  for (i += 2; i < lines.size() && lines[i] != " "; ++i) {
    int index = 0;
    Fitted f;
    common::read_int(common::column(lines[i], 23, 2), index);
    common::read_real(common::column(lines[i], 28, 13), 6, f.value);
    common::read_real(common::column(lines[i], 42, 8), 1, f.error);
    out[index] = f;
  }
  return out;
}

// The results block of one shell, k power 3, as "st" appends it: the reference's name
// and its three constant lines.
inline std::vector<std::string> one_shell_block(const std::string& ref, const std::string& n, const std::string& r,
                                                const std::string& s2) {
  return {" power of k used in fit:     3.00000    ",
          " ",
          " parameter of references used as constants in fit:",
          " ",
          " shell number            1 reference data set: " + common::pad(ref, 256),
          " ",
          n,
          r,
          s2,
          " "};
}

// Every parameter fitted with an error, and within three errors of the truth.
inline void expect_recovered(std::map<int, Fitted>& v, const std::vector<float>& truth) {
  ASSERT_EQ(v.size(), truth.size());
  for (int i = 1; i <= static_cast<int>(truth.size()); ++i) {
    EXPECT_GT(v[i].error, 0.0f) << i;
    EXPECT_NEAR(v[i].value, truth[i - 1], 3.0f * v[i].error) << i;
  }
}

// The lines of a file from the first that equals `first`.
inline std::vector<std::string> lines_from(const std::string& file, const std::string& first) {
  const auto lines = testing_support::read_lines(file);
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != first) ++i;
  return {lines.begin() + static_cast<long>(i), lines.end()};
}

}  // namespace structfit_test

// Data of the cumulant-ratio, reconstruction and mean-free-path tests: sets made from
// the real Cu first-shell FEFF path, shells with known cumulants against it, and
// readers of the results lines.
#pragma once
#include <cmath>
#include <random>
#include <string>

#include "common/format.h"
#include "common/text.h"
#include "exafs_fixtures.h"
#include "kernels/dataset.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/records.h"
#include "support/orvo_session.h"

namespace cumulant_test {

// "ma" on feff0001.dat; an empty text keeps the default degeneracy (9, the record's
// limit) or sigma^2 (0.005). Nothing is saved.
inline kernels::DataSet feff_path(const std::string& deg = "", const std::string& sig2 = "") {
  exafs_test::copy_fixture("feff0001.dat");
  auto change = [](const std::string& v) { return v.empty() ? std::string("\n") : "y\n" + v + "\n\n"; };
  testing_support::OrvoSession s(exafs_test::file_answer("feff0001.dat") + "\n" + change(deg) + "\n\n" + change(sig2) +
                                 "\n\n" + "n\n");
  kernels::DataSet ds;
  ds.hist[0] = kernels::version_line();
  EXPECT_EQ(orvo::fefchi(s.ctx, ds), orvo::Outcome::taken);
  return ds;
}

// A shell against the reference's amplitude and phase (reference N 9, R 2.548,
// sigma^2 0.005 from its record): the ratio and the phase difference of the cumulant
// expansion with these values.
struct Truth {
  float n = 6.0f, r = 2.56f, s2 = 0.008f, c3 = 2.0e-4f, c4 = 0.0f, e0 = 0.0f;
  float noise = 0.0f;  // relative in the amplitude, radians in the phase
};

inline kernels::DataSet shell_from(const kernels::DataSet& ref, const Truth& t, float kfrom = 2.0f, float kto = 18.0f,
                                   unsigned seed = 5) {
  const float nref = 9.0f, rref = 2.548f, s2ref = 0.005f;
  std::mt19937 gen(seed);
  std::normal_distribution<float> g(0.0f, 1.0f);
  kernels::DataSet ds;
  int n = 0;
  for (int i = 0; i < ref.npts; ++i) {
    const float k = ref.x[i];
    if (k < kfrom || k > kto) continue;
    const float k2 = k * k;
    const float amp = ref.u[i] * (t.n / nref) * (rref / t.r) * (rref / t.r) *
                      std::exp(-2.0f * k2 * (t.s2 - s2ref) + 0.6666667f * t.c4 * k2 * k2) * (1.0f + t.noise * g(gen));
    const float ph =
        ref.v[i] + 2.0f * k * (t.r - rref) - 1.3333334f * t.c3 * k2 * k - 0.262467f * t.e0 * t.r / k + t.noise * g(gen);
    ds.x[n] = k;
    ds.y[n] = amp * std::sin(ph);
    ds.u[n] = amp;
    ds.v[n] = ph;
    ds.err[n] = 0.01f;
    ++n;
  }
  ds.npts = n;
  ds.set_stem("data");
  ds.set_title("shell of known cumulants");
  ds.set_type("ksp");
  ds.hist[0] = kernels::version_line();
  ds.set_history(15, kernels::back_transform_record(1.8f, 3.0f, 0.0f));
  return ds;
}

// Value and error of a results line "name = value +- error" (a20,a3,g13.6,a4,g8.1).
struct Result {
  float value = NAN, error = NAN;
};
inline Result result(const std::string& text, const std::string& name) {
  const std::string key = "\n" + common::pad(name, 20) + " = ";
  const auto p = text.find(key);
  Result r;
  if (p == std::string::npos) return r;
  const std::string line = text.substr(p + key.size(), 25);
  r.value = std::stof(line.substr(0, 13));
  if (line.size() >= 25 && line.substr(13, 4) == " +- ") r.error = std::stof(line.substr(17, 8));
  return r;
}

}  // namespace cumulant_test

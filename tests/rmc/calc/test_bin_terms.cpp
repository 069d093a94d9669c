#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rmc/calc/bin_terms.h"
#include "rmc/calc/lanes.h"
#include "tests/rmc/calc/geometry_stub.h"

namespace {

// The rows summed in the wide lanes, in the narrow ones and one point at a time in the
// rows' order give the same bits, for point counts around every block size, with and
// without a start, and with the start as the output.
TEST(SumRows, EveryLaneWidthAddsInTheRowsOrderToTheBit) {
  stub::Uniform uni;
  const bool was = rmc::wide_lanes();
  for (int n : {0, 1, 3, 7, 8, 9, 31, 33, 63, 64, 65, 100, 336, 651, 2047, 2048, 2049, 4103})
    for (int nrows : {0, 1, 5, 76})
      for (int start_kind = 0; start_kind < 3; ++start_kind) {
        SCOPED_TRACE(testing::Message() << n << " points, " << nrows << " rows, start " << start_kind);
        // terms of mixed sizes and signs, so that another order of the additions rounds
        // otherwise
        std::vector<std::vector<float>> terms(static_cast<std::size_t>(nrows), std::vector<float>(n));
        std::vector<const float*> rows;
        for (auto& t : terms) {
          for (float& v : t) v = (uni() - 0.5f) * (uni() < 0.1f ? 1e6f : 1.0f);
          rows.push_back(t.data());
        }
        std::vector<float> start(n);
        for (float& v : start) v = (uni() - 0.5f) * 1e3f;
        std::vector<float> expected(n);
        for (int j = 0; j < n; ++j) {
          float acc = start_kind == 0 ? 0.0f : start[j];
          for (int m = 0; m < nrows; ++m) acc = acc + terms[m][j];
          expected[j] = acc;
        }
        for (bool wide : {false, true}) {
          rmc::use_wide_lanes(wide);
          std::vector<float> out(n, -7.0f), in = start;
          const float* from = start_kind == 0 ? nullptr : in.data();
          float* to = start_kind == 2 ? in.data() : out.data();
          rmc::sum_rows(from, rows.data(), nrows, n, to);
          if (n > 0) {
            EXPECT_EQ(std::memcmp(to, expected.data(), sizeof(float) * n), 0) << (wide ? "wide" : "narrow");
          }
        }
      }
  rmc::use_wide_lanes(was);
}

}  // namespace

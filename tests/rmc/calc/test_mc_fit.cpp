#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <vector>

#include "common/console.h"
#include "common/format.h"
#include "common/signals.h"
#include "rmc/calc/mc_fit.h"
#include "support/tempdir.h"

using testing_support::read_lines;
using testing_support::TempDir;

namespace {

// A reproducible uniform stream for the tests (not the run's generator).
struct Stream {
  unsigned long long s = 12345;
  int draws = 0;
  // A file whose size each draw notes: what a reader of it sees during a fit.
  const char* watch = nullptr;
  std::uintmax_t watched = 0;
  int signal_at = 0;  // a SIGTERM with that draw
  float operator()() {
    ++draws;
    if (draws == signal_at) std::raise(SIGTERM);
    if (watch != nullptr) watched = std::filesystem::exists(watch) ? std::filesystem::file_size(watch) : 0;
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<float>((s >> 40) & 0xFFFFFF) / 16777216.0f;
  }
};

// Rows following one another in a chain of three, the chain's rows in every order of
// the file: each holds 3 2^d - 1 (root 2, factor 2, offset 1, d rows from the root),
// whichever row comes first. Rows round a cycle have no order and are named.
TEST(McFit, CorrelationsFollowThroughChainsInAnyRowOrder) {
  const int chains[][4] = {{0, 1, 2, 3}, {2, 3, 4, 0}, {3, 0, 4, 2}, {4, 1, 0, 3}, {0, 4, 2, 1}, {3, 4, 0, 3}};
  for (const auto& icrr : chains) {
    float para[4] = {}, none[4] = {}, acrr[4] = {2, 2, 2, 2}, bcrr[4] = {1, 1, 1, 1};
    int depth[4] = {};
    for (int j = 0; j < 4; ++j) {
      for (int k = j; icrr[k] != 0; k = icrr[k] - 1) ++depth[j];
      if (icrr[j] == 0) para[j] = 2.0f;
    }
    rmc::correlate({4, para, none, none, none, none, icrr, acrr, bcrr});
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(para[j], 3.0f * static_cast<float>(1 << depth[j]) - 1.0f)
          << "row " << j + 1 << " of " << icrr[0] << icrr[1] << icrr[2] << icrr[3];
  }
  struct Case {
    std::vector<int> icrr, cycle;
  };
  for (const Case& c : {Case{{2, 1, 0, 0}, {1, 2}}, Case{{2, 3, 1, 0}, {1, 2, 3}}, Case{{0, 3, 4, 3}, {3, 4}},
                        Case{{0, 0, 3, 0}, {3}}, Case{{4, 0, 0, 2}, {}}}) {
    const rmc::CorrelationOrder o = rmc::correlation_order(c.icrr);
    EXPECT_EQ(o.cycle, c.cycle);
    const auto followers =
        static_cast<std::size_t>(std::count_if(c.icrr.begin(), c.icrr.end(), [](int i) { return i; }));
    EXPECT_EQ(o.rows.size(), c.cycle.empty() ? followers : 0u);
  }
  EXPECT_EQ(rmc::cycle_text({24, 25, 26}), "row 24 follows 25, 25 follows 26, 26 follows 24");
}

TEST(McFit, AxafsModel) {
  const float p[] = {0.8f, 0.1f, 0.07f, 0.4f, 1.2f, 0.01f}, k[] = {0.0f, 3.0f, 11.0f}, aux[] = {1.0f, 3.0f, 11.0f};
  float y[3], a2[3] = {1.0f, 3.0f, 11.0f};
  int first = 0;
  std::ostringstream log;
  rmc::axs({}, p, {3, k, a2, y}, first, log);
  for (int i = 0; i < 3; ++i) {
    double q = 1.2, kk = k[i];
    double want = std::sin(2 * q * kk + 0.4 + 0.01 * kk * kk) * 0.8 * std::exp(-2 * q * 0.1) *
                  std::exp(-2 * 0.07 * 0.07 * kk * kk) / (q * q) * aux[i];
    EXPECT_NEAR(y[i], want, 1e-5 * std::fabs(want) + 1e-7);
  }
  const float tiny[] = {1e-30f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f};  // distance floored, not negative
  rmc::axs({}, tiny, {1, k + 1, a2, y}, first, log);
  EXPECT_NEAR(y[0], std::sin(2e-18 * 3.0) * 1e-30 / 1e-36 * 1.0, 1e-3);
}

struct Fit {
  static constexpr int n = 60;
  std::vector<float> x, data, aux, y, err;
  float para[6] = {0.5f, 0.1f, 0.05f, 0.0f, 2.4f, 0.0f}, pmin[6] = {0, -1, 0, -3, 2, -1},
        pmax[6] = {2, 1, 0.2f, 3, 3, 1}, pmov[6] = {0.05f, 0, 0, 0.1f, 0.02f, 0}, perr[6] = {},
        acrr[6] = {1, 1, 1, 1, 1, 0.5f}, bcrr[6] = {0, 0, 0, 0, 0, 0.001f};
  int icrr[6] = {0, 0, 0, 0, 0, 4};
  Fit() : x(n), data(n), aux(n, 1.0f), y(n), err(n, 0.01f) {
    const float truth[] = {1.0f, 0.1f, 0.05f, 0.3f, 2.55f, 0.151f};
    int first = 0;
    std::ostringstream log;
    for (int i = 0; i < n; ++i) x[i] = 2.0f + 0.2f * static_cast<float>(i);
    rmc::axs({}, truth, {n, x.data(), aux.data(), data.data()}, first, log);
  }
  void run(int ncyc, float& atmov, Stream& u, rmc::McFitMemory& mem, std::ostream& log, int gnadjst = 5) {
    int first = 1;
    rmc::McFitSettings st;
    st.gnadjst = gnadjst;
    st.gacrtio = 0.5f;
    st.gadjst = 0.1f;
    rmc::mc_fit_set(std::ref(u), {rmc::axs, {}, first}, {n, x.data(), data.data(), err.data(), aux.data(), y.data()},
                    {6, para, pmin, pmax, pmov, perr, icrr, acrr, bcrr}, st, ncyc, atmov, mem, log, "axs.cyc");
  }
  float chi() { return rmc::fit_chisq(n, data.data(), y.data(), err.data()); }
};

// One fit in a fresh directory, with its stream, memory and step multiplier.
struct McFitRun : ::testing::Test {
  TempDir dir;
  Fit f;
  Stream u;
  rmc::McFitMemory mem;
  std::ostringstream log;
  float atmov = 1.0f;
};

TEST_F(McFitRun, NoCyclesEvaluatesOnly) {
  f.run(0, atmov, u, mem, log);
  EXPECT_EQ(u.draws, 0);
  EXPECT_EQ(f.para[0], 0.5f);
  EXPECT_EQ(atmov, 1.0f);
  EXPECT_FALSE(std::filesystem::exists("axs.cyc"));
  EXPECT_GT(f.chi(), 0.0f);
}

TEST_F(McFitRun, CyclesLowerTheChiSquareAndLogEveryVisit) {
  f.run(0, atmov, u, mem, log);
  const float start = f.chi();
  f.run(400, atmov, u, mem, log);
  EXPECT_LT(f.chi(), 0.05f * start);
  EXPECT_NEAR(f.para[4], 2.55f, 0.02f);
  // Fixed parameters keep their value and get no error; the correlated one follows.
  EXPECT_EQ(f.para[1], 0.1f);
  EXPECT_EQ(f.perr[1], 0.0f);
  EXPECT_FLOAT_EQ(f.para[5], 0.5f * f.para[3] + 0.001f);
  EXPECT_GT(f.perr[0], 0.0f);
  EXPECT_NE(atmov, 1.0f);
  auto rows = read_lines("axs.cyc");
  ASSERT_EQ(rows.size(), 2u + 400u * 3u);  // three stepped parameters
  EXPECT_EQ(rows[0], "# ic  ip  para chisq  ratio  dtmov  rval");
  EXPECT_EQ(rows[1].substr(0, 28), "      0      0   0.00000    ");
  EXPECT_EQ(rows[1].size(), 1u + 6 + 1 + 6 + 5 * 14);
  EXPECT_EQ(rows[2].substr(0, 14), "      1      1");
  EXPECT_EQ(rows[3].substr(0, 14), "      1      4");
  // The next call's row 0 shows the step of this call's last visit.
  const float last = mem.last_step;
  f.run(1, atmov, u, mem, log);
  EXPECT_NE(read_lines("axs.cyc")[1].find(common::g13(last)), std::string::npos);
}

// A stop asked while the fit runs between the cycles ends it after the visit at hand, on
// the best set so far, its log whole; one asked before a fit of the start ends the start.
TEST_F(McFitRun, AStopAskedEndsTheFit) {
  const common::StopSignals signals("ploven", true);
  f.run(0, atmov, u, mem, log);
  const float start = f.chi();
  u.signal_at = 60;
  f.run(400, atmov, u, mem, log);
  EXPECT_LT(f.chi(), start);
  const auto rows = read_lines("axs.cyc");
  EXPECT_GT(rows.size(), 2u);
  EXPECT_LT(rows.size(), 100u);
  const common::StopPoints points;
  EXPECT_THROW(f.run(400, atmov, u, mem, log), common::StoppedBySignal);
}

// One asked while a fit of the start runs ends the fit as between the cycles; the start
// ends at its next stop point.
TEST_F(McFitRun, AStopAskedDuringAFitOfTheStartEndsItOnTheBestSet) {
  const common::StopSignals signals("ploven", true);
  const common::StopPoints points;
  f.run(0, atmov, u, mem, log);
  const float start = f.chi();
  u.signal_at = 60;
  EXPECT_NO_THROW(f.run(400, atmov, u, mem, log));
  EXPECT_LT(f.chi(), start);
  const auto rows = read_lines("axs.cyc");
  EXPECT_GT(rows.size(), 2u);
  EXPECT_LT(rows.size(), 100u);
  EXPECT_THROW(common::stop_point(), common::StoppedBySignal);
}

TEST_F(McFitRun, EachVisitsRowCanBeReadWhileTheFitRuns) {
  u.watch = "axs.cyc.part";
  f.run(400, atmov, u, mem, log);
  // At the last visit's draws the file under its temporary name holds every row before it.
  const auto rows = read_lines("axs.cyc");
  ASSERT_EQ(rows.size(), 2u + 400u * 3u);
  EXPECT_EQ(u.watched, std::filesystem::file_size("axs.cyc") - rows.back().size() - 1);
}

TEST(McFit, StepsAndAcceptance) {
  Stream u;
  int ntried = 0, nacc = 0;
  float cur = 1.0f, chicur = 5.0f;
  EXPECT_TRUE(rmc::fit_metropolis(ntried, nacc, std::ref(u), 2.0f, cur, 5.0f, chicur));  // equal: no draw
  EXPECT_EQ(u.draws, 0);
  EXPECT_EQ(cur, 2.0f);
  EXPECT_FALSE(rmc::fit_metropolis(ntried, nacc, std::ref(u), 3.0f, cur, 500.0f, chicur));
  EXPECT_EQ(u.draws, 1);
  EXPECT_EQ(ntried, 2);
  EXPECT_EQ(nacc, 1);
  // A trial without a number for its chi-square is never taken, and draws like any
  // uphill one.
  EXPECT_FALSE(rmc::fit_metropolis(ntried, nacc, std::ref(u), 4.0f, cur, std::nanf(""), chicur));
  EXPECT_EQ(u.draws, 2);
  EXPECT_EQ(cur, 2.0f);
  EXPECT_EQ(chicur, 5.0f);
  ntried = 2, nacc = 1;
  // An adjust interval of 0 adjusts at every trial instead of dividing by zero.
  float atmov = 1.0f;
  EXPECT_FLOAT_EQ(rmc::adjust_step(ntried, 0, nacc, 0.6f, 0.5f, atmov), 0.5f);
  EXPECT_FLOAT_EQ(atmov, 0.5f);
  EXPECT_EQ(ntried, 0);
  EXPECT_FLOAT_EQ(rmc::adjust_step(ntried, 3, nacc, 0.6f, 0.5f, atmov), 1.0f);  // ratio 1 with no trials
  EXPECT_FLOAT_EQ(atmov, 0.75f);
}

}  // namespace

namespace {

// A model that matches the data exactly at every trial (all weights zero): the errors
// stay 0, not NaN from 1/0 weights.
TEST_F(McFitRun, PerfectFitLeavesFiniteErrors) {
  std::fill(f.aux.begin(), f.aux.end(), 0.0f);
  std::fill(f.data.begin(), f.data.end(), 0.0f);
  f.run(3, atmov, u, mem, log);
  EXPECT_EQ(f.chi(), 0.0f);
  for (float e : f.perr) EXPECT_EQ(e, 0.0f);
  for (float p : f.para) EXPECT_TRUE(std::isfinite(p));
}

}  // namespace

namespace {

// Four sets of y = p1 x + p2 + (set number) p3: one vector fitted to all of them;
// the model records the flag and set number of every call.
struct Sets {
  static constexpr int cap = 8, nsets = 4;
  int ndatd[nsets] = {5, 6, 8, 3};
  common::Array<float> x{cap, nsets}, data{cap, nsets}, aux{cap, nsets}, y{cap, nsets, 1, 1, -7.0f},
      err{cap, nsets, 1, 1, 0.1f};
  std::vector<std::pair<int, int>> calls;  // (set, flag)
  Sets() {
    for (int s = 0; s < nsets; ++s)
      for (int i = 0; i < ndatd[s]; ++i) {
        x(i, s) = static_cast<float>(i);
        data(i, s) = 2.0f * x(i, s) + 1.0f + static_cast<float>(s + 1) * 0.5f;
      }
  }
  rmc::McModelFn model() {
    return [this](int set, std::span<const float> p, const rmc::ModelPoints& pt, int& first, std::ostream&) {
      calls.emplace_back(set, first);
      for (int i = 0; i < pt.n; ++i) {
        pt.y[i] = p[0] * pt.x[i] + p[1] + static_cast<float>(set) * p[2];
        pt.aux[i] = -pt.y[i];  // the model's own auxiliary output, as rietveld_model returns its background
      }
    };
  }
};

TEST(McFit, AllDiffractionSetsTogether) {
  TempDir dir;
  Sets d;
  Stream u;
  rmc::McFitMemory mem;
  std::ostringstream log;
  std::vector<float> para(30, 0.0f), pmin(30, -10.0f), pmax(30, 10.0f), pmov(30, 0.0f), perr(30), acrr(30, 1.0f),
      bcrr(30, 0.0f);
  std::vector<int> icrr(30, 0);
  para[0] = 1.0f;
  pmov[0] = pmov[1] = pmov[2] = 0.05f;
  int nsets = 4;
  float atmov = 1.0f;
  int first = 1;
  rmc::McFitSettings st;
  st.gnadjst = 10;
  st.gacrtio = 0.4f;
  st.gadjst = 0.05f;
  std::vector<rmc::FitPoints> sets;
  for (int s = 0; s < Sets::nsets; ++s)
    sets.push_back({d.ndatd[s], d.x.column(s), d.data.column(s), d.err.column(s), d.aux.column(s), d.y.column(s)});
  auto fit = [&](int ncyc) {
    rmc::mc_fit_sets(
        std::ref(u), {d.model(), nsets, first}, sets,
        {30, para.data(), pmin.data(), pmax.data(), pmov.data(), perr.data(), icrr.data(), acrr.data(), bcrr.data()},
        st, ncyc, atmov, mem, log);
  };
  fit(0);
  ASSERT_EQ(d.calls.size(), 4u);
  EXPECT_EQ(d.calls[0], std::pair(1, 1));
  EXPECT_EQ(d.calls[3], std::pair(4, 1));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(d.y(4, 1), 1.0f * 4.0f + 2.0f * 0.0f);  // set 2 copied back, its aux too
  EXPECT_EQ(d.aux(4, 1), -d.y(4, 1));
  EXPECT_EQ(d.y(5, 0), -7.0f);  // beyond set 1's points
  EXPECT_FALSE(std::filesystem::exists("rie.cyc"));

  fit(300);
  EXPECT_NEAR(para[0], 2.0f, 0.05f);
  EXPECT_NEAR(para[1] + 2.5f * para[2], 1.0f + 2.5f * 0.5f, 0.1f);
  // The initial evaluation: the caller's flag (now 0) for set 1, then 1; later ones 0.
  EXPECT_EQ(d.calls[4].second, 0);
  EXPECT_EQ(d.calls[5].second, 1);
  EXPECT_EQ(d.calls[7].second, 1);
  for (std::size_t i = 8; i < d.calls.size(); ++i) EXPECT_EQ(d.calls[i].second, 0) << i;
  auto rows = read_lines("rie.cyc");
  EXPECT_EQ(rows[0], "# ic  ip  para chisq  ratio  dtmov  rval rval rval");
  // Eight reals a row: seven on its first line, the last R on the next.
  ASSERT_EQ(rows.size(), 1u + 2u * (1u + 300u * 3u));
  EXPECT_EQ(rows[1].size(), 1u + 6 + 1 + 6 + 7 * 14);
  EXPECT_EQ(rows[2].size(), 14u);

  nsets = 3;  // the model is set up for another number of sets
  try {
    fit(1);
    ADD_FAILURE() << "no stop";
  } catch (const common::RunStop& s) {
    EXPECT_EQ(s.message, "inconsistent number of multiple data sets");
  }
}

}  // namespace

namespace {

// The error of a parameter is the 1/chi-square-weighted spread of its accepted values,
// recomputed here from the cycle log: a row whose value differs from the parameter's
// value before the visit took its trial, and then shows the trial's chi-square. The
// value, 100, is 10^4 times its spread, where sums of value^2 in 4 bytes are noise.
TEST(McFit, ErrorIsTheSpreadOfTheAcceptedValues) {
  TempDir dir;
  constexpr int n = 50;
  std::vector<float> x(n, 0.0f), data(n), aux(n, 0.0f), y(n), err(n, 0.1f);
  for (int i = 0; i < n; ++i) data[i] = i % 2 == 0 ? 100.1f : 99.9f;
  // y = p1 everywhere: chi-square 50 + n (p1 - 100)^2 / 0.01, a spread of 0.01.
  rmc::McModelFn constant = [](int, std::span<const float> p, const rmc::ModelPoints& pt, int&, std::ostream&) {
    std::fill(pt.y, pt.y + pt.n, p[0]);
  };
  float para[1] = {100.0f}, pmin[1] = {90.0f}, pmax[1] = {110.0f}, pmov[1] = {0.02f}, perr[1] = {}, acrr[1] = {},
        bcrr[1] = {};
  int icrr[1] = {0}, first = 0;
  float atmov = 1.0f;
  Stream u;
  rmc::McFitMemory mem;
  std::ostringstream log;
  const int ncyc = 3000;
  rmc::McFitSettings st;
  st.gnadjst = 100;
  st.gacrtio = 0.5f;
  rmc::mc_fit_set(std::ref(u), {constant, {}, first}, {n, x.data(), data.data(), err.data(), aux.data(), y.data()},
                  {1, para, pmin, pmax, pmov, perr, icrr, acrr, bcrr}, st, ncyc, atmov, mem, log, "axs.cyc");
  const auto rows = read_lines("axs.cyc");
  ASSERT_EQ(rows.size(), 2u + ncyc);
  double w = 0.0, s1 = 0.0, s2 = 0.0, before = 100.0;
  int accepted = 0;
  for (std::size_t r = 2; r < rows.size(); ++r) {
    std::istringstream in(rows[r]);
    double ic, ip, value, chi;
    in >> ic >> ip >> value >> chi;
    if (value == before) continue;
    before = value;
    ++accepted;
    w += 1.0 / chi;
    s1 += (value - 100.0) / chi;
    s2 += (value - 100.0) * (value - 100.0) / chi;
  }
  ASSERT_GT(accepted, ncyc / 10);
  const double spread = std::sqrt(s2 / w - (s1 / w) * (s1 / w));
  EXPECT_NEAR(spread, 0.01, 0.002);
  EXPECT_NEAR(perr[0], spread, 0.03 * spread);
}

}  // namespace

namespace {

// Two parameters whose sum alone the data fix: y = p1 + p2 everywhere. Each parameter's
// best value is met at another moment of the walk along the valley, so values taken
// parameter by parameter land off it; the fit must end on the set of lowest chi-square it
// evaluated, which the cycle log lists (a refused trial's chi-square included), and never
// above its start. The chi-square of the returned set is worked out here.
TEST(McFit, EndsOnTheBestSetEvaluated) {
  constexpr int n = 20;
  std::vector<float> x(n, 0.0f), data(n), aux(n, 0.0f), y(n), err(n, 0.05f);
  for (int i = 0; i < n; ++i) data[i] = 1.0f + (i % 2 == 0 ? 0.02f : -0.02f);
  rmc::McModelFn sum = [](int, std::span<const float> p, const rmc::ModelPoints& pt, int&, std::ostream&) {
    std::fill(pt.y, pt.y + pt.n, p[0] + p[1]);
  };
  auto chi_of = [&](double total) {
    double c = 0.0;
    for (int i = 0; i < n; ++i) c += (data[i] - total) * (data[i] - total) / (0.05 * 0.05);
    return c;
  };
  for (unsigned long long seed : {1ULL, 7ULL, 12345ULL, 99ULL, 2024ULL}) {
    SCOPED_TRACE(seed);
    TempDir dir;
    float para[2] = {0.3f, 0.4f}, pmin[2] = {-10.0f, -10.0f}, pmax[2] = {10.0f, 10.0f}, pmov[2] = {0.05f, 0.05f},
          perr[2] = {}, acrr[2] = {}, bcrr[2] = {};
    int icrr[2] = {0, 0}, first = 0;
    float atmov = 1.0f;
    Stream u;
    u.s = seed;
    rmc::McFitMemory mem;
    std::ostringstream log;
    rmc::McFitSettings st;
    st.gnadjst = 20;
    st.gacrtio = 0.5f;
    st.gadjst = 0.1f;
    const double start = chi_of(0.7);
    rmc::mc_fit_set(std::ref(u), {sum, {}, first}, {n, x.data(), data.data(), err.data(), aux.data(), y.data()},
                    {2, para, pmin, pmax, pmov, perr, icrr, acrr, bcrr}, st, 200, atmov, mem, log, "axs.cyc");
    const double end = chi_of(static_cast<double>(para[0]) + para[1]);
    double lowest = 1e300;
    for (const auto& row : read_lines("axs.cyc")) {
      if (row[0] == '#') continue;
      std::istringstream in(row);
      double ic, ip, value, chi;
      in >> ic >> ip >> value >> chi;
      lowest = std::min(lowest, chi);
    }
    EXPECT_LE(end, start);
    EXPECT_NEAR(end, lowest, 5e-6 * lowest + 1e-3);
    EXPECT_EQ(y[0], para[0] + para[1]);  // the model of the set returned
  }
}

}  // namespace

// The loop's give-back, one command at a time: a command that is not taken (left,
// refused, failed, without a result, or ended by the end of the input) leaves every record
// the loop holds for it as it was; one taken keeps what it changed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "common/console.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/exafs_fixtures.h"
#include "orvo/program/program.h"
#include "orvo/shell/kernels.h"
#include "support/orvo_session.h"
#include "support/tempdir.h"

using namespace orvo;
using testing_support::OrvoSession;
using testing_support::TempDir;

namespace {

// One value of every record the loop gives back: the set, its undo copy, the prompt cut,
// the fit's, the imports' and the transforms' records, the fit settings, the reader's
// version and the home directory.
struct Snapshot {
  int npts, undo_npts, cut, np, fit_points;
  float x0, lambda, a1_offset, fft_xmax, fft_r, bft_xmin, kmax, error_mode, version;
  std::string stem, type, line5, undo_stem, results, menu_answer, home;
  int max_iterations;
  bool version_known;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snapshot(const Context& c, const OrvoState& m) {
  return {m.ds.npts,
          m.undo_buffer.npts,
          m.cut,
          m.fit.parameters.np,
          m.fit.session.selected_count,
          m.ds.x[0],
          m.fit.marquardt.lambda,
          m.import.a1.encoder_offset,
          m.forward.ws.xmax,
          m.forward.r,
          m.back.ws.xmin,
          m.splice.kmax,
          c.fitcon.error_mode,
          c.readat_version,
          m.ds.stem,
          m.ds.data_type,
          m.ds.history(5),
          m.undo_buffer.stem,
          m.fit.session.results_name,
          m.import.menu_answer,
          c.paths.home_directory,
          c.fitcon.max_iterations,
          c.readat_version_known};
}

// A command that changes each of them, then ends as told (throw: by the end of the input).
CommandCall changing_all(Outcome ends, bool throws = false) {
  return [=](Context& c, OrvoState& m) {
    m.ds.npts = 7;
    m.ds.x[0] = 9.0f;
    m.ds.set_stem("changed");
    m.ds.set_type("chg");
    m.ds.set_history(5, "changed");
    m.undo_buffer.set_stem("undo changed");
    m.cut = 42;
    m.fit.parameters.np = 9;
    m.fit.session.selected_count = 11;
    m.fit.session.results_name = "changed.res";
    m.fit.marquardt.lambda = 5.0f;
    m.import.menu_answer = "zz";
    m.import.a1.encoder_offset = 3.0f;
    m.forward.ws.xmax = 12.0f;
    m.forward.r = 2.5f;
    m.back.ws.xmin = 1.5f;
    m.splice.kmax = 11.0f;
    c.fitcon.max_iterations = 7;
    c.fitcon.error_mode = 1.0f;
    c.readat_version = 1.4f;
    c.readat_version_known = true;
    c.paths.home_directory = "/changed";
    if (throws) throw common::InputEnded{};
    return ends;
  };
}

OrvoState first_state() {
  OrvoState m;
  m.ds.npts = 3;
  m.ds.x[0] = 1.0f;
  m.ds.set_stem("before");
  m.ds.set_type("chi");
  m.ds.set_history(5, "before");
  m.command = common::pad("xx", 80);
  return m;
}

}  // namespace

TEST(CommandLoop, ACommandNotTakenGivesBackEveryRecord) {
  struct Case {
    Outcome ends;
    bool throws;
    const char* said;  // the loop's line for the end of the input, or none
  };
  const Case cases[] = {{Outcome::left, false, nullptr},
                        {Outcome::refused, false, nullptr},
                        {Outcome::failed, false, nullptr},
                        {Outcome::no_result, false, nullptr},
                        {Outcome::taken, true, " input ended inside \"xx\": the command is left, and orvo stops\n"}};
  for (const Case& c : cases) {
    OrvoSession s;
    s.ctx.paths.home_directory = "/home";
    OrvoState m = first_state();
    CommandMark mark;
    const Snapshot before = snapshot(s.ctx, m);
    if (c.throws) {
      EXPECT_THROW((void)run_command(s.ctx, m, mark, true, changing_all(c.ends, true)), common::InputEnded);
    } else {
      EXPECT_EQ(run_command(s.ctx, m, mark, true, changing_all(c.ends)), c.ends);
    }
    EXPECT_EQ(snapshot(s.ctx, m), before) << outcome_words(c.ends);
    EXPECT_EQ(s.screen(), c.said ? c.said : "") << s.screen();
  }
  // Taken, every change stays, the undo copy the loop took before it among them.
  OrvoSession s, t;
  OrvoState m = first_state();
  OrvoState changed = m;
  unbuf(changed.ds, changed.undo_buffer);
  (void)changing_all(Outcome::taken)(t.ctx, changed);
  CommandMark mark;
  EXPECT_EQ(run_command(s.ctx, m, mark, true, changing_all(Outcome::taken)), Outcome::taken);
  EXPECT_EQ(snapshot(s.ctx, m), snapshot(t.ctx, changed));
  EXPECT_EQ(m.undo_buffer.npts, 3);
}

// The fit settings changed with "set" in a fit dialogue ended without a fit are given back
// with the command; with a fit made they stay for the run.
TEST(CommandLoop, TheFitSettingsOfADialogueWithoutAFitAreGivenBack) {
  TempDir dir;
  const std::string seven = "set\nn\n7\n\n\n\n\n";
  for (const auto& [dialogue, ends, iterations] :
       {std::tuple{seven + "end\n", Outcome::no_result, 20}, std::tuple{seven + "fi\n\nend\n\n", Outcome::taken, 7}}) {
    OrvoSession s("\n" + dialogue);
    OrvoState m;
    m.ds.npts = 60;
    for (int i = 0; i < m.ds.npts; ++i) {
      const float k = 2.0f + 0.25f * static_cast<float>(i);
      m.ds.x[i] = k;
      m.ds.y[i] = (81.0f / (k * k * k * k) + std::pow(k, 1.5f)) / 0.6f;
      m.ds.err[i] = 0.1f;
    }
    m.ds.set_stem("lambda");
    m.ds.hist[0] = version_line();
    m.command = common::pad("me", 80);
    CommandMark mark;
    EXPECT_EQ(run_command(s.ctx, m, mark, true, [](Context& c, OrvoState& st) { return mfpfit(c, st.fit, st.ds); }),
              ends);
    EXPECT_NE(s.screen().find("maximum number of iterations:            7"), std::string::npos) << s.screen();
    EXPECT_EQ(s.ctx.fitcon.max_iterations, iterations) << outcome_words(ends);
  }
}

// A transform refused after its window was chosen: alone it leaves its window settings and
// the set's scratch columns changed; run as the loop runs it, nothing.
TEST(CommandLoop, ARefusedCommandChangesNothing) {
  const std::string narrow = "\n\n\nh\n\nn\n3 0 0.05 0\n\n\n";
  OrvoSession alone(narrow);
  FftState st;
  DataSet ds = exafs_test::shell_chi(exafs_test::Shell{});
  ds.u[5] = 4.0f;
  EXPECT_EQ(fft(alone.ctx, st, ds, 'n'), Outcome::refused);
  EXPECT_NE(alone.screen().find(" FFT ERROR: fewer than 3 data inside the window\n"), std::string::npos);
  const FftState fresh;
  ASSERT_NE(st.ws.xmax, fresh.ws.xmax);

  OrvoSession s(narrow);
  OrvoState m;
  m.ds = exafs_test::shell_chi(exafs_test::Shell{});
  m.ds.u[5] = 4.0f;
  m.command = common::pad("ff", 80);
  const OrvoState entry = m;
  CommandMark mark;
  EXPECT_EQ(run_command(s.ctx, m, mark, true, [](Context& c, OrvoState& o) { return fft(c, o.forward, o.ds, 'n'); }),
            Outcome::refused);
  EXPECT_EQ(m.forward.ws.xmax, entry.forward.ws.xmax);
  EXPECT_EQ(m.forward.ws.power, entry.forward.ws.power);
  using Column = std::vector<float> DataSet::*;
  for (const Column col : {&DataSet::x, &DataSet::y, &DataSet::u, &DataSet::v, &DataSet::err})
    EXPECT_EQ(m.ds.*col, entry.ds.*col);
  EXPECT_EQ(m.ds.hist, entry.ds.hist);
  EXPECT_EQ(m.undo_buffer.npts, entry.undo_buffer.npts);
}

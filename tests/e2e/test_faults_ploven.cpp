// PLOVEN against faults at each of its outputs in turn: a full disk, a failed sync,
// close or rename, a SIGKILL and a SIGTERM while the file is written, and a file size
// limit. After each, every file holds its old or its new content (a run stopped by
// SIGTERM: the state it stopped at, whole), the status says the run failed, the message
// names the file, and a continuation run reads what is left.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "rmc/f1.h"
#include "support/e2e.h"
#include "support/faults.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// rmc.par of an example with some lines changed (1-based line numbers).
void example_par(const std::string& example, const std::vector<std::pair<int, std::string>>& lines) {
  auto par = read_lines(source_file("examples/ploven/" + example + "/rmc.par"));
  for (const auto& [n, text] : lines) par.at(n - 1) = text;
  rmc_test::write_par(par);
}

// A scenario: its input files (the outputs of an earlier run among them) and the outputs
// its run writes.
struct Scenario {
  const char* name;
  std::function<void()> inputs;
  std::vector<std::string> outputs;
  std::set<std::string> appended;
  std::string periodic;  // an output written more than once, if the run has one
  // The outputs that take their names together before the cycles, in the order they take them.
  std::vector<std::string> held;
};

// The copper foil's EXAFS example with a constraint and AXAFS cycles, continued from the
// box of an earlier run (input mode r reads rmc.coo.1, which the run then replaces).
void exafs_inputs() {
  for (const char* f :
       {"cu_metal_rt.xdi.chi", "feff0001.dat", "feff0002.dat", "feff0005.dat", "rmc.the.1", "rmc.ucc.1"})
    copy_in(std::string("examples/ploven/exafs/") + f);
  copy_in("examples/ploven/rmc.con");
  write_file("axs.par",
             "5  ngmcyc\n1 4  ncycs ncyce\n10  gnadjst\n0.5  gacrtio\n0.1  gadjst\n1.0  atmov\n# axafs\n"
             "1 0.0 0.0 10.0 0.1 0 1.0 0.0 amplitude\n2 1.0 0.1 10.0 0.0 0 1.0 0.0 mfp\n"
             "3 0.1 0.0 1.0 0.0 0 1.0 0.0 sigma\n4 0.0 -3.2 3.2 0.0 0 1.0 0.0 phase\n"
             "5 0.5 0.3 1.5 0.0 0 1.0 0.0 distance\n6 0.0 -1.0 1.0 0.0 0 1.0 0.0 quadratic\n");
  example_par("exafs", {{21, "T"}, {22, "2"}, {23, "1"}});
  ASSERT_EQ(run_plain(PLOVEN_BIN, "").status, 0);
  example_par("exafs", {{5, "r"}, {21, "T"}, {22, "4"}, {23, "2"}});
}

// X-ray scattering in the Debye mode: its tables, cycle log and fit file.
void xray_inputs() {
  for (const char* f : {"cu_blurred.sq", "deb.par", "rmc.aff.1", "rmc.ucc.1"})
    copy_in(std::string("examples/ploven/xray/") + f);
  example_par("xray", {{4, "1 x d 0"}, {9, "2"}, {10, "2"}, {11, "2"}, {18, "3.5 3.5"}, {22, "2"}, {23, "1"}});
}

// A Rietveld refinement without RMC cycles.
void rietveld_inputs() {
  for (const char* f : {"cu.xrd", "rmc.aff.1", "rmc.par"}) copy_in(std::string("examples/ploven/rietveld/") + f);
  auto rie = read_lines(source_file("examples/ploven/rietveld/rie.par"));
  rie.at(0) = " 20 ngmcyc";
  std::string text;
  for (const auto& l : rie) text += l + "\n";
  write_file("rie.par", text);
}

const Scenario kScenarios[] = {
    {"exafs",
     exafs_inputs,
     {"rmc.log", "rmc.coo.ini.1", "rmc.pdf.ini", "rmc.spe.ini.1", "rmc.cyc", "rmc.coo.1", "rmc.pdf", "rmc.spe.1",
      "rmc.coo.min.1", "axs.cyc", "axs.fit"},
     {"rmc.cyc"},
     "rmc.coo.1",
     {"rmc.coo.ini.1", "rmc.pdf.ini", "rmc.spe.ini.1", "rmc.cyc"}},
    {"xray",
     xray_inputs,
     {"rmc.sca.ini.1", "rmc.sca.1", "deb.cyc", "deb.fit"},
     {"rmc.cyc"},
     "rmc.sca.1",
     {"rmc.coo.ini.1", "rmc.pdf.ini", "rmc.sca.ini.1", "rmc.cyc"}},
    {"rietveld",
     rietveld_inputs,
     {"rmc.rie.ini.1", "latdis.dat.1.1", "rie.cyc", "rmc.rie.1", "rie.res", "rmc.ucc.fit.1", "rie.fit"},
     {},
     "",
     {"rmc.coo.ini.1", "rmc.pdf.ini", "latdis.dat.1.1", "rmc.rie.ini.1", "rie.cyc", "rmc.rie.1", "rie.res",
      "rmc.ucc.fit.1", "rie.fit"}},
};

// A table or box written whole: it ends with a line, and its rows (header lines apart)
// are all of one length.
bool whole_table(const std::string& text) {
  if (text.empty() || text.back() != '\n') return false;
  std::size_t width = std::string::npos;
  for (const auto& l : split_lines(text)) {
    if (l.find('#') != std::string::npos) continue;
    if (width == std::string::npos) width = l.size();
    if (l.size() != width) return false;
  }
  return true;
}

struct Prepared {
  Files inputs;
  Expect expect;
};

// The scenario's inputs, and what a run without a fault leaves.
Prepared prepare(const Scenario& s) {
  Prepared p;
  s.inputs();
  p.inputs = snapshot();
  const FaultRun clean = run_recorded(PLOVEN_BIN, "", p.expect.versions);
  EXPECT_EQ(clean.status, 0) << s.name << "\n" << clean.screen;
  p.expect.before = p.inputs;
  p.expect.after = snapshot();
  p.expect.prefix = s.appended;
  // Written as the run goes, and with the process id.
  p.expect.ignored = {"rmc.log"};
  for (const auto& out : s.outputs) EXPECT_TRUE(p.expect.after.count(out)) << s.name << ": no " << out;
  return p;
}

std::vector<std::string> broken(const Prepared& p, bool temporaries) { return p.expect.broken(temporaries); }

// An input refused after the run has made its start (the box, its pair distributions,
// its first model) leaves every file of the last run as it was, and no temporary: the
// start's outputs take their names only once every input has been read.
TEST(FaultsPloven, AnInputRefusedLateLeavesEveryFileOfTheLastRunAsItWas) {
  struct Bad {
    const char* file;
    int line;
    const char* text;
  };
  const Bad cases[] = {
      {"rmc.con", 1, "1 2.2 3.0abc 10.0 0.1"},
      {"rmc.the.1", 2, " 1x feff0002.dat"},
      {"axs.par", 10, "3 0.1 0.0 1,0 0.0 0 1.0 0.0 sigma"},
      {"feff0002.dat", 20, "   .700  3.5218E+00  nan -6.1379E+00  9.932E-01  1.6388E+01  1.9332E+00"},
      {"cu_metal_rt.xdi.chi", 100, "   4.32835     -0.103594E-01 -0.331883E-02   0.00000      0x1p3"},
  };
  for (const Bad& b : cases) {
    TempDir dir;
    exafs_inputs();
    auto lines = read_lines(b.file);
    lines.at(static_cast<std::size_t>(b.line - 1)) = b.text;
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    write_file(b.file, text);
    const Files before = snapshot();
    const auto run = run_plain(PLOVEN_BIN, "");
    EXPECT_EQ(run.status, 1) << b.file << "\n" << run.screen;
    EXPECT_NE(run.screen.find(b.file), std::string::npos) << run.screen;
    EXPECT_NE(run.screen.find(std::to_string(b.line)), std::string::npos) << run.screen;
    Files after = snapshot();
    after.erase("rmc.log");
    Files kept = before;
    kept.erase("rmc.log");
    EXPECT_TRUE(after == kept) << b.file << ": a file of the last run changed, or one was added";
  }
}

TEST(FaultsPloven, AFailedWriteSyncCloseOrRenameStopsTheRunNamingTheFileAndLeavesItWhole) {
  SKIP_WITHOUT_FAULTS();
  for (const Scenario& s : kScenarios) {
    TempDir dir;
    const Prepared p = prepare(s);
    for (const std::string& out : s.outputs)
      for (const char* action : {"enospc", "close"}) {
        restore(p.inputs);
        const FaultRun run = run_faulted(PLOVEN_BIN, "", {out, action, 1, 100});
        const std::string what = std::string(s.name) + ": " + out + " " + action;
        EXPECT_EQ(run.status, 1) << what << "\n" << run.screen;
        EXPECT_NE(run.screen.find(out), std::string::npos) << what << "\n" << run.screen;
        // The log is closed last, after the closing line.
        if (out != "rmc.log") {
          EXPECT_EQ(run.screen.find("STOP AFTER"), std::string::npos) << what;
        }
        EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << what;
      }
    // The sync and the rename, once per scenario; a later writing of a periodic output.
    for (const Fault& f :
         {Fault{s.outputs.back(), "sync"}, Fault{s.outputs.back(), "rename"}, Fault{s.periodic, "enospc", 2, 0}}) {
      if (f.file.empty()) continue;
      restore(p.inputs);
      const FaultRun run = run_faulted(PLOVEN_BIN, "", f);
      const std::string what = std::string(s.name) + ": " + f.file + " " + f.action + " " + std::to_string(f.nth);
      EXPECT_EQ(run.status, 1) << what << "\n" << run.screen;
      EXPECT_NE(run.screen.find(f.file), std::string::npos) << what << "\n" << run.screen;
      EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << what;
    }
  }
}

// A rename that fails at one of the outputs that take their names together before the
// cycles, after a first run: the run stops naming it, the ones renamed before it are put
// back, and every file of the last run stands as it was, the same file with the same
// bytes, rmc.log aside. On a file system that cannot swap two names those renamed before
// it replaced their files for good: they keep the new run's file rather than lose both.
TEST(FaultsPloven, ARenameThatFailsAtAHeldOutputLeavesEveryFileOfTheLastRun) {
  SKIP_WITHOUT_FAULTS();
  for (const Scenario& s : kScenarios) {
    TempDir dir;
    const Prepared p = prepare(s);
    // What the start of a run after the first writes.
    restore(p.expect.after);
    Versions second;
    ASSERT_EQ(run_recorded(PLOVEN_BIN, "", second).status, 0) << s.name;
    for (const bool no_exchange : {false, true})
      for (std::size_t k = 0; k < s.held.size(); ++k) {
        const std::string& out = s.held[k];
        restore(p.expect.after);
        auto before = files_as_they_stand();
        before.erase("rmc.log");
        ASSERT_TRUE(before.count(out)) << s.name << ": no " << out;
        const FaultRun run = run_faulted(PLOVEN_BIN, "", {out, "rename", 1, 0, no_exchange});
        const std::string what = std::string(s.name) + ": " + out + (no_exchange ? " without swaps" : "");
        EXPECT_EQ(run.status, 1) << what << "\n" << run.screen;
        EXPECT_NE(run.screen.find(" ploven: output error " + out + ": "), std::string::npos) << what << "\n"
                                                                                             << run.screen;
        auto after = files_as_they_stand();
        after.erase("rmc.log");
        for (std::size_t j = 0; no_exchange && j < k; ++j) {
          const std::string& replaced = s.held[j];
          EXPECT_EQ(after.count(replaced) ? after.at(replaced).first : "(none)", second.at(replaced).front())
              << what << ": " << replaced;
          before.erase(replaced);
          after.erase(replaced);
        }
        EXPECT_TRUE(after == before) << what << ": a file of the last run was replaced or changed, or one made";
      }
  }
}

// A SIGKILL at each step of the start's outputs taking their names (each rename of the
// record, written whole as each output is held and again before the first rename, each
// rename of an output, and each removal after them, the record's last), after a finished
// run or in a fresh directory, and on a file system that cannot swap two names; then a
// start refused for want of rmc.par. It says first, on the screen and in rmc.log, what it
// did (each repair once at least), and leaves one whole set, the last run's or the killed
// run's start, no temporary and no record; a clean start after it ends as a clean run
// does.
TEST(FaultsPloven, AKillAtAnyStepOfTheStartsOutputsTakingTheirNamesIsRepairedByTheNextStart) {
  SKIP_WITHOUT_FAULTS();
  const std::set<std::string> all = {"temporaries", "as it was", "undone", "finished", "as that run's"};
  const struct {
    const Scenario& s;
    bool no_exchange;
    int steps;
    std::set<std::string> said;
  } cases[] = {{kScenarios[0], false, 14, all},
               {kScenarios[0], true, 10, {"temporaries", "as it was", "finished", "as that run's"}},
               // A fresh directory: no old file to remove once every output has its name.
               {kScenarios[2], false, 20, {"temporaries", "as it was", "undone", "as that run's"}}};
  for (const auto& c : cases) {
    TempDir dir;
    const Prepared p = prepare(c.s);
    Files start;
    for (const std::string& out : c.s.held) start[out] = p.expect.versions.at(out).front();
    std::set<std::string> seen;
    int killed = 0;
    for (int step = 1;; ++step) {
      const std::string what =
          std::string(c.s.name) + (c.no_exchange ? " without swaps" : "") + ", step " + std::to_string(step);
      restore(p.inputs);
      const FaultRun run = run_faulted(PLOVEN_BIN, "", {".ploven.group", "step", step, 0, c.no_exchange});
      if (run.status == 0) break;
      ASSERT_EQ(run.status, 128 + SIGKILL) << what << "\n" << run.screen;
      ++killed;
      fs::rename("rmc.par", "rmc.par.aside");
      const FaultRun refused = run_plain(PLOVEN_BIN, "");
      fs::rename("rmc.par.aside", "rmc.par");
      EXPECT_EQ(refused.status, 1) << what << "\n" << refused.screen;
      const std::string set = p.expect.which_set(c.s.held, start);
      const std::string said = repair_said("ploven", refused.screen);
      seen.insert(said);
      EXPECT_EQ(set, said == "finished" || said == "as that run's" ? "new" : "old") << what << ": " << said << "\n"
                                                                                    << refused.screen;
      EXPECT_NE(said, "") << what << "\n" << refused.screen;
      EXPECT_EQ(read_file("rmc.log").rfind(refused.screen.substr(0, refused.screen.find('\n') + 1), 0), 0u) << what;
      EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << what;
      EXPECT_FALSE(fs::exists(".ploven.group")) << what;
      for (const auto& [name, text] : snapshot())
        if (!start.count(name) && name != "rmc.log") {
          EXPECT_TRUE(p.inputs.count(name) && p.inputs.at(name) == text) << what << ": " << name;
        }
      EXPECT_EQ(run_plain(PLOVEN_BIN, "").status, 0) << what;
      Files after = snapshot();
      after.erase("rmc.log");
      Files clean = p.expect.after;
      clean.erase("rmc.log");
      EXPECT_TRUE(after == clean) << what << ": the clean start after the repair ended otherwise";
    }
    EXPECT_EQ(killed, c.steps) << c.s.name;
    EXPECT_EQ(seen, c.said) << c.s.name;
  }
}

// A kill at each writing of the start's record (as each output is held, and whole and
// synced before the first rename), at its beginning and part of the way through: the
// record before it stands whole, and the next start removes every temporary (those of
// the outputs the record did not name yet and the record's own), the last run's files
// standing, and says so.
TEST(FaultsPloven, AKillWhileTheStartsRecordIsWrittenLeavesTheLastRunsFiles) {
  SKIP_WITHOUT_FAULTS();
  TempDir dir;
  const Prepared p = prepare(kScenarios[0]);
  const int writings = static_cast<int>(kScenarios[0].held.size()) + 1;
  for (int nth = 1; nth <= writings; ++nth)
    for (const long after : {0L, 60L}) {
      const std::string what = "writing " + std::to_string(nth) + ", after " + std::to_string(after);
      restore(p.inputs);
      const FaultRun run = run_faulted(PLOVEN_BIN, "", {".ploven.group", "kill", nth, after});
      ASSERT_EQ(run.status, 128 + SIGKILL) << what << "\n" << run.screen;
      ASSERT_TRUE(fs::exists(".ploven.group.part")) << what;
      // The record of the outputs held before this one, whole.
      ASSERT_EQ(fs::exists(".ploven.group"), nth > 1) << what;
      fs::rename("rmc.par", "rmc.par.aside");
      const FaultRun refused = run_plain(PLOVEN_BIN, "");
      fs::rename("rmc.par.aside", "rmc.par");
      EXPECT_EQ(repair_said("ploven", refused.screen), nth == 1 ? "temporaries" : "as it was") << what << "\n"
                                                                                               << refused.screen;
      EXPECT_NE(refused.screen.find(" ploven: temporaries a killed run left were removed (.ploven.group.part "),
                std::string::npos)
          << what << "\n"
          << refused.screen;
      EXPECT_FALSE(fs::exists(".ploven.group")) << what;
      EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << what;
      EXPECT_EQ(p.expect.which_set(kScenarios[0].held, {}), "old") << what;
    }
}

// A SIGKILL at each step of the outputs of the cycles (each rename of a periodic box,
// table or spectrum, of the lowest box, of the fits' files, each row of the progress
// table), then a start: no temporary of them is left (the start says which it removed),
// every file is whole, and a continuation runs.
TEST(FaultsPloven, AKillAtAnyStepOfThePeriodicOutputsLeavesNoTemporaryToTheNextStart) {
  SKIP_WITHOUT_FAULTS();
  TempDir dir;
  const Prepared p = prepare(kScenarios[0]);
  int killed = 0, with_temporaries = 0;
  for (int step = 1;; ++step) {
    const std::string what = "step " + std::to_string(step);
    restore(p.inputs);
    const FaultRun run = run_faulted(PLOVEN_BIN, "", {kScenarios[0].periodic, "step", step});
    if (run.status == 0) break;
    ASSERT_EQ(run.status, 128 + SIGKILL) << what << "\n" << run.screen;
    ++killed;
    const std::set<std::string> left = temporaries();
    with_temporaries += left.empty() ? 0 : 1;
    fs::rename("rmc.par", "rmc.par.aside");
    const FaultRun refused = run_plain(PLOVEN_BIN, "");
    fs::rename("rmc.par.aside", "rmc.par");
    EXPECT_EQ(refused.status, 1) << what << "\n" << refused.screen;
    if (!left.empty()) {
      std::string names;
      for (const std::string& t : left) names += (names.empty() ? "" : " ") + t;
      EXPECT_EQ(refused.screen.rfind(" ploven: temporaries a killed run left were removed (" + names + ")\n", 0), 0u)
          << what << "\n"
          << refused.screen;
    }
    EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << what;
  }
  EXPECT_GT(killed, 10);
  EXPECT_GT(with_temporaries, 5);
  EXPECT_EQ(run_plain(PLOVEN_BIN, "").status, 0);
}

TEST(FaultsPloven, AFileSizeLimitStopsTheRunNamingTheFile) {
  SKIP_WITHOUT_FAULTS();
  TempDir dir;
  const Prepared p = prepare(kScenarios[0]);
  // 20 kB: the log and the boxes (256 rows of 80 bytes) fit, the spectrum table (400 rows
  // of 99 bytes) does not.
  restore(p.inputs);
  const FaultRun run = run_limited(PLOVEN_BIN, "", 20);
  EXPECT_EQ(run.status, 1) << run.screen;
  EXPECT_NE(run.screen.find(" outspe: output error rmc.spe.ini.1: File too large\n"), std::string::npos) << run.screen;
  EXPECT_EQ(broken(p, false), std::vector<std::string>{});
}

// A SIGKILL while a file is written: every file is old or new, and the next start leaves
// no temporary.
TEST(FaultsPloven, ASigkillWhileAFileIsWrittenLeavesEveryFileOldOrNew) {
  SKIP_WITHOUT_FAULTS();
  for (const Scenario& s : kScenarios) {
    TempDir dir;
    const Prepared p = prepare(s);
    for (const std::string& out : s.outputs) {
      restore(p.inputs);
      const FaultRun run = run_faulted(PLOVEN_BIN, "", {out, "kill", 1, 100});
      const std::string what = std::string(s.name) + ": " + out;
      EXPECT_EQ(run.status, 128 + SIGKILL) << what << "\n" << run.screen;
      EXPECT_EQ(broken(p, true), std::vector<std::string>{}) << what;
      // The next start, refused, removes every temporary the kill left: of those held
      // before, and of the file being written.
      fs::rename("rmc.par", "rmc.par.aside");
      const FaultRun next = run_plain(PLOVEN_BIN, "");
      fs::rename("rmc.par.aside", "rmc.par");
      EXPECT_EQ(next.status, 1) << what << "\n" << next.screen;
      EXPECT_FALSE(fs::exists(".ploven.group")) << what;
      EXPECT_EQ(temporaries(), std::set<std::string>{}) << what;
      EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << what;
    }
    // What a rerun reads of the box is whole: the continuation runs again.
    if (std::string(s.name) == "exafs") {
      EXPECT_EQ(run_plain(PLOVEN_BIN, "").status, 0);
    }
  }
}

// SIGTERM while a file is written: the run ends after the move it is at, writes the
// outputs of a periodic output, says in the log where it stopped, and ends 128 + 15.
TEST(FaultsPloven, ASigtermWhileAFileIsWrittenEndsTheRunWithItsOutputsWhole) {
  SKIP_WITHOUT_FAULTS();
  for (const Scenario& s : kScenarios) {
    TempDir dir;
    const Prepared p = prepare(s);
    for (const std::string& out : s.outputs) {
      if (out == "rmc.log") continue;  // written throughout; its fault is a write fault
      restore(p.inputs);
      const FaultRun run = run_faulted(PLOVEN_BIN, "", {out, "term", 1, 100});
      const std::string what = std::string(s.name) + ": " + out;
      EXPECT_EQ(run.status, 128 + SIGTERM) << what << "\n" << run.screen;
      EXPECT_NE(run.screen.find(" STOPPED BY SIGTERM "), std::string::npos) << what << "\n" << run.screen;
      EXPECT_NE(read_file("rmc.log").find(" STOPPED BY SIGTERM "), std::string::npos) << what;
      for (const auto& [name, text] : snapshot()) {
        EXPECT_EQ(name.find(".part"), std::string::npos) << what << ": " << name;
        const auto old = p.expect.before.find(name), clean = p.expect.after.find(name);
        const bool known = (old != p.expect.before.end() && old->second == text) ||
                           (clean != p.expect.after.end() && clean->second == text);
        if (!known && name != "rmc.log" && name.find(".fit") == std::string::npos && name != "rie.res") {
          EXPECT_TRUE(whole_table(text)) << what << ": " << name;
        }
      }
    }
    if (std::string(s.name) == "exafs") {
      // The box the run stopped with is one a continuation takes.
      EXPECT_EQ(read_lines("rmc.coo.1").size(), 256u);
      EXPECT_EQ(run_plain(PLOVEN_BIN, "").status, 0);
    }
  }
}

// SIGINT and SIGHUP stop the run as SIGTERM does, with their own status. Asked during the
// output of cycle 2, the run stops before cycle 3: that output holds the state, and the
// log says where the run stopped.
TEST(FaultsPloven, SigintAndSighupStopTheRunAfterItsMove) {
  SKIP_WITHOUT_FAULTS();
  TempDir dir;
  const Prepared p = prepare(kScenarios[0]);
  for (const auto& [action, sig, name] : {std::tuple{"int", SIGINT, "SIGINT"}, std::tuple{"hup", SIGHUP, "SIGHUP"}}) {
    restore(p.inputs);
    const FaultRun run = run_faulted(PLOVEN_BIN, "", {"rmc.spe.1", action, 1, 100});
    EXPECT_EQ(run.status, 128 + sig) << name << "\n" << run.screen;
    const std::string stop = std::string(" STOPPED BY ") + name + " BEFORE RMC CYCLE 3\n";
    EXPECT_NE(run.screen.find(stop), std::string::npos) << run.screen;
    EXPECT_NE(read_file("rmc.log").find(stop), std::string::npos);
    EXPECT_EQ(rmc_test::tokens(read_lines("rmc.cyc").back()).at(0), "2") << name;
    EXPECT_EQ(read_file("rmc.coo.1"), p.expect.versions.at("rmc.coo.1").front()) << name;
  }
}

// The state a run ends with is written whatever the output interval: each example of
// cycles (cut to 2), in the input modes it has and in mode p, leaves with output every 10
// cycles (no multiple of the count) and with output interval 0 (no periodic output)
// what it leaves with output every 2: its final box and tables (named by the cycle in
// input mode p), the last row of the progress table, the lowest box, the log aside from
// the interval it echoes and the warning of interval 0.
TEST(FaultsPloven, EveryRunWritesTheStateItEndsWithWhateverTheOutputInterval) {
  // The examples' folders, and the folder whose files a joint run adds.
  const struct {
    const char* name;
    std::vector<std::string> folders;
    const char* mode;
  } cases[] = {
      {"constraints", {""}, "g"}, {"exafs", {"exafs"}, "g"},          {"exafs", {"exafs"}, "p"},
      {"xray", {"xray"}, "g"},    {"joint", {"exafs", "joint"}, "g"}, {"liquid", {"liquid"}, "r"},
  };
  for (const auto& c : cases) {
    std::map<std::string, Files> left;
    const std::string what = std::string(c.name) + " in mode " + c.mode;
    for (const char* nout : {"2", "10", "0"}) {
      TempDir dir;
      for (const std::string& folder : c.folders) {
        const std::string from = "examples/ploven" + (folder.empty() ? "" : "/" + folder);
        for (const auto& e : fs::directory_iterator(source_file(from)))
          if (e.is_regular_file() && e.path().filename() != "SOURCES.md")
            copy_in(from + "/" + e.path().filename().string());
      }
      auto par = read_lines("rmc.par");
      if (std::string(c.mode) == "p") {
        par.at(21) = "0";
        rmc_test::write_par(par);
        ASSERT_EQ(run_plain(PLOVEN_BIN, "").status, 0) << what;
        fs::rename("rmc.coo.ini.1", "rmc.coo.1");
      }
      par.at(4) = c.mode;
      par.at(21) = "2";
      par.at(22) = nout;
      rmc_test::write_par(par);
      const auto run = run_program(PLOVEN_BIN, "");
      ASSERT_EQ(run.status, 0) << what << "\n" << run.screen;
      Files& files = left[nout];
      files = snapshot();
      std::string log;
      for (const auto& l : split_lines(files["rmc.log"]))
        if (l.find("PID") == std::string::npos && l.find("#oc after which  output:") == std::string::npos &&
            l.find("WARNING: output interval 0") == std::string::npos)
          log += l + "\n";
      files["rmc.log"] = log;
      files.erase("rmc.par");
    }
    const bool snap = std::string(c.mode) == "p";
    for (const char* f : {"rmc.coo.1", "rmc.pdf"}) {
      const std::string name = std::string(f) + (snap ? ".p2" : "");
      EXPECT_TRUE(left["0"].count(name)) << what << ": no " << name;
    }
    EXPECT_EQ(left["0"].count("rmc.coo.min.1"), snap ? 0u : 1u) << what;
    const auto rows = split_lines(left["0"][snap ? "rmc.pro" : "rmc.cyc"]);
    ASSERT_FALSE(rows.empty()) << what;
    EXPECT_EQ(rmc_test::tokens(rows.back()).at(0), "2") << what;
    auto names = [](const Files& files) {
      std::set<std::string> n;
      for (const auto& f : files) n.insert(f.first);
      return n;
    };
    for (const char* nout : {"10", "0"}) {
      EXPECT_EQ(names(left["2"]), names(left[nout])) << what << ", interval " << nout;
      for (const auto& [name, text] : left["2"])
        if (left[nout].count(name)) {
          EXPECT_EQ(text, left[nout][name]) << what << ", interval " << nout << ": " << name;
        }
    }
  }
}

// What an interrupted run left before its outputs were replaced whole: a box cut inside a
// row. The continuation refuses it naming the row (it read one atom fewer and ended 0).
TEST(FaultsPloven, ACutBoxIsRefusedNamingItsRow) {
  SKIP_WITHOUT_FAULTS();
  TempDir dir;
  kScenarios[0].inputs();
  const std::string box = read_file("rmc.coo.1");
  write_file("rmc.coo.1", box.substr(0, 80 * 200 + 37));
  const FaultRun run = run_plain(PLOVEN_BIN, "");
  EXPECT_EQ(run.status, 1) << run.screen;
  const std::string message = " INCOO: input error in line:          201 of rmc.coo.1: the row is cut\n";
  EXPECT_NE(run.screen.find(message), std::string::npos) << run.screen;
  EXPECT_NE(read_file("rmc.log").find(message), std::string::npos);
  EXPECT_EQ(read_file("rmc.coo.1"), box.substr(0, 80 * 200 + 37));
}

}  // namespace

namespace {

std::string working_directory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? buf : "";
}

}  // namespace

// A second ploven started in the directory of a running one (stopped part of the way
// through its start, while outputs wait for their names and their record stands, or
// through its progress table) stops at once, naming the directory and the first's
// process, and touches no file; the first then ends with the files of a run that was
// alone.
TEST(FaultsPloven, ASecondRunInTheDirectoryIsRefusedAndTheFirstEndsWhole) {
  SKIP_WITHOUT_FAULTS();
  TempDir dir;
  const Prepared p = prepare(kScenarios[0]);
  for (const Fault& stop : {Fault{"rmc.spe.ini.1", "stop", 1, 100}, Fault{"rmc.cyc", "stop", 2, 0}}) {
    restore(p.inputs);
    const std::string screen = fresh_directory("suite-first") + "/screen";
    const pid_t first = start_stopped(PLOVEN_BIN, stop, screen);
    ASSERT_GT(first, 0) << stop.file;
    const Files during = snapshot();
    EXPECT_TRUE(during.count(".ploven.lock")) << stop.file;
    EXPECT_EQ(during.count(".ploven.group"), stop.file == "rmc.spe.ini.1" ? 1u : 0u) << stop.file;
    const FaultRun second = run_plain(PLOVEN_BIN, "");
    EXPECT_EQ(second.status, 1) << stop.file;
    EXPECT_EQ(second.screen, " ploven: the directory " + working_directory() +
                                 " is in use by another ploven run (process " + std::to_string(first) +
                                 "): nothing written\n")
        << stop.file;
    EXPECT_EQ(snapshot(), during) << stop.file;
    EXPECT_EQ(resume(first), 0) << stop.file << "\n" << read_file(screen);
    std::filesystem::remove_all(std::filesystem::path(screen).parent_path());
    const Files after = snapshot();
    for (const auto& [name, text] : p.expect.after)
      if (name != "rmc.log") {
        EXPECT_EQ(after.count(name) ? after.at(name) : "(none)", text) << stop.file << ": " << name;
      }
    EXPECT_EQ(after.size(), p.expect.after.size()) << stop.file;
    EXPECT_EQ(pid_masked(after.at("rmc.log")), pid_masked(p.expect.after.at("rmc.log"))) << stop.file;
  }
}

// A link planted where a temporary goes, to a file outside the directory: the file it
// points to is untouched, the output is written as a file of its own, the link stays.
TEST(FaultsPloven, ALinkPlantedAsATemporaryIsNotFollowed) {
  SKIP_WITHOUT_FAULTS();
  TempDir dir;
  const Prepared p = prepare(kScenarios[0]);
  const std::string outside = fresh_directory("suite-outside") + "/box";
  write_file(outside, "not ours\n");
  restore(p.inputs);
  for (const char* tmp : {"rmc.coo.1.part", "rmc.cyc.part", "rmc.pdf.part"})
    std::filesystem::create_symlink(outside, tmp);
  const FaultRun run = run_plain(PLOVEN_BIN, "");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(read_file(outside), "not ours\n");
  for (const char* out : {"rmc.coo.1", "rmc.cyc", "rmc.pdf"}) {
    EXPECT_FALSE(std::filesystem::is_symlink(out)) << out;
    EXPECT_EQ(read_file(out), p.expect.after.at(out)) << out;
    EXPECT_EQ(std::filesystem::read_symlink(std::string(out) + ".part"), outside) << out;
  }
  std::filesystem::remove_all(std::filesystem::path(outside).parent_path());
}

// A terminal that takes no line: the run ends with status 1 and says so on the error
// output and in the log, before its start's outputs take their names: every file of the
// last run stands but rmc.log.
TEST(FaultsPloven, ARunThatCannotWriteItsScreenEndsWithAFailureAndReplacesNoOutput) {
  SKIP_WITHOUT_FAULTS();
  TempDir dir;
  const Prepared p = prepare(kScenarios[0]);
  Files kept = p.inputs;
  kept.erase("rmc.log");
  for (const LostTerminal lost : {LostTerminal::full_disk, LostTerminal::closed, LostTerminal::pipe_without_reader}) {
    restore(p.inputs);
    const FaultRun run = run_without_terminal(PLOVEN_BIN, "", lost);
    EXPECT_EQ(run.status, 1) << static_cast<int>(lost) << "\n" << run.screen;
    EXPECT_EQ(run.screen, "ploven: output error standard output: not every line was written\n");
    EXPECT_NE(read_file("rmc.log").find(" ploven: output error standard output: not every line was written\n"),
              std::string::npos);
    Files after = snapshot();
    after.erase("rmc.log");
    EXPECT_TRUE(after == kept) << static_cast<int>(lost) << ": a file of the last run changed, or one was added";
  }
}

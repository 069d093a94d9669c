// PLOVEN against faults at each of its outputs in turn: a full disk, a failed sync,
// close or rename, a SIGKILL and a SIGTERM while the file is written, and a file size
// limit. After each, every file holds its old or its new content (a run stopped by
// SIGTERM: the state it stopped at, whole), the status says the run failed, the message
// names the file, and a continuation run reads what is left.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <climits>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "rmc/f1.h"
#include "rmc/input/outputs.h"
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
  std::set<std::string> read;  // the inputs of the run that carry an output's name
  std::string periodic;        // an output written more than once, if the run has one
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
     {"rmc.coo.1"},
     "rmc.coo.1",
     {"rmc.coo.ini.1", "rmc.pdf.ini", "rmc.spe.ini.1", "rmc.cyc"}},
    {"xray",
     xray_inputs,
     {"rmc.sca.ini.1", "rmc.sca.1", "deb.cyc", "deb.fit"},
     {},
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
  std::set<std::string> read;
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
  // Written as the run goes, and with the process id.
  p.expect.logs = {"rmc.log"};
  p.expect.with_pid = {"rmc.log"};
  p.read = s.read;
  for (const auto& out : s.outputs) EXPECT_TRUE(p.expect.after.count(out)) << s.name << ": no " << out;
  return p;
}

// A start refused for want of rmc.par, which repairs what a killed run left all the same.
FaultRun refused_start() {
  fs::rename("rmc.par", "rmc.par.aside");
  const FaultRun run = run_plain(PLOVEN_BIN, "");
  fs::rename("rmc.par.aside", "rmc.par");
  return run;
}

bool ploven_output(const std::string& name) { return rmc::ploven_outputs()(name); }

// What a fault leaves that no run could: a file neither as before nor as the run gave it,
// a temporary, an input gone, or the outputs of two runs side by side (an output of the
// last run is gone only where every one there is the new run's).
std::vector<std::string> broken(const Prepared& p, bool temporaries) {
  std::vector<std::string> bad;
  for (std::string& b : p.expect.broken(temporaries))
    if (!(b.ends_with(": gone") && ploven_output(b.substr(0, b.size() - 6)))) bad.push_back(b);
  if (std::string mix = p.expect.one_run(ploven_output, p.read); !mix.empty()) bad.push_back(mix);
  return bad;
}

// An input refused after the run has made its start (the box, its pair distributions,
// its first model) leaves every file of the last run as it was, its log too, and no
// temporary: the start's outputs take their names only once every input has been read.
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
    EXPECT_TRUE(snapshot() == before) << b.file << ": a file of the last run changed, or one was added";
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
// rename of an output, of a file of the last run it removes and of the log, and each
// removal after them, the record's last), after a finished run or in a fresh directory,
// and on a file system that cannot swap two names; then a start refused for want of
// rmc.par. It says first, on the screen (and in its log, which stands where no earlier
// run's file does), what it did (each repair once at least), and leaves one whole set,
// the last run's or the killed run's start, its log included, no temporary and no record;
// a clean start after it ends as a clean run does.
TEST(FaultsPloven, AKillAtAnyStepOfTheStartsOutputsTakingTheirNamesIsRepairedByTheNextStart) {
  SKIP_WITHOUT_FAULTS();
  const std::set<std::string> all = {"temporaries", "as it was", "undone", "finished", "as that run's"};
  const struct {
    const Scenario& s;
    bool no_exchange;
    int steps;
    std::set<std::string> said;
  } cases[] = {{kScenarios[0], false, 26, all},
               {kScenarios[0], true, 21, {"temporaries", "as it was", "finished", "as that run's"}},
               // A fresh directory: no old file to remove once every output has its name.
               {kScenarios[2], false, 21, {"temporaries", "as it was", "undone", "as that run's"}}};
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
      const FaultRun refused = refused_start();
      EXPECT_EQ(refused.status, 1) << what << "\n" << refused.screen;
      const std::string set = p.expect.which_set(c.s.held, start);
      const std::string said = repair_said("ploven", refused.screen);
      seen.insert(said);
      EXPECT_EQ(set, said == "finished" || said == "as that run's" ? "new" : "old") << what << ": " << said << "\n"
                                                                                    << refused.screen;
      EXPECT_NE(said, "") << what << "\n" << refused.screen;
      const bool own_log = read_file("rmc.log").rfind(refused.screen.substr(0, refused.screen.find('\n') + 1), 0) == 0;
      EXPECT_EQ(own_log, set == "old" && !p.inputs.count("rmc.log")) << what;
      if (own_log) fs::remove("rmc.log");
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
      const FaultRun refused = refused_start();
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

// Two runs told apart by their contents: the last one, whose files the folder holds, and
// a run of other inputs after it.
struct Rerun {
  const char* name;
  std::function<void()> last, next;   // the inputs of each, in a folder of the inputs
  std::set<std::string> read;         // the next run's inputs of an output's name
  std::vector<std::string> periodic;  // the next run's outputs written at each output
};

void PrintTo(const Rerun& r, std::ostream* os) { *os << r.name; }

void exafs_example(const std::vector<std::pair<int, std::string>>& lines) {
  for (const char* f :
       {"cu_metal_rt.xdi.chi", "feff0001.dat", "feff0002.dat", "feff0005.dat", "rmc.the.1", "rmc.ucc.1", "axs.par"})
    copy_in(std::string("examples/ploven/exafs/") + f);
  example_par("exafs", lines);
}

void xray_example(const char* error_mode) {
  for (const char* f : {"cu_blurred.sq", "deb.par", "rmc.aff.1", "rmc.ucc.1"})
    copy_in(std::string("examples/ploven/xray/") + f);
  example_par(
      "xray",
      {{4, "1 x d 0"}, {9, "2"}, {10, "2"}, {11, "2"}, {18, "3.5 3.5"}, {22, "2"}, {23, "1"}, {25, error_mode}});
}

const Rerun kReruns[] = {
    // Another E0 shift: every table and box of the cycles differs.
    {"exafs, another E0 shift",
     [] {
       exafs_example({{22, "4"}, {23, "2"}});
     },
     [] {
       exafs_example({{22, "4"}, {23, "2"}, {25, "0.5"}});
     },
     {},
     {"rmc.coo.1", "rmc.pdf", "rmc.spe.1"}},
    // Continued from the last run's box, which it reads and replaces.
    {"exafs, continued",
     [] {
       exafs_inputs();
       example_par("exafs", {{21, "T"}, {22, "2"}, {23, "1"}});
     },
     [] {
       example_par("exafs", {{5, "r"}, {21, "T"}, {22, "4"}, {23, "2"}});
     },
     {"rmc.coo.1"},
     {"rmc.coo.1", "rmc.pdf", "rmc.spe.1"}},
    // A scattering set of another error mode, in the Debye mode.
    {"xray, another error mode",
     [] { xray_example("0.02"); },
     [] { xray_example("0.01"); },
     {},
     {"rmc.coo.1", "rmc.pdf", "rmc.sca.1"}},
    // A run without cycles after a full one: its folder holds that run alone.
    {"exafs, no cycles",
     [] {
       exafs_example({{22, "4"}, {23, "2"}});
     },
     [] {
       exafs_example({{22, "0"}, {25, "0.5"}});
     },
     {},
     {}},
};

// The version of the next run's output that a file holds, counted from 0, or -1.
int version_of(const Prepared& p, const std::string& name, const std::string& text) {
  const auto v = p.expect.versions.find(name);
  if (v == p.expect.versions.end()) return -1;
  for (std::size_t k = v->second.size(); k-- > 0;)
    if (v->second[k] == text) return static_cast<int>(k);
  return -1;
}

// A SIGKILL at every rename, swap, removal and write of a run after another, from its log's
// first opening to its end (the start's outputs, the periodic outputs, the lowest boxes,
// the fits' files, the closing ones, the records, the log), then a start refused for want
// of rmc.par. That start says first what it put right, and the folder holds one run's
// files, the last run's or the killed run's, its log included, no temporary and no
// record; where they are the killed run's, the boxes and tables of the cycles are all of
// one output, the one whose row ends the progress table (none before its first). A clean
// run after it ends as a clean run does.
class KillAtAnyStep : public testing::TestWithParam<Rerun> {};

TEST_P(KillAtAnyStep, LeavesTheFilesOfOneRun) {
  SKIP_WITHOUT_FAULTS();
  {
    const Rerun& r = GetParam();
    TempDir dir;
    r.last();
    ASSERT_EQ(run_plain(PLOVEN_BIN, "").status, 0) << r.name;
    r.next();
    Prepared p;
    p.inputs = snapshot();
    ASSERT_EQ(run_recorded(PLOVEN_BIN, "", p.expect.versions).status, 0) << r.name;
    p.expect.before = p.inputs;
    p.expect.after = snapshot();
    p.expect.logs = {"rmc.log"};
    p.expect.with_pid = {"rmc.log"};
    p.read = r.read;
    ASSERT_NE(pid_masked(p.inputs.at("rmc.log")), pid_masked(p.expect.after.at("rmc.log"))) << r.name;
    int killed = 0;
    std::set<std::string> said;
    for (int step = 1;; ++step) {
      const std::string what = std::string(r.name) + ", step " + std::to_string(step);
      restore(p.inputs);
      const FaultRun run = run_faulted(PLOVEN_BIN, "", {"rmc.log", "every", step});
      if (run.status == 0) break;
      ASSERT_EQ(run.status, 128 + SIGKILL) << what << "\n" << run.screen;
      ++killed;
      const FaultRun refused = refused_start();
      EXPECT_EQ(refused.status, 1) << what << "\n" << refused.screen;
      said.insert(repair_said("ploven", refused.screen));
      EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << what;
      EXPECT_EQ(temporaries(), std::set<std::string>{}) << what;
      EXPECT_FALSE(fs::exists(".ploven.group")) << what;
      const Files now = snapshot();
      const bool new_run = now.count("rmc.log") && pid_masked(now.at("rmc.log")) != pid_masked(p.inputs.at("rmc.log"));
      if (!new_run) continue;
      const int row = now.count("rmc.cyc") ? version_of(p, "rmc.cyc", now.at("rmc.cyc")) : -1;
      for (const std::string& out : r.periodic) {
        const int at = now.count(out) ? version_of(p, out, now.at(out)) : -1;
        EXPECT_EQ(at, row - 1) << what << ": " << out << " beside the progress table's version " << row;
      }
    }
    EXPECT_GT(killed, 20) << r.name;
    EXPECT_TRUE(said.count("undone") && said.count("finished")) << r.name;
    restore(p.inputs);
    EXPECT_EQ(run_plain(PLOVEN_BIN, "").status, 0) << r.name;
    Files clean = p.expect.after, after = snapshot();
    EXPECT_EQ(pid_masked(after.at("rmc.log")), pid_masked(clean.at("rmc.log"))) << r.name;
    after.erase("rmc.log");
    clean.erase("rmc.log");
    EXPECT_TRUE(after == clean) << r.name;
  }
}

INSTANTIATE_TEST_SUITE_P(FaultsPloven, KillAtAnyStep, testing::ValuesIn(kReruns),
                         [](const testing::TestParamInfo<Rerun>& param) {
                           std::string n;
                           for (const char c : std::string(param.param.name))
                             if (std::isalnum(static_cast<unsigned char>(c))) n += c;
                           return n;
                         });

// A run without cycles after a full run: its own log and start files alone, the last
// run's cycle outputs and fit files gone, its inputs as they were.
TEST(FaultsPloven, ARunWithoutCyclesLeavesItsOwnFilesAlone) {
  TempDir dir;
  exafs_example({{22, "4"}, {23, "2"}});
  ASSERT_EQ(run_plain(PLOVEN_BIN, "").status, 0);
  for (const char* f : {"rmc.cyc", "rmc.coo.1", "rmc.pdf", "rmc.spe.1", "rmc.coo.min.1", "axs.fit"})
    ASSERT_TRUE(fs::exists(f)) << f;
  example_par("exafs", {{22, "0"}, {25, "0.5"}});
  std::set<std::string> inputs;
  for (const auto& [name, text] : snapshot())
    if (!ploven_output(name)) inputs.insert(name);
  const Files before = snapshot();
  const FaultRun run = run_plain(PLOVEN_BIN, "");
  ASSERT_EQ(run.status, 0) << run.screen;
  std::set<std::string> names;
  for (const auto& [name, text] : snapshot()) names.insert(name);
  std::set<std::string> want = inputs;
  want.insert({"rmc.log", "rmc.coo.ini.1", "rmc.pdf.ini", "rmc.spe.ini.1"});
  EXPECT_EQ(names, want);
  for (const std::string& in : inputs) EXPECT_EQ(read_file(in), before.at(in)) << in;
  EXPECT_NE(read_file("rmc.log").find(" PLOVEN END (initialization only)\n"), std::string::npos);
  EXPECT_NE(read_file("rmc.spe.ini.1"), before.at("rmc.spe.ini.1"));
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
      const FaultRun next = refused_start();
      EXPECT_EQ(next.status, 1) << what << "\n" << next.screen;
      EXPECT_FALSE(fs::exists(".ploven.group")) << what;
      EXPECT_EQ(temporaries(), std::set<std::string>{}) << what;
      // Where no run has left its outputs, the refused start's log takes its name.
      if (fs::exists("rmc.log") && read_file("rmc.log").find("no such file: rmc.par") != std::string::npos) {
        EXPECT_FALSE(fs::exists("rmc.cyc")) << what;
        fs::remove("rmc.log");
      }
      EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << what;
    }
    // What a rerun reads of the box is whole: the continuation runs again.
    if (std::string(s.name) == "exafs") {
      EXPECT_EQ(run_plain(PLOVEN_BIN, "").status, 0);
    }
  }
}

// SIGTERM while a file is written: the run ends after the move it is at, writes the
// outputs of a periodic output, says in the log where it stopped, and ends 128 + 15;
// before its cycles it ends with the files of the last run.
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
      // Stopped before its cycles, the run leaves the last run's log where that run's
      // outputs stand: its own would describe outputs the folder does not hold.
      const auto last_log = p.inputs.find("rmc.log");
      if (run.screen.find(" STOPPED BY SIGTERM BEFORE THE RMC CYCLES") != std::string::npos &&
          last_log != p.inputs.end()) {
        EXPECT_EQ(read_file("rmc.log"), last_log->second) << what;
      } else {
        EXPECT_NE(read_file("rmc.log").find(" STOPPED BY SIGTERM "), std::string::npos) << what;
      }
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
  const Files before = snapshot();
  const FaultRun run = run_plain(PLOVEN_BIN, "");
  EXPECT_EQ(run.status, 1) << run.screen;
  const std::string message = " INCOO: input error in line:          201 of rmc.coo.1: the row is cut\n";
  EXPECT_NE(run.screen.find(message), std::string::npos) << run.screen;
  EXPECT_TRUE(snapshot() == before);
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
    EXPECT_EQ(during.count(".ploven.group"), 1u) << stop.file;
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

// Links and second names planted at the names of PLOVEN's temporaries (its log's, the
// start's, the periodic outputs', the lowest box's, the closing fit file's and the
// record's), leading to a file outside the folder, which stays byte for byte whatever
// comes. A symbolic link there before the start stops the run at that output, naming it
// and what to do, and stays; a second name there before the start is the user's own
// plain file, which the start removes as a temporary a killed run left. One put there
// during the run, or put in the place of a temporary being written, stops the run naming
// it; the folder then holds one run's files.
TEST(FaultsPloven, NoOutputGoesThroughALinkPlantedAtItsTemporary) {
  SKIP_WITHOUT_FAULTS();
  TempDir dir;
  const Prepared p = prepare(kScenarios[0]);
  const std::string outside = fresh_directory("suite-outside") + "/box";
  write_file(outside, "not ours\n");
  auto expect_outside = [&](const std::string& what) {
    EXPECT_EQ(read_file(outside), "not ours\n") << what;
    EXPECT_EQ(fs::hard_link_count(outside), 1u) << what;
  };
  for (const char* name :
       {"rmc.log", "rmc.coo.ini.1", "rmc.cyc", "rmc.coo.1", "rmc.coo.min.1", "axs.fit", ".ploven.group"}) {
    const std::string tmp = std::string(name) + ".part";
    restore(p.inputs);
    fs::create_symlink(outside, tmp);
    FaultRun run = run_plain(PLOVEN_BIN, "");
    EXPECT_EQ(run.status, 1) << name << "\n" << run.screen;
    EXPECT_NE(run.screen.find(in_the_way_line(name, "a symbolic link")), std::string::npos) << name << "\n"
                                                                                            << run.screen;
    EXPECT_EQ(fs::read_symlink(tmp), outside) << name;
    expect_outside(name);
    fs::remove(tmp);
    EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << name;

    restore(p.inputs);
    fs::create_hard_link(outside, tmp);
    run = run_plain(PLOVEN_BIN, "");
    EXPECT_EQ(run.status, 0) << name << "\n" << run.screen;
    EXPECT_EQ(run.screen.rfind(" ploven: temporaries a killed run left were removed (" + tmp + ")\n", 0), 0u)
        << name << "\n"
        << run.screen;
    expect_outside(name);
  }
  // During the run: a second name put where the table's temporary goes, while the run
  // writes the spectrum of its first output; one put in the place of the table's
  // temporary, and of the log's while the start's outputs are written.
  const struct {
    Fault stop;
    const char* name;
    bool replaced;
  } during[] = {{{"rmc.spe.1", "stop", 1, 100}, "rmc.cyc", false},
                {{"rmc.cyc", "stop", 2, 10}, "rmc.cyc", true},
                {{"rmc.spe.ini.1", "stop", 1, 100}, "rmc.log", true}};
  for (const auto& d : during) {
    const std::string tmp = std::string(d.name) + ".part";
    const std::string what = tmp + (d.replaced ? " replaced" : " planted");
    restore(p.inputs);
    const std::string screen = fresh_directory("suite-first") + "/screen";
    const pid_t first = start_stopped(PLOVEN_BIN, d.stop, screen);
    ASSERT_GT(first, 0) << what;
    ASSERT_EQ(fs::exists(tmp), d.replaced) << what;
    fs::create_hard_link(outside, "planted");
    fs::rename("planted", tmp);
    EXPECT_EQ(resume(first), 1) << what << "\n" << read_file(screen);
    EXPECT_NE(read_file(screen).find(in_the_way_line(d.name, "a file of 2 links", d.replaced)), std::string::npos)
        << what << "\n"
        << read_file(screen);
    fs::remove_all(fs::path(screen).parent_path());
    EXPECT_EQ(read_file(outside), "not ours\n") << what;
    fs::remove(tmp);
    expect_outside(what);
    EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << what;
  }
  fs::remove_all(fs::path(outside).parent_path());
}

// A terminal that takes no line: the run ends with status 1 and says so on the error
// output, before its start's outputs take their names: every file of the last run
// stands, its log too.
TEST(FaultsPloven, ARunThatCannotWriteItsScreenEndsWithAFailureAndReplacesNoOutput) {
  SKIP_WITHOUT_FAULTS();
  TempDir dir;
  const Prepared p = prepare(kScenarios[0]);
  for (const LostTerminal lost : {LostTerminal::full_disk, LostTerminal::closed, LostTerminal::pipe_without_reader}) {
    restore(p.inputs);
    const FaultRun run = run_without_terminal(PLOVEN_BIN, "", lost);
    EXPECT_EQ(run.status, 1) << static_cast<int>(lost) << "\n" << run.screen;
    EXPECT_EQ(run.screen, "ploven: output error standard output: not every line was written\n");
    EXPECT_TRUE(snapshot() == p.inputs) << static_cast<int>(lost)
                                        << ": a file of the last run changed, or one was added";
  }
}

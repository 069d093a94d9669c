// Each tool on its example against faults at each of its outputs in turn: a full disk, a
// failed sync, close or rename, a SIGKILL and a SIGTERM while the file is written, and a
// file size limit. After each, every output holds its old content or the new one byte
// for byte, the status says the run failed, and the message names the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/runlock.h"
#include "support/e2e.h"
#include "support/faults.h"
#include "support/lock_holder.h"

namespace {

using namespace testing_support;

struct Tool {
  const char* name;
  const char* bin;
  std::function<void()> inputs = nullptr;  // else examples/tools/<name>
};

const Tool kTools[] = {{"rebin", REBIN_BIN},
                       {"quimbrel", QUIMBREL_BIN},
                       {"holmidran", HOLMIDRAN_BIN},
                       {"forsande", FORSANDE_BIN},
                       {"transformation", TRANSFORMATION_BIN},
                       {"dulmet", DULMET_BIN},
                       {"voskira", VOSKIRA_BIN},
                       {"lorvane", LORVANE_BIN},
                       {"substitute", SUBSTITUTE_BIN},
                       {"cylinder", CYLINDER_BIN},
                       {"pandrel", PANDREL_BIN},
                       {"teskol", TESKOL_BIN}};

// A tool's example: its inputs with an earlier version of every output beside them, what
// a run without a fault leaves, and its outputs.
struct Prepared {
  std::string answers;
  Files inputs;
  Expect expect;
  std::vector<std::string> outputs;
};

Prepared prepare(const Tool& t) {
  Prepared p;
  if (t.inputs) {
    t.inputs();
  } else {
    for (const auto& e : std::filesystem::directory_iterator(source_file(std::string("examples/tools/") + t.name)))
      copy_in(std::string("examples/tools/") + t.name + "/" + e.path().filename().string());
  }
  if (std::filesystem::exists("answers")) p.answers = read_file("answers");
  const Files inputs = snapshot();
  Versions versions;
  const FaultRun clean = run_recorded(t.bin, p.answers, versions);
  EXPECT_EQ(clean.status, 0) << t.name << "\n" << clean.screen;
  for (const auto& [name, text] : snapshot())
    if (!inputs.count(name) || inputs.at(name) != text) p.outputs.push_back(name);
  // Every output had an earlier version, which a failed run must leave.
  restore(inputs);
  for (const std::string& out : p.outputs) write_file(out, "earlier " + out + "\n");
  p.inputs = snapshot();
  p.expect.before = p.inputs;
  p.expect.versions = versions;
  restore(p.inputs);
  run_plain(t.bin, p.answers);
  p.expect.after = snapshot();
  // A log carries the process id of its run.
  p.expect.with_pid = {"voskira.log"};
  // lorvane's files carry the time of the run in their first line.
  for (const std::string& out : p.outputs)
    if (std::string(t.name) == "lorvane") p.expect.timed.insert(out);
  EXPECT_FALSE(p.outputs.empty()) << t.name;
  return p;
}

// Where a fault strikes inside an output: 100 bytes in, or halfway into a shorter one.
long inside(const Prepared& p, const std::string& out) {
  return std::min<long>(100, static_cast<long>(p.expect.after.at(out).size() / 2));
}

std::vector<std::string> broken(const Prepared& p, bool temporaries) { return p.expect.broken(temporaries); }

// The tool's parameter file, which a start refused for want of it is run without; empty
// for a tool that reads its answers.
std::string parameter_file(const Files& inputs) {
  std::string par;
  for (const auto& [name, text] : inputs)
    if (name.size() > 4 && name.substr(name.size() - 4) == ".par") par = name;
  return par;
}

TEST(FaultsTools, AFailedWriteSyncCloseOrRenameStopsTheToolNamingTheFileAndLeavesEveryOutputWhole) {
  SKIP_WITHOUT_FAULTS();
  for (const Tool& t : kTools) {
    TempDir dir;
    const Prepared p = prepare(t);
    for (const std::string& out : p.outputs)
      for (const char* action : {"enospc", "close", "sync", "rename"}) {
        // The sync and the rename of one output stand for those of the others.
        if (out != p.outputs.back() && (std::string(action) == "sync" || std::string(action) == "rename")) continue;
        restore(p.inputs);
        const FaultRun run = run_faulted(t.bin, p.answers, {out, action, 1, inside(p, out)});
        const std::string what = std::string(t.name) + ": " + out + " " + action;
        EXPECT_EQ(run.status, 1) << what << "\n" << run.screen;
        EXPECT_NE(run.screen.find(out), std::string::npos) << what << "\n" << run.screen;
        EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << what;
      }
  }
}

TEST(FaultsTools, AFileSizeLimitStopsTheToolNamingTheFile) {
  SKIP_WITHOUT_FAULTS();
  for (const Tool& t : kTools) {
    TempDir dir;
    const Prepared p = prepare(t);
    std::vector<std::string> big;
    for (const std::string& out : p.outputs)
      if (p.expect.after.at(out).size() > 1024) big.push_back(out);
    restore(p.inputs);
    const FaultRun run = run_limited(t.bin, p.answers, 1);
    if (big.empty()) {
      EXPECT_EQ(run.status, 0) << t.name << "\n" << run.screen;
      continue;
    }
    EXPECT_EQ(run.status, 1) << t.name << "\n" << run.screen;
    bool named = false;
    for (const std::string& out : big) named = named || run.screen.find(out) != std::string::npos;
    EXPECT_TRUE(named) << t.name << "\n" << run.screen;
    EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << t.name;
  }
}

// A SIGKILL or a SIGTERM while a file is written: every output is old or new; after a
// SIGKILL the next start leaves no temporary.
TEST(FaultsTools, ASigkillOrSigtermWhileAFileIsWrittenLeavesEveryOutputOldOrNew) {
  SKIP_WITHOUT_FAULTS();
  for (const Tool& t : kTools) {
    TempDir dir;
    const Prepared p = prepare(t);
    const std::string record = std::string(".") + t.name + ".group";
    const std::string par = parameter_file(p.inputs);
    for (const std::string& out : p.outputs) {
      const std::string what = std::string(t.name) + ": " + out;
      restore(p.inputs);
      FaultRun run = run_faulted(t.bin, p.answers, {out, "kill", 1, inside(p, out)});
      EXPECT_EQ(run.status, 128 + SIGKILL) << what << "\n" << run.screen;
      EXPECT_EQ(broken(p, true), std::vector<std::string>{}) << what << " (SIGKILL)";
      // The next start, refused, removes every temporary the kill left, of those held
      // before and of the file being written, and says so first.
      if (p.answers.empty()) std::filesystem::rename(par, par + ".aside");
      const FaultRun next = run_plain(t.bin, "");
      if (p.answers.empty()) std::filesystem::rename(par + ".aside", par);
      EXPECT_EQ(next.status, 1) << what << "\n" << next.screen;
      EXPECT_FALSE(std::filesystem::exists(record)) << what;
      const std::string said = repair_said(t.name, next.screen);
      EXPECT_TRUE(said == "as it was" || said == "temporaries") << what << "\n" << next.screen;
      EXPECT_NE(next.screen.find(std::string(" ") + t.name + ": temporaries a killed run left were removed ("),
                std::string::npos)
          << what << "\n"
          << next.screen;
      EXPECT_EQ(temporaries(), std::set<std::string>{}) << what;
      EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << what << " (the next start)";
      // SIGTERM: the temporaries go, and the screen names what was not written.
      restore(p.inputs);
      run = run_faulted(t.bin, p.answers, {out, "term", 1, inside(p, out)});
      EXPECT_EQ(run.status, 128 + SIGTERM) << what << "\n" << run.screen;
      EXPECT_NE(run.screen.find(std::string(" ") + t.name + ": stopped by SIGTERM: " + out + " not written\n"),
                std::string::npos)
          << what << "\n"
          << run.screen;
      EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << what << " (SIGTERM)";
    }
  }
}

// A SIGKILL at each step of the group taking its names (each rename of the record,
// written whole as each output is held and again before the first rename, each rename of
// an output, and each removal after them, the record's last), then a start that is
// refused (no answers, or no parameter file): it says first what it did, and leaves one
// whole set of outputs, the earlier one or the killed run's, no temporary, no record and
// no lock file; a clean start after it ends as a clean run does.
TEST(FaultsTools, AKillAtAnyStepOfTheOutputsTakingTheirNamesIsRepairedByTheNextStart) {
  SKIP_WITHOUT_FAULTS();
  for (const Tool& t : kTools) {
    TempDir dir;
    const Prepared p = prepare(t);
    const std::string record = std::string(".") + t.name + ".group";
    const std::string par = parameter_file(p.inputs);
    int killed = 0;
    std::set<std::string> seen;
    for (int step = 1;; ++step) {
      const std::string what = std::string(t.name) + ", step " + std::to_string(step);
      restore(p.inputs);
      const FaultRun run = run_faulted(t.bin, p.answers, {record, "step", step});
      if (run.status == 0) break;
      ASSERT_EQ(run.status, 128 + SIGKILL) << what << "\n" << run.screen;
      ++killed;
      if (step == 1) {
        // Another run of the tool holds the directory: the second touches nothing of it.
        const LockHolder other(t.name);
        const Files left = snapshot();
        EXPECT_EQ(run_plain(t.bin, p.answers).status, 1) << what;
        EXPECT_TRUE(snapshot() == left) << what;
      }
      if (p.answers.empty()) std::filesystem::rename(par, par + ".aside");
      const FaultRun refused = run_plain(t.bin, "");
      if (p.answers.empty()) std::filesystem::rename(par + ".aside", par);
      EXPECT_EQ(refused.status, 1) << what << "\n" << refused.screen;
      const std::string set = p.expect.which_set(p.outputs, p.expect.after);
      const std::string said = repair_said(t.name, refused.screen);
      seen.insert(said);
      EXPECT_NE(said, "") << what << "\n" << refused.screen;
      EXPECT_EQ(set, said == "finished" || said == "as that run's" ? "new" : "old") << what << ": " << said;
      EXPECT_EQ(p.expect.broken(false), std::vector<std::string>{}) << what;
      EXPECT_FALSE(std::filesystem::exists(record)) << what;
      EXPECT_EQ(run_plain(t.bin, p.answers).status, 0) << what;
      EXPECT_EQ(p.expect.which_set(p.outputs, p.expect.after), "new") << what;
      EXPECT_EQ(p.expect.broken(false), std::vector<std::string>{}) << what;
    }
    // The record as each output was held and before the renames, every output renamed
    // and its earlier file removed, then the record.
    if (std::string(t.name) == "dulmet") continue;
    const int outputs = static_cast<int>(p.outputs.size());
    EXPECT_EQ(killed, 3 * outputs + 2) << t.name;
    for (const char* said : {"temporaries", "as it was", "finished", "as that run's"})
      EXPECT_TRUE(seen.count(said)) << t.name << ": " << said;
    EXPECT_EQ(seen.count("undone"), outputs > 1 ? 1u : 0u) << t.name;
    // A clean start repairs as it begins; voskira's log says so first too.
    restore(p.inputs);
    ASSERT_EQ(run_faulted(t.bin, p.answers, {record, "step", outputs + 2}).status, 128 + SIGKILL) << t.name;
    const FaultRun clean = run_plain(t.bin, p.answers);
    EXPECT_EQ(clean.status, 0) << t.name;
    const std::string said =
        std::string(" ") + t.name + ": a run killed before its outputs took their names left every file as it was (";
    EXPECT_EQ(clean.screen.rfind(said, 0), 0u) << t.name << "\n" << clean.screen;
    if (std::string(t.name) == "voskira") {
      const std::string log = read_file("voskira.log");
      EXPECT_EQ(log.rfind(said, 0), 0u);
      // The rest is the log of any run.
      write_file("voskira.log", log.substr(log.find('\n', log.find('\n') + 1) + 1));
    }
    EXPECT_EQ(p.expect.which_set(p.outputs, p.expect.after), "new") << t.name;
  }
}

// A kill at each writing of the record (as each output is held, and whole and synced
// before the renames), as it begins: the record before it stands whole, and the next
// start removes every temporary, the record's own among them, the earlier outputs
// standing, and says so.
TEST(FaultsTools, AKillWhileTheRecordIsWrittenLeavesTheEarlierOutputs) {
  SKIP_WITHOUT_FAULTS();
  for (const Tool& t : kTools) {
    // dulmet replaces its file at each pass: it holds no group.
    if (std::string(t.name) == "dulmet") continue;
    TempDir dir;
    const Prepared p = prepare(t);
    const std::string record = std::string(".") + t.name + ".group";
    const std::string par = parameter_file(p.inputs);
    for (int nth = 1; nth <= static_cast<int>(p.outputs.size()) + 1; ++nth) {
      const std::string what = std::string(t.name) + ", writing " + std::to_string(nth);
      restore(p.inputs);
      const FaultRun run = run_faulted(t.bin, p.answers, {record, "kill", nth, 0});
      ASSERT_EQ(run.status, 128 + SIGKILL) << what << "\n" << run.screen;
      ASSERT_TRUE(std::filesystem::exists(record + ".part")) << what;
      ASSERT_EQ(std::filesystem::exists(record), nth > 1) << what;
      if (p.answers.empty()) std::filesystem::rename(par, par + ".aside");
      const FaultRun refused = run_plain(t.bin, "");
      if (p.answers.empty()) std::filesystem::rename(par + ".aside", par);
      EXPECT_EQ(repair_said(t.name, refused.screen), nth == 1 ? "temporaries" : "as it was") << what << "\n"
                                                                                             << refused.screen;
      EXPECT_EQ(temporaries(), std::set<std::string>{}) << what;
      EXPECT_FALSE(std::filesystem::exists(record)) << what;
      EXPECT_EQ(p.expect.which_set(p.outputs, p.expect.after), "old") << what;
      EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << what;
    }
  }
}

// Links and second names at every output's name, at its temporary's and at the record's
// temporary, leading to a file outside the folder, which stays byte for byte with its
// one name whatever comes. At an output's name either gives way to the file the run
// writes. At a temporary's, a symbolic link or another user's file stops the run naming
// it and what to do, writing no output; a second name there is the user's own plain
// file, which the start removes as a temporary a killed run left.
TEST(FaultsTools, NoOutputGoesThroughALinkAtItsNameOrItsTemporarys) {
  namespace fs = std::filesystem;
  std::vector<Tool> tools(std::begin(kTools), std::end(kTools));
  tools.push_back({"rieerr", RIEERR_BIN, [] {
                     for (const char* f : {"cu.xrd", "rie.par", "rmc.aff.1", "rmc.par"})
                       copy_in(std::string("examples/ploven/rietveld/") + f);
                   }});
  for (const Tool& t : tools) {
    TempDir dir;
    const Prepared p = prepare(t);
    const std::string outside = fresh_directory("suite-outside") + "/theirs";
    write_file(outside, "not ours\n");
    auto planted = [&](const std::string& what) {
      EXPECT_EQ(read_file(outside), "not ours\n") << what;
      EXPECT_EQ(fs::hard_link_count(outside), 1u) << what;
    };
    auto plant = [&](bool symbolic, const std::string& at) {
      fs::remove(at);
      if (symbolic) fs::create_symlink(outside, at);
      if (!symbolic) fs::create_hard_link(outside, at);
    };
    const std::string record = std::string(".") + t.name + ".group";
    std::vector<std::string> names = p.outputs;
    // dulmet replaces its file at each pass: it holds no group and has no record.
    if (std::string(t.name) != "dulmet") names.push_back(record);
    for (const std::string& name : names)
      for (const bool symbolic : {true, false}) {
        const std::string what = std::string(t.name) + ": " + name + (symbolic ? ", a link" : ", a second name");
        if (name != record) {
          restore(p.inputs);
          plant(symbolic, name);
          const FaultRun run = run_plain(t.bin, p.answers);
          EXPECT_EQ(run.status, 0) << what << "\n" << run.screen;
          EXPECT_EQ(fs::symlink_status(name).type(), fs::file_type::regular) << what;
          EXPECT_EQ(fs::hard_link_count(name), 1u) << what;
          EXPECT_EQ(p.expect.which_set(p.outputs, p.expect.after), "new") << what;
          planted(what);
        }
        const std::string tmp = name + ".part";
        restore(p.inputs);
        plant(symbolic, tmp);
        const FaultRun run = run_plain(t.bin, p.answers);
        planted(what + " at the temporary");
        if (symbolic) {
          EXPECT_EQ(run.status, 1) << what << "\n" << run.screen;
          EXPECT_NE(run.screen.find(in_the_way_line(name, "a symbolic link")), std::string::npos) << what << "\n"
                                                                                                  << run.screen;
          EXPECT_EQ(fs::read_symlink(tmp), outside) << what;
          fs::remove(tmp);
          if (std::string(t.name) != "dulmet") {
            EXPECT_EQ(p.expect.which_set(p.outputs, p.expect.after), "old") << what;
          }
        } else {
          EXPECT_EQ(run.status, 0) << what << "\n" << run.screen;
          const std::string said =
              " " + std::string(t.name) + ": temporaries a killed run left were removed (" + tmp + ")\n";
          EXPECT_EQ(run.screen.rfind(said, 0), 0u) << what << "\n" << run.screen;
          // voskira's log says it first too; the rest is the log of any run.
          if (std::string(t.name) == "voskira") {
            const std::string log = read_file("voskira.log");
            EXPECT_EQ(log.rfind(said, 0), 0u) << what;
            write_file("voskira.log", log.substr(said.size()));
          }
          EXPECT_EQ(p.expect.which_set(p.outputs, p.expect.after), "new") << what;
        }
        EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << what;
      }
    // Another user's record temporary, as one in a shared folder: named, and left (chown
    // needs root).
    if (std::string(t.name) == "dulmet" || ::geteuid() != 0) continue;
    restore(p.inputs);
    write_file(record + ".part", "theirs\n");
    ASSERT_EQ(::chown((record + ".part").c_str(), 4321, 4321), 0);
    const FaultRun run = run_plain(t.bin, p.answers);
    EXPECT_EQ(run.status, 1) << t.name << "\n" << run.screen;
    EXPECT_NE(run.screen.find(in_the_way_line(record, "a file of another user (uid 4321)")), std::string::npos)
        << t.name << "\n"
        << run.screen;
    EXPECT_EQ(read_file(record + ".part"), "theirs\n") << t.name;
    fs::remove(record + ".part");
    EXPECT_EQ(p.expect.which_set(p.outputs, p.expect.after), "old") << t.name;
    EXPECT_EQ(broken(p, false), std::vector<std::string>{}) << t.name;
  }
}

}  // namespace

namespace {

using namespace testing_support;

std::string working_directory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? buf : "";
}

}  // namespace

// While another process holds a tool's lock in the directory (as a run of it would), a
// second run stops at once naming the directory and that process, and touches no file.
TEST(FaultsTools, ARunWhereTheToolRunsAlreadyStopsAndTouchesNothing) {
  for (const Tool& t : kTools) {
    TempDir dir;
    for (const auto& e : std::filesystem::directory_iterator(source_file(std::string("examples/tools/") + t.name)))
      copy_in(std::string("examples/tools/") + t.name + "/" + e.path().filename().string());
    const std::string answers = std::filesystem::exists("answers") ? read_file("answers") : "";
    const LockHolder other(t.name);
    ASSERT_GT(other.pid(), 0) << t.name;
    const Files before = snapshot();
    const FaultRun run = run_plain(t.bin, answers);
    EXPECT_EQ(run.status, 1) << t.name;
    EXPECT_EQ(run.screen, std::string(" ") + t.name + ": the directory " + working_directory() +
                              " is in use by another " + t.name + " run (process " + std::to_string(other.pid()) +
                              "): nothing written\n")
        << t.name;
    EXPECT_EQ(snapshot(), before) << t.name;
  }
}

// A terminal that takes no line (a full disk, a closed standard output, a pipe nobody
// reads): the run ends with status 1 and says so on the error output, and every output
// stays as it was: the screen is checked before the outputs take their names.
TEST(FaultsTools, ARunThatCannotWriteItsScreenEndsWithAFailureAndReplacesNoOutput) {
  SKIP_WITHOUT_FAULTS();
  for (const Tool& t : kTools) {
    TempDir dir;
    const Prepared p = prepare(t);
    for (const LostTerminal lost : {LostTerminal::full_disk, LostTerminal::closed, LostTerminal::pipe_without_reader}) {
      restore(p.inputs);
      const FaultRun run = run_without_terminal(t.bin, p.answers, lost);
      const std::string what = std::string(t.name) + " " + std::to_string(static_cast<int>(lost));
      EXPECT_EQ(run.status, 1) << what << "\n" << run.screen;
      EXPECT_EQ(run.screen, std::string(t.name) + ": output error standard output: not every line was written\n")
          << what;
      EXPECT_TRUE(snapshot() == p.inputs) << what << ": an output was replaced, or a file left";
    }
  }
}

// orvo too: its session ends with status 1 when its screen was lost.
TEST(FaultsTools, AnOrvoSessionThatCannotWriteItsScreenEndsWithAFailure) {
  for (const LostTerminal lost : {LostTerminal::full_disk, LostTerminal::closed, LostTerminal::pipe_without_reader}) {
    TempDir dir;
    const FaultRun run = run_without_terminal(ORVO_BIN, "end\n", lost);
    EXPECT_EQ(run.status, 1) << static_cast<int>(lost) << "\n" << run.screen;
    EXPECT_EQ(run.screen, "orvo: output error standard output: not every line was written\n");
  }
}

// The record of a group of outputs that a start reads, over PLOVEN and every tool: a
// record planted by someone or something else, or naming anything but the program's own
// outputs as plain files of its user, stops the start touching nothing and naming the
// record; a folder copied while a record waited is left as it is, the start saying so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/faults.h"
#include "support/held_record.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

struct Program {
  const char* name;
  const char* bin;
  std::function<void()> inputs;  // its example, into the current directory
  int held;                      // the outputs its group holds; 0: every one it writes
};

void folder(const std::string& rel) {
  for (const auto& e : fs::directory_iterator(source_file(rel)))
    if (e.path().filename() != "SOURCES.md") copy_in(rel + "/" + e.path().filename().string());
}

std::function<void()> tool(const char* name) {
  return [name] { folder(std::string("examples/tools/") + name); };
}

// The copper foil's EXAFS example, two cycles: its start holds rmc.coo.ini.1, rmc.pdf.ini,
// rmc.spe.ini.1 and rmc.cyc.
void ploven_inputs() {
  folder("examples/ploven/exafs");
  auto par = read_lines("rmc.par");
  par.at(21) = "2";
  std::string text;
  for (const auto& l : par) text += l + "\n";
  write_file("rmc.par", text);
}

const Program kPrograms[] = {
    {"ploven", PLOVEN_BIN, ploven_inputs, 4},
    {"rieerr", RIEERR_BIN,
     [] {
       for (const char* f : {"cu.xrd", "rie.par", "rmc.aff.1", "rmc.par"})
         copy_in(std::string("examples/ploven/rietveld/") + f);
     },
     0},
    {"rebin", REBIN_BIN, tool("rebin"), 0},
    {"quimbrel", QUIMBREL_BIN, tool("quimbrel"), 0},
    {"holmidran", HOLMIDRAN_BIN, tool("holmidran"), 0},
    {"forsande", FORSANDE_BIN, tool("forsande"), 0},
    {"transformation", TRANSFORMATION_BIN, tool("transformation"), 0},
    {"dulmet", DULMET_BIN, tool("dulmet"), 0},
    {"voskira", VOSKIRA_BIN, tool("voskira"), 0},
    {"lorvane", LORVANE_BIN, tool("lorvane"), 0},
    {"substitute", SUBSTITUTE_BIN, tool("substitute"), 0},
    {"cylinder", CYLINDER_BIN, tool("cylinder"), 0},
    {"pandrel", PANDREL_BIN, tool("pandrel"), 0},
    {"teskol", TESKOL_BIN, tool("teskol"), 0},
};

// A program's example in the current directory: its inputs, its answers, the outputs a
// run writes, and one of its inputs that is no output.
struct Prepared {
  Files inputs;
  std::string answers, input;
  std::vector<std::string> outputs;
};

Prepared prepare(const Program& p) {
  Prepared r;
  p.inputs();
  r.inputs = snapshot();
  if (r.inputs.count("answers")) r.answers = r.inputs.at("answers");
  const FaultRun clean = run_plain(p.bin, r.answers);
  EXPECT_EQ(clean.status, 0) << p.name << "\n" << clean.screen;
  for (const auto& [name, text] : snapshot())
    if (!r.inputs.count(name) || r.inputs.at(name) != text) r.outputs.push_back(name);
  for (const auto& [name, text] : r.inputs)
    if (name != "answers" && std::find(r.outputs.begin(), r.outputs.end(), name) == r.outputs.end()) r.input = name;
  EXPECT_FALSE(r.outputs.empty()) << p.name;
  restore(r.inputs);
  return r;
}

// What a directory holds, a subdirectory's names too: each name with its kind, and a
// file's bytes or a link's target.
std::map<std::string, std::string> listing(const std::string& dir) {
  std::map<std::string, std::string> l;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const fs::file_status st = fs::symlink_status(e.path());
    struct stat s {};
    ::lstat(e.path().c_str(), &s);
    std::string& what = l[fs::relative(e.path(), dir).string()];
    what = "owner " + std::to_string(s.st_uid) + ", ";
    if (fs::is_symlink(st))
      what += "link to " + fs::read_symlink(e.path()).string();
    else if (fs::is_directory(st))
      what += "directory";
    else
      what += read_file(e.path().string());
  }
  return l;
}

// The state a group leaves while it takes its names, the file it replaces being made by
// make at name (a link, a directory, another user's file): the new file at name, the old
// one under its temporary's name, and their record's entry.
std::string swapped(const std::string& name, const std::function<void()>& make) {
  std::error_code ec;
  fs::remove_all(name, ec);
  make();
  write_file(name + ".part", "the new " + name + "\n");
  const std::string entry = held_record_entry(name + ".part", name);
  EXPECT_EQ(::renameat2(AT_FDCWD, (name + ".part").c_str(), AT_FDCWD, name.c_str(), RENAME_EXCHANGE), 0) << name;
  return entry;
}

// A record of an output of the program waiting under its temporary, whole.
std::string waiting(const std::string& program, const std::string& output) {
  write_file(output + ".part", "the new " + output + "\n");
  return held_record(program, {held_record_entry(output + ".part", output)});
}

}  // namespace

// Records planted in the working directory (the program run in a folder of a folder that
// holds a file x): one naming a path elsewhere, one naming ../x, one whose output's old
// file is a link to x or a directory, one naming an input, another user's record and one
// whose old file is another user's in a shared folder (mode 1777), an empty one and one
// cut in its head, another program's record, a link to a record and a directory at its
// name. Each stops the start, naming the record and saying what to do, and no file or
// folder changes, here or above.
TEST(HeldRecords, APlantedRecordStopsTheStartTouchingNothing) {
  const bool root = ::geteuid() == 0;
  if (!root) std::cout << "the records and files of another user are left out: they need chown, which only root has\n";
  for (const Program& p : kPrograms) {
    TempDir top;
    fs::create_directory("work");
    ASSERT_EQ(::chdir("work"), 0);
    const Prepared prep = prepare(p);
    const std::string out = prep.outputs.front(), record = std::string(".") + p.name + ".group";
    const std::string other = std::string(p.name) == "ploven" ? "rebin" : "ploven";
    const std::string up = top.path();
    const struct {
      const char* what;
      std::function<void()> plant;
      std::string said;
      bool needs_root = false;
    } cases[] = {
        {"a path elsewhere",
         [&] {
           write_file(up + "/x.part", "new x\n");
           write_file(record, held_record(p.name, {held_record_entry(up + "/x.part", up + "/x")}));
         },
         record + ", entry 1, names " + up + "/x, which is no output of " + p.name},
        {"a name above",
         [&] {
           write_file("../x.part", "new x\n");
           write_file(record, held_record(p.name, {held_record_entry("../x.part", "../x")}));
         },
         record + ", entry 1, names ../x, which is no output of " + p.name},
        {"an input",
         [&] {
           write_file(prep.input + ".part", "new\n");
           write_file(record, held_record(p.name, {held_record_entry(prep.input + ".part", prep.input)}));
         },
         record + ", entry 1, names " + prep.input + ", which is no output of " + p.name},
        {"an old file that is a link",
         [&] { write_file(record, held_record(p.name, {swapped(out, [&] { fs::create_symlink("../x", out); })})); },
         record + ", entry 1: " + out + ".part is a symbolic link, not a plain file of this user"},
        {"an old file that is a directory",
         [&] { write_file(record, held_record(p.name, {swapped(out, [&] { fs::create_directory(out); })})); },
         record + ", entry 1: " + out + ".part is a directory, not a plain file of this user"},
        {"another user's record in a shared folder",
         [&] {
           fs::permissions(".", fs::perms::all | fs::perms::sticky_bit);
           write_file(record, waiting(p.name, out));
           ASSERT_EQ(::chown(record.c_str(), 4321, 4321), 0);
         },
         record + " is a file of another user (uid 4321), no record of " + p.name + "'s outputs written by this user",
         true},
        {"another user's old file in a shared folder",
         [&] {
           fs::permissions(".", fs::perms::all | fs::perms::sticky_bit);
           write_file(record, held_record(p.name, {swapped(out, [&] {
                                            write_file(out, "theirs\n");
                                            ASSERT_EQ(::chown(out.c_str(), 4321, 4321), 0);
                                          })}));
         },
         record + ", entry 1: " + out + ".part is a file of another user (uid 4321), not a plain file of this user",
         true},
        {"an empty record", [&] { write_file(record, ""); }, record + " is empty"},
        {"a cut head", [&] { write_file(record, "held outputs of " + std::string(p.name).substr(0, 3)); },
         record + " is cut short at line 1"},
        {"another program's record", [&] { write_file(record, waiting(other, out)); },
         record + " is no record of " + p.name + "'s outputs (version 3)"},
        {"a link to a record",
         [&] {
           write_file(up + "/record", waiting(p.name, out));
           fs::create_symlink("../record", record);
         },
         record + " is a symbolic link, no record of " + p.name + "'s outputs written by this user"},
        {"a directory", [&] { fs::create_directory(record); },
         record + " is a directory, no record of " + p.name + "'s outputs written by this user"},
    };
    for (const auto& c : cases) {
      const std::string what = std::string(p.name) + ": " + c.what;
      if (c.needs_root && !root) continue;
      restore(prep.inputs);
      fs::permissions(".", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
      for (const auto& e : fs::directory_iterator(up))
        if (e.path().filename() != "work") fs::remove_all(e.path());
      write_file(up + "/x", "not the program's\n");
      c.plant();
      const auto before = listing(up);
      const FaultRun run = run_plain(p.bin, prep.answers);
      EXPECT_EQ(run.status, 1) << what << "\n" << run.screen;
      EXPECT_EQ(run.screen.substr(0, run.screen.find('\n') + 1), " " + std::string(p.name) + ": " + c.said +
                                                                     ": no file touched, nothing written; remove " +
                                                                     record + " after checking what wrote it\n")
          << what;
      EXPECT_TRUE(listing(up) == before) << what << ": a file changed";
    }
  }
}

// A folder copied (cp -a) while a group's record waited, a kill having come before its
// last output took its name (after a run before it): the copy's files are others, with
// other inodes. A start there touches nothing and says so, naming the record, the entry
// and what to check; once the record is removed as it says, the next start removes the
// temporaries. The folder copied is put right by its start as ever.
TEST(HeldRecords, AFolderCopiedWhileItsRecordWaitedIsLeftAsItIs) {
  SKIP_WITHOUT_FAULTS();
  for (const Program& p : kPrograms) {
    // dulmet replaces its file at each pass: it holds no group.
    if (std::string(p.name) == "dulmet") continue;
    TempDir top;
    fs::create_directory("work");
    ASSERT_EQ(::chdir("work"), 0);
    const Prepared prep = prepare(p);
    const std::string record = std::string(".") + p.name + ".group";
    const int held = p.held > 0 ? p.held : static_cast<int>(prep.outputs.size());
    ASSERT_EQ(run_plain(p.bin, prep.answers).status, 0) << p.name;
    // Each output held, the record before the renames, all renamed but the last.
    const FaultRun killed = run_faulted(p.bin, prep.answers, {record, "step", 2 * held + 1});
    ASSERT_EQ(killed.status, 128 + SIGKILL) << p.name << "\n" << killed.screen;
    ASSERT_TRUE(fs::exists(record)) << p.name;
    ASSERT_EQ(::chdir(".."), 0);
    ASSERT_EQ(std::system("cp -a work copy"), 0);
    ASSERT_EQ(::chdir("copy"), 0);
    // The lock file the kill left, which any start takes over and removes.
    fs::remove(std::string(".") + p.name + ".lock");
    const auto before = listing(".");
    const FaultRun run = run_plain(p.bin, prep.answers);
    EXPECT_EQ(run.status, 1) << p.name << "\n" << run.screen;
    const std::string line = run.screen.substr(0, run.screen.find('\n') + 1);
    EXPECT_EQ(line.rfind(" " + std::string(p.name) + ": " + record + ", entry ", 0), 0u) << p.name << "\n" << line;
    EXPECT_NE(line.find(" is not the file the record names (the folder copied, or the file changed, since): no file "
                        "touched, nothing written; remove " +
                        record + " after checking which run's each of "),
              std::string::npos)
        << p.name << "\n"
        << line;
    EXPECT_TRUE(listing(".") == before) << p.name << ": a file changed";
    fs::remove(record);
    const FaultRun next = run_plain(p.bin, prep.answers);
    EXPECT_EQ(repair_said(p.name, next.screen), "temporaries") << p.name << "\n" << next.screen;
    EXPECT_EQ(temporaries(), std::set<std::string>{}) << p.name;
    ASSERT_EQ(::chdir("../work"), 0);
    const FaultRun repaired = run_plain(p.bin, prep.answers);
    EXPECT_EQ(repair_said(p.name, repaired.screen), held > 1 ? "undone" : "as it was") << p.name << "\n"
                                                                                       << repaired.screen;
    EXPECT_EQ(temporaries(), std::set<std::string>{}) << p.name;
  }
}

// A repair whose rename fails (here the putting back of PLOVEN's third output, a kill
// having come before its fourth took its name) stops the start naming the record, the
// entry and the file; the record stays, and the next start puts the rest right.
TEST(HeldRecords, ARepairThatFailsStopsTheStartAndKeepsTheRecord) {
  SKIP_WITHOUT_FAULTS();
  const Program& p = kPrograms[0];
  TempDir top;
  prepare(p);
  ASSERT_EQ(run_plain(p.bin, "").status, 0);
  const Files last = snapshot();
  ASSERT_EQ(run_faulted(p.bin, "", {".ploven.group", "step", 2 * p.held + 1}).status, 128 + SIGKILL);
  const FaultRun failed = run_faulted(p.bin, "", {"rmc.spe.ini.1", "rename", 0});
  EXPECT_EQ(failed.status, 1) << failed.screen;
  EXPECT_EQ(failed.screen,
            " ploven: .ploven.group, entry 3: rmc.spe.ini.1.part: the outputs of a run killed while they took their "
            "names could not be put right (input/output error): nothing written; .ploven.group stays for the next "
            "start\n");
  EXPECT_TRUE(fs::exists(".ploven.group"));
  fs::rename("rmc.par", "rmc.par.aside");
  const FaultRun next = run_plain(p.bin, "");
  fs::rename("rmc.par.aside", "rmc.par");
  EXPECT_EQ(repair_said("ploven", next.screen), "undone") << next.screen;
  EXPECT_EQ(temporaries(), std::set<std::string>{});
  Files now = snapshot();
  for (const auto& [name, text] : last)
    if (name != "rmc.log") {
      EXPECT_EQ(now.count(name) ? now.at(name) : "(none)", text) << name;
    }
}

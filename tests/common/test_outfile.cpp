// An output file replaces its name only when committed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/logfile.h"
#include "common/outfile.h"
#include "common/textfile.h"
#include "support/held_record.h"
#include "support/socket.h"
#include "support/tempdir.h"

using namespace testing_support;

TEST(OutputFile, CommitReplacesAndAnUncommittedFileLeavesTheOldOne) {
  TempDir dir;
  write_file("out.dat", "old\n");
  {
    common::OutputFile f("out.dat");
    ASSERT_EQ(f.open(), 0);
    f.line("new, never committed");
    EXPECT_EQ(read_file("out.dat"), "old\n");
  }
  EXPECT_EQ(read_file("out.dat"), "old\n");
  EXPECT_FALSE(std::filesystem::exists("out.dat.part"));
  common::OutputFile f("out.dat");
  ASSERT_EQ(f.open(), 0);
  f.line("a");
  f.line("");
  EXPECT_EQ(f.commit(), 0);
  EXPECT_EQ(read_file("out.dat"), "a\n\n");
  EXPECT_FALSE(std::filesystem::exists("out.dat.part"));
}

TEST(OutputFile, AnOutputThatCannotBeOpenedReportsItsError) {
  TempDir dir;
  common::OutputFile f("no/such/dir/out.dat");
  EXPECT_NE(f.open(), 0);
  EXPECT_NE(f.commit(), 0);
}

namespace {

// Files above n bytes refused to this process (EFBIG) while the object lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t n) {
    old_sig_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit l = old_;
    l.rlim_cur = n;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_sig_);
  }

 private:
  rlimit old_{};
  void (*old_sig_)(int) = nullptr;
};

const std::string kLong(10000, 'x');

}  // namespace

// A write that fails (a file size limit, as a full disk) fails the commit with its errno
// and leaves the old file and no temporary; so does a TextFile closed after it.
TEST(OutputFile, AFailedWriteLeavesTheOldFile) {
  TempDir dir;
  write_file("out.dat", "old\n");
  {
    FileSizeLimit limit(4096);
    common::OutputFile f("out.dat", "prog");
    ASSERT_EQ(f.open(), 0);
    f.line(kLong);
    EXPECT_EQ(f.commit(), EFBIG);
    common::TextFile t;
    ASSERT_EQ(t.open("out.dat", "unknown"), 0);
    t.write_line(kLong);
    EXPECT_EQ(t.close(), EFBIG);
    common::OutputFile g("out.dat", "prog");
    g.open_or_stop();
    g.line(kLong);
    try {
      g.commit_or_stop();
      ADD_FAILURE() << "no stop";
    } catch (const common::RunStop& s) {
      EXPECT_EQ(s.message, "prog: output error out.dat: File too large");
    }
  }
  EXPECT_EQ(read_file("out.dat"), "old\n");
  EXPECT_FALSE(std::filesystem::exists("out.dat.part"));
}

// A TextFile written but not closed leaves the old file; "new" refuses a file that exists.
TEST(OutputFile, TextFileWritersTakeTheirNameWhenClosed) {
  TempDir dir;
  write_file("a.txt", "old\n");
  {
    common::TextFile t;
    ASSERT_EQ(t.open("a.txt", "unknown"), 0);
    t.write_line("new");
  }
  EXPECT_EQ(read_file("a.txt"), "old\n");
  common::TextFile t;
  EXPECT_EQ(t.open("a.txt", "new"), EEXIST);
  ASSERT_EQ(t.open("b.txt", "new"), 0);
  t.write_line("b");
  EXPECT_EQ(t.close(), 0);
  EXPECT_EQ(read_file("b.txt"), "b\n");
}

// A directory of the name is refused at the open, as opening it would be.
TEST(OutputFile, ADirectoryIsRefused) {
  TempDir dir;
  std::filesystem::create_directory("d");
  common::OutputFile f("d");
  EXPECT_EQ(f.open(), EISDIR);
  EXPECT_TRUE(std::filesystem::is_directory("d"));
}

// A link at an output's name is never written through, however the output is written:
// replaced whole, held in a group, a log in place or whole, a text file. The link itself
// gives way to the file, and what it leads to stays as it was: a file byte for byte, one
// in another directory, a chain of links, a directory, a FIFO (nothing goes into it), a
// name that is not made, a loop of links.
TEST(OutputFile, ALinkAtTheNameIsReplacedNeverWrittenThrough) {
  namespace fs = std::filesystem;
  const std::pair<const char*, const char*> links[] = {
      {"a file", "theirs.dat"},
      {"a file elsewhere", "results/table.dat"},
      {"a chain", "chain.link"},
      {"a directory", "results"},
      {"a FIFO", "fifo"},
      {"nothing", "nowhere.dat"},
      {"nothing in no directory", "none/table.dat"},
      {"a loop", "loop.link"},
  };
  const std::pair<const char*, std::function<int()>> writers[] = {
      {"whole",
       [] {
         common::OutputFile f("out.dat");
         if (const int rc = f.open(); rc != 0) return rc;
         f.line("new");
         return f.commit();
       }},
      {"held",
       [] {
         common::HeldOutputs held;
         common::OutputFile f("out.dat");
         if (const int rc = f.open(); rc != 0) return rc;
         f.line("new");
         if (const int rc = f.commit(); rc != 0) return rc;
         std::string failed;
         return held.commit(failed);
       }},
      {"log in place",
       [] {
         common::LogFile log("out.dat", "prog");
         if (const int rc = log.open(); rc != 0) return rc;
         log << "new\n";
         return log.close();
       }},
      {"log whole",
       [] {
         common::LogFile log("out.dat", "prog", common::LogFile::Writing::whole);
         if (const int rc = log.open(); rc != 0) return rc;
         log << "new\n";
         return log.close();
       }},
      {"text file",
       [] {
         common::TextFile t;
         if (const int rc = t.open("out.dat", "unknown"); rc != 0) return rc;
         t.write_line("new");
         return t.close();
       }},
  };
  for (const auto& [what, to] : links)
    for (const auto& [how, write] : writers) {
      SCOPED_TRACE(std::string(how) + ", a link to " + what);
      TempDir dir;
      fs::create_directory("results");
      write_file("results/table.dat", "results\n");
      write_file("theirs.dat", "theirs\n");
      fs::create_symlink("theirs.dat", "chain.link");
      fs::create_symlink("out.dat", "loop.link");
      ASSERT_EQ(::mkfifo("fifo", 0666), 0);
      const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
      fs::create_symlink(to, "out.dat");
      EXPECT_EQ(write(), 0);
      EXPECT_EQ(fs::symlink_status("out.dat").type(), fs::file_type::regular);
      EXPECT_EQ(read_file("out.dat"), "new\n");
      EXPECT_EQ(read_file("theirs.dat"), "theirs\n");
      EXPECT_EQ(read_file("results/table.dat"), "results\n");
      EXPECT_EQ(fs::read_symlink("chain.link"), "theirs.dat");
      EXPECT_EQ(fs::read_symlink("loop.link"), "out.dat");
      EXPECT_EQ(fs::status("fifo").type(), fs::file_type::fifo);
      char c;
      EXPECT_LE(::read(reader, &c, 1), 0);
      ::close(reader);
      EXPECT_FALSE(fs::exists("nowhere.dat"));
      EXPECT_FALSE(fs::exists("none"));
      EXPECT_FALSE(fs::exists(fs::symlink_status("out.dat.part")));
      EXPECT_EQ(std::distance(fs::directory_iterator("results"), fs::directory_iterator()), 1);
    }
}

// What cannot replace a link is refused, and the link stays: an append (a new file
// would lose the rows before), an output that must make a new file, one that refuses
// links (it asks first); a link put at the name while such an output is written is
// replaced all the same.
TEST(OutputFile, WhatCannotReplaceALinkRefusesIt) {
  namespace fs = std::filesystem;
  TempDir dir;
  write_file("theirs.dat", "theirs\n");
  fs::create_symlink("theirs.dat", "link.dat");
  fs::create_symlink("nowhere.dat", "dangling.dat");
  for (const char* name : {"link.dat", "dangling.dat"}) {
    common::OutputFile refusing(name, "", common::Links::refuse);
    EXPECT_EQ(refusing.open(), ELOOP) << name;
    common::OutputFile exclusive(name);
    EXPECT_EQ(exclusive.open(true), EEXIST) << name;
    EXPECT_EQ(common::append_whole(name, "row\n"), ELOOP) << name;
    int fd = -1;
    EXPECT_EQ(common::open_in_place(name, O_WRONLY | O_APPEND, fd), ELOOP) << name;
    EXPECT_EQ(fd, -1) << name;
    EXPECT_TRUE(fs::is_symlink(name)) << name;
  }
  common::OutputFile late("late.dat", "", common::Links::refuse);
  ASSERT_EQ(late.open(), 0);
  late.line("ours");
  fs::create_symlink("theirs.dat", "late.dat");
  ASSERT_EQ(late.commit(), 0);
  EXPECT_FALSE(fs::is_symlink("late.dat"));
  EXPECT_EQ(read_file("late.dat"), "ours\n");
  EXPECT_EQ(read_file("theirs.dat"), "theirs\n");
  EXPECT_FALSE(fs::exists("nowhere.dat"));
}

// Whatever holds the temporary's name already (a temporary a killed run left, a link to a
// file elsewhere, a second name of another file, a FIFO, a directory) is neither
// followed nor written nor removed: the output goes through the next free name.
TEST(OutputFile, ATakenTemporaryNameIsNeitherFollowedNorReused) {
  namespace fs = std::filesystem;
  struct Planted {
    const char* what;
    std::function<void()> plant;
  };
  const Planted cases[] = {
      {"stale file", [] { write_file("out.dat.part", "stale\n"); }},
      {"link", [] { fs::create_symlink("../elsewhere", "out.dat.part"); }},
      {"dangling link", [] { fs::create_symlink("nowhere", "out.dat.part"); }},
      {"hard link", [] { fs::create_hard_link("other", "out.dat.part"); }},
      {"fifo", [] { ASSERT_EQ(mkfifo("out.dat.part", 0600), 0); }},
      {"directory", [] { fs::create_directory("out.dat.part"); }},
      {"two names taken",
       [] {
         fs::create_symlink("../elsewhere", "out.dat.part");
         fs::create_symlink("../elsewhere", "out.dat.1.part");
       }},
  };
  for (const Planted& c : cases) {
    TempDir outer;
    write_file("elsewhere", "not ours\n");
    fs::create_directory("run");
    fs::current_path("run");
    write_file("out.dat", "old\n");
    write_file("other", "another file\n");
    c.plant();
    const fs::file_status planted = fs::symlink_status("out.dat.part");
    {
      common::OutputFile f("out.dat");
      ASSERT_EQ(f.open(), 0) << c.what;
      f.line("never committed");
    }
    EXPECT_EQ(read_file("out.dat"), "old\n") << c.what;
    common::OutputFile f("out.dat");
    ASSERT_EQ(f.open(), 0) << c.what;
    f.line("new");
    ASSERT_EQ(f.commit(), 0) << c.what;
    EXPECT_EQ(read_file("out.dat"), "new\n") << c.what;
    EXPECT_FALSE(fs::is_symlink("out.dat")) << c.what;
    EXPECT_EQ(read_file("../elsewhere"), "not ours\n") << c.what;
    EXPECT_EQ(read_file("other"), "another file\n") << c.what;
    EXPECT_EQ(fs::symlink_status("out.dat.part").type(), planted.type()) << c.what;
    EXPECT_FALSE(fs::exists("out.dat.2.part")) << c.what;
    fs::current_path("..");
  }
}

// A NUL ends a name early: the file that name would write is another one.
TEST(OutputFile, ANameWithANulIsRefused) {
  TempDir dir;
  common::OutputFile f(std::string("out") + '\0' + "x.mcm");
  EXPECT_EQ(f.open(), EINVAL);
  EXPECT_FALSE(std::filesystem::exists("out"));
  EXPECT_FALSE(std::filesystem::exists("out.part"));
}

// Held outputs wait under their temporary names; a run that ends without committing them
// leaves every old file, and a name written twice takes its last content.
// A link at a held output's name is replaced as the group takes its names, and stays
// while the group has not.
TEST(OutputFile, HeldOutputsTakeTheirNamesTogether) {
  TempDir dir;
  write_file("a", "old a\n");
  write_file("b", "old b\n");
  write_file("theirs", "theirs\n");
  std::filesystem::create_symlink("theirs", "l");
  auto write = [](const char* name, const char* text) {
    common::OutputFile f(name);
    ASSERT_EQ(f.open(), 0);
    f.line(text);
    ASSERT_EQ(f.commit(), 0);
  };
  {
    common::HeldOutputs held;
    write("a", "new a");
    write("b", "new b");
    write("l", "new l");
    EXPECT_EQ(read_file("a"), "old a\n");
    EXPECT_TRUE(std::filesystem::exists("a.part"));
  }
  EXPECT_EQ(read_file("a"), "old a\n");
  EXPECT_TRUE(std::filesystem::is_symlink("l"));
  for (const char* name : {"a.part", "b.part", "l.part"}) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  {
    common::HeldOutputs held;
    write("a", "first a");
    write("b", "new b");
    write("l", "new l");
    write("a", "second a");
    std::string failed;
    EXPECT_EQ(held.commit(failed), 0);
  }
  EXPECT_EQ(read_file("a"), "second a\n");
  EXPECT_EQ(read_file("b"), "new b\n");
  EXPECT_FALSE(std::filesystem::is_symlink("l"));
  EXPECT_EQ(read_file("l"), "new l\n");
  EXPECT_EQ(read_file("theirs"), "theirs\n");
  for (const char* name : {"a.part", "b.part", "l.part"}) EXPECT_FALSE(std::filesystem::exists(name)) << name;
}

// A group set aside holds only what is committed inside a Use of it, a group of its own
// nested in it included; outside one, and after it, outputs take their names at once.
TEST(OutputFile, AGroupSetAsideHoldsOnlyWhatItsUseCommits) {
  TempDir dir;
  auto write = [](const char* name, const char* text) {
    common::OutputFile f(name);
    ASSERT_EQ(f.open(), 0);
    f.line(text);
    ASSERT_EQ(f.commit(), 0);
  };
  for (const bool taken : {false, true}) {
    for (const char* name : {"held", "inner", "at.once", "after"}) std::filesystem::remove(name);
    {
      common::HeldOutputs group(common::HeldOutputs::Aside{});
      {
        const common::HeldOutputs::Use use(group);
        write("held", "held");
        common::HeldOutputs inner(common::HeldOutputs::Aside{});
        const common::HeldOutputs::Use inner_use(inner);
        write("inner", "inner");
        std::string failed;
        EXPECT_EQ(inner.commit(failed), 0);
      }
      write("at.once", "at once");
      EXPECT_TRUE(std::filesystem::exists("inner"));
      EXPECT_TRUE(std::filesystem::exists("at.once"));
      EXPECT_FALSE(std::filesystem::exists("held"));
      std::string failed;
      if (taken) {
        EXPECT_EQ(group.commit(failed), 0);
      }
    }
    write("after", "after");
    EXPECT_EQ(std::filesystem::exists("held"), taken);
    EXPECT_FALSE(std::filesystem::exists("held.part"));
    EXPECT_EQ(read_file("after"), "after\n");
  }
}

// A rename that fails part of the way through the group (a directory put at the third
// output's name since it was opened) puts back the ones before it: the file the first
// replaced stands again, the same file, the second, which had none, has none again, and
// the link the third replaced stands again; nothing of the group is left once it goes.
TEST(OutputFile, HeldOutputsPutBackTheOnesBeforeARenameThatFails) {
  TempDir dir;
  write_file("a", "old a\n");
  write_file("c", "old c\n");
  write_file("theirs", "theirs\n");
  std::filesystem::create_symlink("theirs", "l");
  struct stat was {};
  ASSERT_EQ(::stat("a", &was), 0);
  {
    common::HeldOutputs held;
    for (const char* name : {"a", "b", "l", "c", "d"}) {
      common::OutputFile f(name);
      ASSERT_EQ(f.open(), 0);
      f.line(std::string("new ") + name);
      ASSERT_EQ(f.commit(), 0);
    }
    std::filesystem::remove("c");
    std::filesystem::create_directory("c");
    write_file("c/inside", "x\n");
    std::string failed;
    EXPECT_EQ(held.commit(failed), EISDIR);
    EXPECT_EQ(failed, "c");
    EXPECT_EQ(read_file("a"), "old a\n");
    struct stat now {};
    ASSERT_EQ(::stat("a", &now), 0);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_FALSE(std::filesystem::exists("b"));
    EXPECT_EQ(std::filesystem::read_symlink("l"), "theirs");
    EXPECT_FALSE(std::filesystem::exists("d"));
  }
  for (const char* name : {"a.part", "b.part", "l.part", "c.part", "d.part"})
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(name))) << name;
  EXPECT_EQ(read_file("a"), "old a\n");
  EXPECT_EQ(std::filesystem::read_symlink("l"), "theirs");
  EXPECT_EQ(read_file("theirs"), "theirs\n");
  EXPECT_TRUE(std::filesystem::is_directory("c"));
}

namespace {

// The outputs of the program "prog" in the tests of its record.
const common::OutputNames kProgOutputs = common::output_patterns({"a", "b", "c", "t.#"});

common::HeldRepair repair() { return common::repair_held("prog", kProgOutputs); }

// What the directory holds: each name with its kind and content (a link's target).
std::map<std::string, std::string> listing() {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> l;
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string n = e.path().filename().string();
    const fs::file_status st = fs::symlink_status(e.path());
    if (fs::is_symlink(st))
      l[n] = "link to " + fs::read_symlink(e.path()).string();
    else if (fs::is_directory(st))
      l[n] = "directory";
    else
      l[n] = read_file(n);
  }
  return l;
}

std::string record_line(const std::string& tmp, const std::string& name, const std::string& ino = {}) {
  return held_record_entry(tmp, name, ino);
}

std::string record_of(const std::vector<std::string>& lines, const std::string& program = "prog") {
  return held_record(program, lines);
}

}  // namespace

// A group with a record: the record stands only while outputs are held and take their
// names, replaced whole as each is held (never a temporary of its own left); a group that
// fails takes it with its temporaries.
TEST(OutputFile, AGroupsRecordGoesWithTheGroup) {
  TempDir dir;
  write_file("a", "old a\n");
  auto write = [](const char* name) {
    common::OutputFile f(name);
    ASSERT_EQ(f.open(), 0);
    f.line(std::string("new ") + name);
    ASSERT_EQ(f.commit(), 0);
  };
  {
    common::HeldOutputs held("prog");
    write("a");
    const common::FileId first = common::link_id(".prog.group");
    write("b");
    EXPECT_EQ(read_file(".prog.group").rfind("held outputs of prog, version 2\n2\n", 0), 0u);
    EXPECT_NE(common::link_id(".prog.group").ino, first.ino);
    EXPECT_FALSE(std::filesystem::exists(".prog.group.part"));
    std::string failed;
    EXPECT_EQ(held.commit(failed), 0);
    EXPECT_FALSE(std::filesystem::exists(".prog.group"));
  }
  EXPECT_EQ(read_file("a"), "new a\n");
  {
    common::HeldOutputs held("prog");
    write("a");
    write("c");
    std::filesystem::create_directory("c");
    std::string failed;
    EXPECT_EQ(held.commit(failed), EISDIR);
  }
  EXPECT_FALSE(std::filesystem::exists(".prog.group"));
  EXPECT_FALSE(std::filesystem::exists("a.part"));
  EXPECT_EQ(read_file("a"), "new a\n");
  EXPECT_EQ(repair().found, common::HeldRepair::Found::nothing);
}

// The record names each output as soon as it is held: a kill while the run goes on (a
// start of minutes) leaves the next start the temporaries to remove, and every file as
// it was, which it says so; an output opened again leaves the record before its old
// temporary goes.
TEST(OutputFile, AKillWhileOutputsAreHeldLeavesTheirTemporariesToTheRepair) {
  TempDir dir;
  write_file("a", "old a\n");
  const pid_t child = ::fork();
  if (child == 0) {
    common::HeldOutputs held("prog");
    for (const char* name : {"a", "b", "a"}) {
      common::OutputFile f(name);
      if (f.open() != 0 || !f.line("new") || f.commit() != 0) ::_exit(1);
    }
    ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_TRUE(std::filesystem::exists("a.part"));
  EXPECT_TRUE(std::filesystem::exists("b.part"));
  const common::HeldRepair r = repair();
  EXPECT_EQ(r.found, common::HeldRepair::Found::unwritten);
  EXPECT_EQ(r.names, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(r.removed, (std::vector<std::string>{"a.part", "b.part"}));
  EXPECT_EQ(common::held_repair_message("prog", r),
            (std::vector<std::string>{
                "prog: a run killed before its outputs took their names left every file as it was (b a)",
                "prog: temporaries a killed run left were removed (a.part b.part)"}));
  EXPECT_EQ(listing(), (std::map<std::string, std::string>{{"a", "old a\n"}}));
}

// A record a start does not trust, or one that names anything but the program's outputs
// and their temporaries as plain files of the user, is refused before any file is
// touched, naming the record and the entry; the temporaries of the outputs stay too.
TEST(OutputFile, ARepairRefusesARecordItCannotTrustTouchingNothing) {
  namespace fs = std::filesystem;
  const bool root = ::geteuid() == 0;
  const std::string outside = fresh_directory("suite-outside");
  write_file(outside + "/file", "not ours\n");
  const struct {
    const char* what;
    std::function<void()> plant;  // the record (and what it names), with a waiting beside
    std::string said;             // what the refusal says of it
    bool needs_root = false;
  } cases[] = {
      {"another kind", [] { write_file(".prog.group", "garbage\n"); },
       ".prog.group is no record of prog's outputs (version 2)"},
      {"the record of another program",
       [] { write_file(".prog.group", record_of({record_line("a.part", "a")}, "other")); },
       ".prog.group is no record of prog's outputs (version 2)"},
      {"a record of the version before", [] { write_file(".prog.group", "held outputs\n1\n"); },
       ".prog.group is no record of prog's outputs (version 2)"},
      {"empty", [] { write_file(".prog.group", ""); }, ".prog.group is empty"},
      {"a cut head", [] { write_file(".prog.group", "held outputs of pr"); }, ".prog.group is cut short at line 1"},
      {"cut in an entry",
       [] {
         const std::string r = record_of({record_line("a.part", "a"), record_line("b.part", "b")});
         write_file(".prog.group", r.substr(0, r.size() - 12));
       },
       ".prog.group is cut short at line 4"},
      {"no entry", [] { write_file(".prog.group", record_of({})); }, ".prog.group names no output"},
      {"a number past the largest",
       [] { write_file(".prog.group", record_of({record_line("a.part", "a", "18446744073709551616")})); },
       ".prog.group cannot be read at line 3"},
      {"a path elsewhere",
       [&] {
         write_file(outside + "/file.part", "new\n");
         write_file(".prog.group", record_of({record_line(outside + "/file.part", outside + "/file")}));
       },
       ".prog.group, entry 1, names " + outside + "/file, which is no output of prog"},
      {"a name above",
       [] {
         fs::create_directory("sub");
         ASSERT_EQ(::chdir("sub"), 0);
         write_file("../a.part", "new a\n");
         const std::string line = record_line("../a.part", "../a");
         ASSERT_EQ(::chdir(".."), 0);
         fs::remove_all("sub");
         write_file(".prog.group", record_of({line}));
       },
       ".prog.group, entry 1, names ../a, which is no output of prog"},
      {"an input",
       [] {
         write_file("in.part", "new\n");
         write_file(".prog.group", record_of({record_line("in.part", "in")}));
       },
       ".prog.group, entry 1, names in, which is no output of prog"},
      {"another output's temporary", [] { write_file(".prog.group", record_of({record_line("b.part", "a")})); },
       ".prog.group, entry 1, names b.part as the temporary of a, which it is not"},
      {"an output named twice",
       [] {
         write_file("a.1.part", "new a\n");
         write_file(".prog.group", record_of({record_line("a.part", "a"), record_line("a.1.part", "a")}));
       },
       ".prog.group, entry 2, names a, which entry 1 names too"},
      {"a link", [&] { fs::create_symlink(outside + "/record", ".prog.group"); },
       ".prog.group is a symbolic link, no record of prog's outputs written by this user"},
      {"a directory", [] { fs::create_directory(".prog.group"); },
       ".prog.group is a directory, no record of prog's outputs written by this user"},
      {"another user's record",
       [] {
         write_file(".prog.group", record_of({record_line("a.part", "a")}));
         ASSERT_EQ(::chown(".prog.group", 4321, 4321), 0);
       },
       ".prog.group is a file of another user (uid 4321), no record of prog's outputs written by this user", true},
      {"an old file that is a directory",
       [] {
         fs::remove("a");
         fs::create_directory("a");
         write_file(".prog.group", record_of({record_line("a.part", "a")}));
         ASSERT_EQ(::renameat2(AT_FDCWD, "a.part", AT_FDCWD, "a", RENAME_EXCHANGE), 0);
       },
       ".prog.group, entry 1: a.part is a directory, not a plain file of this user"},
      {"an old file that is a link",
       [&] {
         fs::remove("a");
         fs::create_symlink(outside + "/file", "a");
         write_file(".prog.group", record_of({record_line("a.part", "a")}));
         ASSERT_EQ(::renameat2(AT_FDCWD, "a.part", AT_FDCWD, "a", RENAME_EXCHANGE), 0);
       },
       ".prog.group, entry 1: a.part is a symbolic link, not a plain file of this user"},
      {"an old file of another user",
       [] {
         ASSERT_EQ(::chown("a", 4321, 4321), 0);
         write_file(".prog.group", record_of({record_line("a.part", "a")}));
         ASSERT_EQ(::renameat2(AT_FDCWD, "a.part", AT_FDCWD, "a", RENAME_EXCHANGE), 0);
       },
       ".prog.group, entry 1: a.part is a file of another user (uid 4321), not a plain file of this user", true},
      {"a file replaced since",
       [] {
         write_file(".prog.group", record_of({record_line("a.part", "a"), record_line("b.part", "b")}));
         fs::remove("b.part");
         write_file("b.part", "someone else's\n");
       },
       ".prog.group, entry 2: b.part is not the file the record names (the folder copied, or the file changed, "
       "since)"},
      {"an inode number of 20 digits",
       [] { write_file(".prog.group", record_of({record_line("a.part", "a", "18446744073709551615")})); },
       ".prog.group, entry 1: a.part is not the file the record names (the folder copied, or the file changed, "
       "since)"},
  };
  for (const auto& c : cases) {
    if (c.needs_root && !root) {
      std::cout << "skipped without root (a file of another user needs chown): " << c.what << "\n";
      continue;
    }
    TempDir dir;
    write_file("a", "old a\n");
    write_file("in", "an input\n");
    write_file("a.part", "new a\n");
    write_file("b.part", "new b\n");
    write_file("c.part", "new c\n");
    c.plant();
    const auto before = listing();
    const common::HeldRepair r = repair();
    EXPECT_EQ(r.found, common::HeldRepair::Found::refused) << c.what;
    EXPECT_TRUE(listing() == before) << c.what << ": a file was touched";
    EXPECT_EQ(read_file(outside + "/file"), "not ours\n") << c.what;
    const std::vector<std::string> lines = common::held_repair_message("prog", r);
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_EQ(
        lines[0].rfind("prog: " + c.said + ": no file touched, nothing written; remove .prog.group after checking ", 0),
        0u)
        << c.what << "\n"
        << lines[0];
  }
  fs::remove_all(outside);
}

// The messages of a refusal say what to do.
TEST(OutputFile, ARefusedRecordSaysWhatToCheck) {
  TempDir dir;
  write_file(".prog.group", "garbage\n");
  EXPECT_EQ(common::held_repair_message("prog", repair()),
            std::vector<std::string>{"prog: .prog.group is no record of prog's outputs (version 2): no file touched, "
                                     "nothing written; remove .prog.group after checking what wrote it"});
  write_file("a.part", "new a\n");
  write_file("b.part", "new b\n");
  write_file(".prog.group", record_of({record_line("a.part", "a"), record_line("b.part", "b")}));
  // As cp -a leaves a folder: the same names and bytes, other files.
  for (const char* n : {"a.part", "b.part"}) {
    const std::string text = read_file(n);
    std::filesystem::remove(n);
    write_file(n, text);
  }
  EXPECT_EQ(
      common::held_repair_message("prog", repair()),
      std::vector<std::string>{"prog: .prog.group, entry 1: a.part is not the file the record names (the folder "
                               "copied, or the file changed, since): no file touched, nothing written; remove "
                               ".prog.group after checking which run's each of a b is: a start then removes their "
                               ".part files"});
}

// A start removes the temporaries of the program's outputs in the folder (and the
// record's), plain files of the user, whatever a killed run left them as: nothing else.
TEST(OutputFile, AStartRemovesTheTemporariesOfItsOwnOutputsAndNothingElse) {
  namespace fs = std::filesystem;
  TempDir dir;
  for (const char* n : {"a.part", "a.3.part", "t.2.part", "t.2.99.part", ".prog.group.part", "b"})
    write_file(n, std::string(n) + "\n");
  std::map<std::string, std::string> kept;
  for (const char* n : {"x.part", "t.part", "t.0.part", "t.10.part", "a.0.part", "a.100.part", "a.01.part",
                        ".other.group.part", "in", "b.pa"})
    write_file(n, std::string(n) + "\n");
  fs::create_directory("b.part");
  fs::create_symlink("in", "c.part");
  if (::geteuid() == 0) {
    write_file("t.3.part", "another user's\n");
    ASSERT_EQ(::chown("t.3.part", 4321, 4321), 0);
  }
  const auto untouched = [] {
    auto l = listing();
    for (const char* n : {"a.part", "a.3.part", "t.2.part", "t.2.99.part", ".prog.group.part"}) l.erase(n);
    return l;
  }();
  const common::HeldRepair r = repair();
  EXPECT_EQ(r.found, common::HeldRepair::Found::nothing);
  EXPECT_EQ(r.removed, (std::vector<std::string>{".prog.group.part", "a.3.part", "a.part", "t.2.99.part", "t.2.part"}));
  EXPECT_TRUE(listing() == untouched);
  EXPECT_EQ(common::held_repair_message("prog", r),
            std::vector<std::string>{
                "prog: temporaries a killed run left were removed (.prog.group.part a.3.part a.part t.2.99.part "
                "t.2.part)"});
  EXPECT_EQ(common::held_repair_message("prog", repair()), std::vector<std::string>{});
}

// The names of patterns: '#' a digit 1 to 9, '*' one or more digits.
TEST(OutputFile, OutputPatternsTakeOnlyTheirNames) {
  const common::OutputNames names = common::output_patterns({"rmc.cyc", "rmc.coo.#", "rmc.coo.#.p*", "l.#.#"});
  for (const char* yes : {"rmc.cyc", "rmc.coo.1", "rmc.coo.9", "rmc.coo.1.p7", "rmc.coo.2.p1000", "l.1.2"})
    EXPECT_TRUE(names(yes)) << yes;
  for (const char* no : {"rmc.cy", "rmc.cyc.part", "rmc.coo.0", "rmc.coo.10", "rmc.coo.", "rmc.coo.1.p", "rmc.coo.1.px",
                         "./rmc.cyc", "../rmc.cyc", "/x/rmc.cyc", "l.1.", "l.12"})
    EXPECT_FALSE(names(no)) << no;
  EXPECT_TRUE(common::is_temporary_of("a.part", "a"));
  EXPECT_TRUE(common::is_temporary_of("a.99.part", "a"));
  for (const char* no : {"a", "a.0.part", "a.100.part", "a.01.part", "a..part", "b.part", "a.x.part", "a.part.part"})
    EXPECT_FALSE(common::is_temporary_of(no, "a")) << no;
}

// A row appended whole, or not at all.
TEST(OutputFile, AppendWholeLeavesTheFileAsItWasOnAFailure) {
  TempDir dir;
  write_file("t.cyc", "head\n");
  EXPECT_EQ(common::append_whole("t.cyc", "row 1\n"), 0);
  {
    FileSizeLimit limit(4096);
    EXPECT_EQ(common::append_whole("t.cyc", kLong), EFBIG);
  }
  EXPECT_EQ(read_file("t.cyc"), "head\nrow 1\n");
  EXPECT_EQ(common::append_whole("none.cyc", "row\n"), ENOENT);
}

namespace {

// More than a file size limit of 4096 bytes lets the log "run.log" of "prog" take: the stop
// comes from the output that met it, naming the log.
void expect_size_stop(common::LogFile& log) {
  try {
    log << kLong << kLong << kLong << kLong << kLong << kLong << kLong;
    log.flush();
    ADD_FAILURE() << "no stop";
  } catch (const common::RunStop& s) {
    EXPECT_EQ(s.message, "prog: output error run.log: File too large");
  }
}

}  // namespace

// A log whose write fails stops the run from the output that met it, naming the log; it
// takes nothing more after that, so that the stop's message can still be written.
TEST(LogFile, AFailedWriteStopsTheRunOnce) {
  TempDir dir;
  FileSizeLimit limit(4096);
  common::LogFile log("run.log", "prog");
  ASSERT_EQ(log.open(), 0);
  log << "first line\n";
  expect_size_stop(log);
  EXPECT_TRUE(log.failed());
  log.exceptions(std::ios::goodbit);
  log.clear();
  log << "more\n";
  log.flush();
  EXPECT_NE(log.close(), 0);
}

// A log written whole replaces the earlier one only when it is closed: a run that stops
// before, or whose log cannot be written, leaves the earlier log as it was.
TEST(LogFile, ALogWrittenWholeReplacesTheEarlierOneWhenClosed) {
  TempDir dir;
  write_file("run.log", "earlier\n");
  {
    common::LogFile log("run.log", "prog", common::LogFile::Writing::whole);
    ASSERT_EQ(log.open(), 0);
    log << "first line\n";
    log.flush();
    EXPECT_EQ(read_file("run.log"), "earlier\n");
  }
  EXPECT_EQ(read_file("run.log"), "earlier\n");
  EXPECT_FALSE(std::filesystem::exists("run.log.part"));
  {
    FileSizeLimit limit(4096);
    common::LogFile log("run.log", "prog", common::LogFile::Writing::whole);
    ASSERT_EQ(log.open(), 0);
    expect_size_stop(log);
    EXPECT_NE(log.close(), 0);
  }
  EXPECT_EQ(read_file("run.log"), "earlier\n");
  EXPECT_FALSE(std::filesystem::exists("run.log.part"));
  common::LogFile log("run.log", "prog", common::LogFile::Writing::whole);
  ASSERT_EQ(log.open(), 0);
  log << "the new log\n";
  EXPECT_EQ(log.close(), 0);
  EXPECT_EQ(read_file("run.log"), "the new log\n");
}

// An output whose name holds no file (a FIFO, a socket) is refused at once, however it is
// written: replaced whole, written in place, appended to; what stands there stays. The
// FIFO has a reader, so that an open that went through would not wait.
TEST(OutputFile, AnOutputThatIsNoFileIsRefusedAtOnce) {
  namespace fs = std::filesystem;
  TempDir dir;
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  const int reader = ::open("fifo", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  plant_socket("socket");
  for (const char* name : {"fifo", "socket"}) {
    common::OutputFile whole(name, "prog");
    EXPECT_EQ(whole.open(), ENXIO) << name;
    EXPECT_EQ(common::open_error_message("prog", name, ENXIO),
              std::string("prog: open file error           6 (not a regular file) ") + name);
    common::LogFile log(name, "prog");
    EXPECT_EQ(log.open(), ENXIO) << name;
    EXPECT_EQ(common::append_whole(name, "row\n"), ENXIO) << name;
    int fd = -1;
    EXPECT_EQ(common::open_in_place(name, O_WRONLY | O_CREAT | O_TRUNC, fd), ENXIO) << name;
    EXPECT_EQ(fd, -1) << name;
  }
  EXPECT_EQ(fs::status("fifo").type(), fs::file_type::fifo);
  EXPECT_EQ(fs::status("socket").type(), fs::file_type::socket);
  char c;
  EXPECT_LE(::read(reader, &c, 1), 0);  // nothing went into the FIFO
  ::close(reader);
  // A file is written in place as before: the same file, emptied first.
  write_file("t.log", "old text\n");
  struct stat was {};
  ASSERT_EQ(::stat("t.log", &was), 0);
  common::LogFile log("t.log", "prog");
  ASSERT_EQ(log.open(), 0);
  log << "new\n";
  EXPECT_EQ(log.close(), 0);
  EXPECT_EQ(read_file("t.log"), "new\n");
  struct stat now {};
  ASSERT_EQ(::stat("t.log", &now), 0);
  EXPECT_EQ(now.st_ino, was.st_ino);
}

// Two sessions writing one name: a write the user was asked about replaces only the file
// the question found. A file made, replaced or rewritten between the question and the
// commit stays byte for byte, and no temporary is left.
TEST(OutputFile, AWriteAskedAboutLeavesAFileMadeAfterTheQuestion) {
  namespace fs = std::filesystem;
  TempDir dir;
  struct Case {
    const char* what;
    bool existed;                     // a file stood there at the question
    std::function<void()> meanwhile;  // what another session does before the commit
    int expected;                     // commit's result
    const char* content;              // out.dat afterwards
  };
  auto replace_by_other = [] {
    write_file("other.tmp", "the other session\n");
    fs::rename("other.tmp", "out.dat");
  };
  const Case cases[] = {
      {"nothing there, nothing made", false, [] {}, 0, "ours\n"},
      {"nothing there, one made", false, [] { write_file("out.dat", "the other session\n"); }, EEXIST,
       "the other session\n"},
      {"a file there, left alone", true, [] {}, 0, "ours\n"},
      {"a file there, replaced by another", true, replace_by_other, EEXIST, "the other session\n"},
      {"a file there, rewritten in place", true,
       [] {
         std::FILE* f = std::fopen("out.dat", "a");
         std::fputs("more of the other session\n", f);
         std::fclose(f);
       },
       EEXIST, "asked about\nmore of the other session\n"},
      {"a file there, removed", true, [] { fs::remove("out.dat"); }, EEXIST, nullptr},
  };
  for (const Case& c : cases) {
    fs::remove("out.dat");
    if (c.existed) write_file("out.dat", "asked about\n");
    const common::FileId asked = common::file_id("out.dat");
    EXPECT_EQ(asked.exists, c.existed) << c.what;
    common::OutputFile f("out.dat");
    ASSERT_EQ(f.open(asked), 0) << c.what;
    f.line("ours");
    c.meanwhile();
    EXPECT_EQ(f.commit(), c.expected) << c.what;
    if (c.content)
      EXPECT_EQ(read_file("out.dat"), c.content) << c.what;
    else
      EXPECT_FALSE(fs::exists("out.dat")) << c.what;
    EXPECT_FALSE(fs::exists("out.dat.part")) << c.what;
  }
  // Found changed already at the opening, the write is refused before a byte is written.
  write_file("out.dat", "asked about\n");
  const common::FileId asked = common::file_id("out.dat");
  replace_by_other();
  common::TextFile t;
  EXPECT_EQ(t.open("out.dat", "unknown", &asked), EEXIST);
  EXPECT_EQ(read_file("out.dat"), "the other session\n");
}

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
#include <cstring>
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
// replaced whole, held in a group, a log as the run goes or whole, a text file. The link itself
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
      {"log live",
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

// A file of several links at an output's name is never written in place, however the
// output is written: replaced whole, held, a log, a text file, a file rewritten over its
// bytes (open_in_place) or added to (append_whole, which writes it new). Its other name,
// in another directory, keeps what it held, and the name takes the output.
TEST(OutputFile, AFileOfSeveralLinksAtTheNameIsNeverWrittenThrough) {
  namespace fs = std::filesystem;
  auto in_place = [](int flags, const char* text) {
    int fd = -1;
    if (const int rc = common::open_in_place("out.dat", flags, fd); rc != 0) return rc;
    const ssize_t n = ::write(fd, text, std::strlen(text));
    ::close(fd);
    return n == static_cast<ssize_t>(std::strlen(text)) ? 0 : EIO;
  };
  const struct {
    const char* how;
    std::function<int()> write;
    const char* result;
  } writers[] = {
      {"whole",
       [] {
         common::OutputFile f("out.dat");
         if (const int rc = f.open(); rc != 0) return rc;
         f.line("new");
         return f.commit();
       },
       "new\n"},
      {"held",
       [] {
         common::HeldOutputs held("prog");
         common::OutputFile f("out.dat");
         if (const int rc = f.open(); rc != 0) return rc;
         f.line("new");
         if (const int rc = f.commit(); rc != 0) return rc;
         std::string failed;
         return held.commit(failed);
       },
       "new\n"},
      {"log live",
       [] {
         common::LogFile log("out.dat", "prog");
         if (const int rc = log.open(); rc != 0) return rc;
         log << "new\n";
         return log.close();
       },
       "new\n"},
      {"log live in a group",
       [] {
         common::HeldOutputs held("prog");
         common::LogFile log("out.dat", "prog");
         if (const int rc = log.open(); rc != 0) return rc;
         log << "new\n";
         log.flush();
         std::string failed;
         if (const int rc = held.commit(failed); rc != 0) return rc;
         log << "more\n";
         return log.close();
       },
       "new\nmore\n"},
      {"log whole",
       [] {
         common::LogFile log("out.dat", "prog", common::LogFile::Writing::whole);
         if (const int rc = log.open(); rc != 0) return rc;
         log << "new\n";
         return log.close();
       },
       "new\n"},
      {"text file",
       [] {
         common::TextFile t;
         if (const int rc = t.open("out.dat", "unknown"); rc != 0) return rc;
         t.write_line("new");
         return t.close();
       },
       "new\n"},
      {"rewritten over its bytes", [&] { return in_place(O_WRONLY | O_CREAT, "new\n"); }, "new\n"},
      {"added to", [] { return common::append_whole("out.dat", "row\n"); }, "results\nrow\n"},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.how);
    TempDir dir;
    fs::create_directory("results");
    write_file("results/table.dat", "results\n");
    ASSERT_EQ(::chmod("results/table.dat", 0640), 0);
    fs::create_hard_link("results/table.dat", "out.dat");
    EXPECT_EQ(w.write(), 0);
    EXPECT_EQ(read_file("out.dat"), w.result);
    EXPECT_EQ(read_file("results/table.dat"), "results\n");
    EXPECT_EQ(fs::hard_link_count("results/table.dat"), 1u);
    EXPECT_EQ(fs::hard_link_count("out.dat"), 1u);
    EXPECT_FALSE(fs::exists("out.dat.part"));
  }
  // An open in place that may not make a new file refuses one of several links.
  TempDir dir;
  write_file("theirs.dat", "theirs\n");
  fs::create_hard_link("theirs.dat", "out.dat");
  int fd = -1;
  EXPECT_EQ(common::open_in_place("out.dat", O_WRONLY | O_APPEND, fd), EMLINK);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(read_file("theirs.dat"), "theirs\n");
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

// Whatever holds the temporary's name already (a temporary a killed write left, a link to
// a file elsewhere or to none, a second name of another file, a FIFO, a directory,
// another user's file) is neither followed nor written nor removed: the output fails,
// naming it and what to do, and the old file stays. So for a file written whole, one
// held in a group, a log written as the run goes and a log written whole.
TEST(OutputFile, ATakenTemporaryNameFailsTheOutputNamingIt) {
  namespace fs = std::filesystem;
  struct Planted {
    const char* what;
    std::function<void()> plant;
    const char* kind;
  };
  const Planted cases[] = {
      {"stale file", [] { write_file("out.dat.part", "stale\n"); }, "a file of this user"},
      {"link", [] { fs::create_symlink("../elsewhere", "out.dat.part"); }, "a symbolic link"},
      {"dangling link", [] { fs::create_symlink("nowhere", "out.dat.part"); }, "a symbolic link"},
      {"hard link", [] { fs::create_hard_link("other", "out.dat.part"); }, "a file of 2 links"},
      {"fifo", [] { ASSERT_EQ(mkfifo("out.dat.part", 0600), 0); }, "no plain file"},
      {"directory", [] { fs::create_directory("out.dat.part"); }, "a directory"},
      {"another user's file",
       [] {
         write_file("out.dat.part", "theirs\n");
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown("out.dat.part", 4321, 4321), 0);
         }
       },
       ::geteuid() == 0 ? "a file of another user (uid 4321)" : "a file of this user"},
  };
  const std::pair<const char*, std::function<int(std::string&)>> writers[] = {
      {"whole",
       [](std::string& way) {
         common::OutputFile f("out.dat", "prog");
         const int rc = f.open();
         way = f.in_the_way();
         try {
           f.open_or_stop();
         } catch (const common::RunStop& stop) {
           way += "\n" + stop.message;
         }
         return rc;
       }},
      {"held",
       [](std::string& way) {
         common::HeldOutputs held("prog");
         common::OutputFile f("out.dat", "prog");
         const int rc = f.open();
         way = f.in_the_way() + "\n" + common::in_the_way_message("prog", f.in_the_way(), "out.dat");
         return rc;
       }},
      {"log live",
       [](std::string& way) {
         common::LogFile log("out.dat", "prog");
         const int rc = log.open();
         way = log.in_the_way() + "\n" + log.open_message(rc);
         return rc;
       }},
      {"log whole",
       [](std::string& way) {
         common::LogFile log("out.dat", "prog", common::LogFile::Writing::whole);
         const int rc = log.open();
         way = log.in_the_way() + "\n" + log.open_message(rc);
         return rc;
       }},
  };
  for (const Planted& c : cases)
    for (const auto& [how, write] : writers) {
      SCOPED_TRACE(std::string(how) + ", " + c.what);
      TempDir outer;
      write_file("elsewhere", "not ours\n");
      fs::create_directory("run");
      fs::current_path("run");
      write_file("out.dat", "old\n");
      write_file("other", "another file\n");
      c.plant();
      const fs::file_status planted = fs::symlink_status("out.dat.part");
      std::string way;
      EXPECT_EQ(write(way), EEXIST);
      EXPECT_EQ(way, std::string("out.dat.part\nprog: out.dat.part is in the way of out.dat (") + c.kind +
                         "): out.dat not written; remove out.dat.part after checking what made it");
      EXPECT_EQ(read_file("out.dat"), "old\n");
      EXPECT_EQ(read_file("../elsewhere"), "not ours\n");
      EXPECT_EQ(read_file("other"), "another file\n");
      EXPECT_EQ(fs::symlink_status("out.dat.part").type(), planted.type());
      EXPECT_FALSE(fs::exists(".prog.group"));
      EXPECT_FALSE(fs::exists(".prog.group.part"));
      fs::current_path("..");
    }
}

// A temporary put in another's place while the output is written (a second name of a file
// elsewhere renamed over it) never takes the output's name: the output fails naming it,
// the old file and the file elsewhere stay; so written whole, held, and for a log written
// as the run goes, alone or in a group.
TEST(OutputFile, ATemporarySwappedWhileWrittenNeverTakesTheName) {
  namespace fs = std::filesystem;
  auto swap_in = [] {
    fs::create_hard_link("../elsewhere", "planted");
    fs::rename("planted", "out.dat.part");
  };
  // The line a stop gives, or "committed".
  auto stop_line = [](const std::function<void()>& commit) {
    try {
      commit();
    } catch (const common::RunStop& stop) {
      return stop.message;
    }
    return std::string("committed");
  };
  const std::pair<const char*, std::function<std::string()>> writers[] = {
      {"whole",
       [&] {
         common::OutputFile f("out.dat", "prog");
         EXPECT_EQ(f.open(), 0);
         f.line("new");
         swap_in();
         return stop_line([&] { f.commit_or_stop(); });
       }},
      {"held",
       [&] {
         common::HeldOutputs held("prog");
         common::OutputFile f("out.dat", "prog");
         EXPECT_EQ(f.open(), 0);
         f.line("new");
         EXPECT_EQ(f.commit(), 0);
         swap_in();
         return stop_line([&] { held.commit_or_stop("prog"); });
       }},
      {"log live in a group",
       [&] {
         common::HeldOutputs held("prog");
         common::LogFile log("out.dat", "prog");
         EXPECT_EQ(log.open(), 0);
         log << "new\n";
         log.flush();
         swap_in();
         return stop_line([&] { held.commit_or_stop("prog"); });
       }},
      {"log live alone",
       [&] {
         common::HeldOutputs held("prog");
         common::LogFile log("out.dat", "prog");
         EXPECT_EQ(log.open(), 0);
         swap_in();
         const int rc = log.take_name();
         EXPECT_FALSE(log.named());
         return rc == EEXIST ? common::in_the_way_message("prog", log.in_the_way(), "out.dat", true) : "committed";
       }},
  };
  for (const auto& [how, write] : writers) {
    SCOPED_TRACE(how);
    TempDir outer;
    write_file("elsewhere", "not ours\n");
    fs::create_directory("run");
    fs::current_path("run");
    write_file("out.dat", "old\n");
    EXPECT_EQ(write(),
              "prog: out.dat.part was replaced while out.dat was written (now a file of 2 links): out.dat "
              "not written; remove out.dat.part after checking what made it");
    EXPECT_EQ(read_file("out.dat"), "old\n");
    EXPECT_EQ(read_file("../elsewhere"), "not ours\n");
    EXPECT_EQ(read_file("out.dat.part"), "not ours\n");
    EXPECT_FALSE(fs::exists(".prog.group"));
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

std::string record_of(const std::vector<std::string>& lines, const std::string& program = "prog", int version = 3) {
  return held_record(program, lines, version);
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
    EXPECT_EQ(read_file(".prog.group").rfind("held outputs of prog, version 3\n2\n", 0), 0u);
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
  // A whole record in the form of this version whose head gives version v.
  const auto head_of = [](int v) {
    return [v] { write_file(".prog.group", record_of({record_line("a.part", "a")}, "prog", v)); };
  };
  // A record naming tmp, a file there, as the temporary of a.
  const auto naming_as_temporary = [](std::string tmp) {
    return [tmp] {
      write_file(tmp, "new a\n");
      write_file(".prog.group", record_of({record_line(tmp, "a")}));
    };
  };
  const auto not_its = [](const std::string& tmp) {
    return ".prog.group, entry 1, names " + tmp + " as the temporary of a, which it is not";
  };
  const struct {
    const char* what;
    std::function<void()> plant;  // the record (and what it names), with a waiting beside
    std::string said;             // what the refusal says of it
    bool needs_root = false;
  } cases[] = {
      {"another kind", [] { write_file(".prog.group", "garbage\n"); },
       ".prog.group is no record of prog's outputs (version 3)"},
      {"the record of another program",
       [] { write_file(".prog.group", record_of({record_line("a.part", "a")}, "other")); },
       ".prog.group is no record of prog's outputs (version 3)"},
      {"a record of the first version", [] { write_file(".prog.group", "held outputs\n1\n"); },
       ".prog.group is no record of prog's outputs (version 3)"},
      // Whole records in the form of this version whose head gives another: a reader that
      // took any version would act on them.
      {"the head of version 1 on this form", head_of(1), ".prog.group is no record of prog's outputs (version 3)"},
      {"the head of version 2 on this form", head_of(2), ".prog.group is no record of prog's outputs (version 3)"},
      {"the head of version 30 on this form", head_of(30), ".prog.group is no record of prog's outputs (version 3)"},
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
      {"a temporary of a name of another ending", naming_as_temporary("a.tmp"), not_its("a.tmp")},
      {"a temporary of a counted name", naming_as_temporary("a.1.part"), not_its("a.1.part")},
      {"a temporary of no dot before part", naming_as_temporary("apart"), not_its("apart")},
      {"a temporary of a name after .part", naming_as_temporary("a.part.x"), not_its("a.part.x")},
      {"a temporary of .part cut", naming_as_temporary("a."), not_its("a.")},
      {"an output named twice",
       [] {
         write_file(".prog.group", record_of({record_line("a.part", "a"), record_line("a.part", "a")}));
       },
       ".prog.group, entry 2, names a, which entry 1 names too"},
      {"a removal of a file that is not there",
       [] { write_file(".prog.group", record_of({held_removal_entry("c.part", "c")})); },
       ".prog.group cannot be read at line 3"},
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
            std::vector<std::string>{"prog: .prog.group is no record of prog's outputs (version 3): no file touched, "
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
  for (const char* n : {"a.part", "t.2.part", ".prog.group.part", "b"}) write_file(n, std::string(n) + "\n");
  std::map<std::string, std::string> kept;
  for (const char* n : {"x.part", "t.part", "t.0.part", "t.10.part", "a.0.part", "a.3.part", "t.2.99.part", "a.tmp",
                        "apart", ".other.group.part", "in", "b.pa"})
    write_file(n, std::string(n) + "\n");
  fs::create_directory("b.part");
  fs::create_symlink("in", "c.part");
  if (::geteuid() == 0) {
    write_file("t.3.part", "another user's\n");
    ASSERT_EQ(::chown("t.3.part", 4321, 4321), 0);
  }
  const auto untouched = [] {
    auto l = listing();
    for (const char* n : {"a.part", "t.2.part", ".prog.group.part"}) l.erase(n);
    return l;
  }();
  const common::HeldRepair r = repair();
  EXPECT_EQ(r.found, common::HeldRepair::Found::nothing);
  EXPECT_EQ(r.removed, (std::vector<std::string>{".prog.group.part", "a.part", "t.2.part"}));
  EXPECT_TRUE(listing() == untouched);
  EXPECT_EQ(
      common::held_repair_message("prog", r),
      std::vector<std::string>{"prog: temporaries a killed run left were removed (.prog.group.part a.part t.2.part)"});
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
  for (const char* no : {"a", "a.1.part", "a.99.part", "a..part", "b.part", "a.x.part", "a.part.part", "apart", "a.prt",
                         "a.part.x", ".part"})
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

// A log written as the run goes waits as its temporary, where a user can follow it, and
// takes its name with the group current at its open, then goes on through its descriptor;
// a group dropped leaves the earlier log as it was and the temporary goes with the log; a
// log can take its name alone after that.
TEST(LogFile, ALiveLogTakesItsNameWithItsGroup) {
  TempDir dir;
  write_file("run.log", "earlier\n");
  {
    common::LogFile log("run.log", "prog");
    {
      common::HeldOutputs held("prog");
      ASSERT_EQ(log.open(), 0);
      log << "first line\n";
      log.flush();
      EXPECT_EQ(read_file("run.log.part"), "first line\n");
      EXPECT_EQ(read_file("run.log"), "earlier\n");
    }
    EXPECT_FALSE(log.named());
    log << "the stop\n";
    log.flush();
    EXPECT_EQ(read_file("run.log.part"), "first line\nthe stop\n");
  }
  EXPECT_EQ(read_file("run.log"), "earlier\n");
  EXPECT_FALSE(std::filesystem::exists("run.log.part"));
  {
    common::LogFile log("run.log", "prog");
    {
      common::HeldOutputs held("prog");
      ASSERT_EQ(log.open(), 0);
      log << "kept alone\n";
    }
    EXPECT_EQ(log.take_name(), 0);
    EXPECT_TRUE(log.named());
    log << "after\n";
    EXPECT_EQ(log.close(), 0);
  }
  EXPECT_EQ(read_file("run.log"), "kept alone\nafter\n");
  common::LogFile log("run.log", "prog");
  common::HeldOutputs held("prog");
  ASSERT_EQ(log.open(), 0);
  log << "new\n";
  log.flush();
  common::OutputFile f("a");
  ASSERT_EQ(f.open(), 0);
  f.line("a");
  ASSERT_EQ(f.commit(), 0);
  // Held outputs are recorded at once; the log, which grows, only as the group takes its
  // names.
  EXPECT_EQ(read_file(".prog.group").find("run.log"), std::string::npos);
  std::string failed;
  ASSERT_EQ(held.commit(failed), 0);
  EXPECT_TRUE(log.named());
  log << "through the descriptor\n";
  log.flush();
  EXPECT_EQ(read_file("run.log"), "new\nthrough the descriptor\n");
  EXPECT_FALSE(std::filesystem::exists("run.log.part"));
  EXPECT_FALSE(std::filesystem::exists(".prog.group"));
}

// A group removes the files it is given with its outputs, plain files of the user only:
// they go as it takes its names, and come back where a rename fails part of the way.
TEST(OutputFile, AGroupRemovesFilesWithItsOutputs) {
  namespace fs = std::filesystem;
  auto write = [](const char* name) {
    common::OutputFile f(name);
    ASSERT_EQ(f.open(), 0);
    f.line(std::string("new ") + name);
    ASSERT_EQ(f.commit(), 0);
  };
  TempDir dir;
  for (const char* n : {"a", "b", "c", "x"}) write_file(n, std::string("old ") + n + "\n");
  fs::create_symlink("x", "t.1");
  fs::create_directory("t.2");
  if (::geteuid() == 0) {
    write_file("t.3", "another user's\n");
    ASSERT_EQ(::chown("t.3", 4321, 4321), 0);
  }
  const auto others = [] {
    auto l = listing();
    for (const char* n : {"a", "b", "c"}) l.erase(n);
    return l;
  }();
  {
    common::HeldOutputs held("prog");
    write("a");
    held.remove("b");
    for (const char* n : {"a", "t.1", "t.2", "t.3", "none"}) held.remove(n);
    write("c");
    fs::remove("c");
    fs::create_directory("c");
    std::string failed;
    EXPECT_EQ(held.commit(failed), EISDIR);
    EXPECT_EQ(failed, "c");
    EXPECT_EQ(read_file("a"), "old a\n");
    EXPECT_EQ(read_file("b"), "old b\n");
  }
  fs::remove("c");
  {
    common::HeldOutputs held("prog");
    write("a");
    held.remove("b");
    for (const char* n : {"a", "t.1", "t.2", "t.3", "none"}) held.remove(n);
    // Until the commit b stands, and the record names only what waits.
    EXPECT_EQ(read_file(".prog.group").find(" b\n"), std::string::npos);
    EXPECT_EQ(read_file("b"), "old b\n");
    std::string failed;
    EXPECT_EQ(held.commit(failed), 0);
  }
  auto want = others;
  want["a"] = "new a\n";
  EXPECT_TRUE(listing() == want);
}

// A kill while a group took its names leaves the files it removes as the others: put back
// where the group is undone, gone where it is finished.
TEST(OutputFile, ARepairPutsBackOrFinishesWhatTheGroupRemoved) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    bool a_kept, b_gone;  // a renamed with its old file kept, b removed
    common::HeldRepair::Found found;
    std::map<std::string, std::string> after;
  } cases[] = {
      {"b removed, a not renamed yet",
       false,
       true,
       common::HeldRepair::Found::undone,
       {{"a", "old a\n"}, {"b", "old b\n"}}},
      {"a renamed, b not removed yet",
       true,
       false,
       common::HeldRepair::Found::undone,
       {{"a", "old a\n"}, {"b", "old b\n"}}},
      {"both done", true, true, common::HeldRepair::Found::finished, {{"a", "new a\n"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file("a", "old a\n");
    write_file("a.part", "new a\n");
    write_file("b", "old b\n");
    write_file(".prog.group", record_of({record_line("a.part", "a"), held_removal_entry("b.part", "b")}));
    if (c.a_kept) {
      ASSERT_EQ(::renameat2(AT_FDCWD, "a.part", AT_FDCWD, "a", RENAME_EXCHANGE), 0);
    }
    if (c.b_gone) fs::rename("b", "b.part");
    const common::HeldRepair r = repair();
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.names, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(listing() == c.after);
  }
  // Once a name was replaced outright (no swap), the group is finished: b goes too.
  TempDir dir;
  write_file("a", "old a\n");
  write_file("a.part", "new a\n");
  write_file("b", "old b\n");
  write_file(".prog.group", record_of({record_line("a.part", "a"), held_removal_entry("b.part", "b")}));
  fs::rename("a.part", "a");
  const common::HeldRepair r = repair();
  EXPECT_EQ(r.found, common::HeldRepair::Found::finished);
  EXPECT_TRUE(listing() == (std::map<std::string, std::string>{{"a", "new a\n"}}));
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
  // A file stands in the way of none of them: a log replaces it with a new file, whose
  // mode it keeps.
  write_file("t.log", "old text\n");
  ASSERT_EQ(::chmod("t.log", 0640), 0);
  struct stat was {};
  ASSERT_EQ(::stat("t.log", &was), 0);
  common::LogFile log("t.log", "prog");
  ASSERT_EQ(log.open(), 0);
  log << "new\n";
  EXPECT_EQ(log.close(), 0);
  EXPECT_EQ(read_file("t.log"), "new\n");
  struct stat now {};
  ASSERT_EQ(::stat("t.log", &now), 0);
  EXPECT_NE(now.st_ino, was.st_ino);
  EXPECT_EQ(now.st_mode & 07777, 0640u);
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

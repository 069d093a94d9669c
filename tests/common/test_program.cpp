#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/freefmt.h"
#include "common/program.h"
#include "common/signals.h"
#include "common/textfile.h"
#include "support/tempdir.h"

namespace {

struct Ends {
  std::istringstream in;
  std::ostringstream out, log;
  common::Console con{in, out};
};

TEST(ProgramFrame, EachWayOutGivesItsStatusAndMessage) {
  common::ProgramFrame batch;
  batch.input_ended_message = "rebin: input ended";
  Ends a;
  batch.log = &a.log;
  EXPECT_EQ(common::run_program(a.con, batch, [] { return 0; }), 0);
  EXPECT_EQ(a.out.str(), "");

  Ends b;
  batch.log = &b.log;
  EXPECT_EQ(common::run_program(b.con, batch, []() -> int { throw common::RunStop{"inpar: input error"}; }), 1);
  EXPECT_EQ(b.out.str(), " inpar: input error\n");
  EXPECT_EQ(b.log.str(), " inpar: input error\n");

  Ends c;
  batch.log = &c.log;
  EXPECT_EQ(common::run_program(c.con, batch, [&] { return static_cast<int>(c.con.read().size()); }), 1);
  EXPECT_EQ(c.out.str(), " rebin: input ended\n");

  // orvo: the end of input ends the run as "end" does.
  Ends d;
  common::ProgramFrame orvo;
  orvo.input_ended_status = 0;
  EXPECT_EQ(common::run_program(d.con, orvo, [&] { return static_cast<int>(d.con.read().size()); }), 0);
  EXPECT_EQ(d.out.str(), " \n");
}

}  // namespace

TEST(OptionExit, HelpAndEveryOtherArgumentRefused) {
  const std::string help = "prog: does things.\nSee README.md.";
  const std::string refused = "usage: prog [-h | --help]\n";
  const struct {
    std::vector<const char*> args;
    std::optional<int> status;
    std::string err;
  } cases[] = {{{"prog"}, std::nullopt, ""},
               {{"prog", "-h"}, 0, ""},
               {{"prog", "--help"}, 0, ""},
               {{"prog", "-x"}, 2, "prog: unknown option -x\n" + refused},
               {{"prog", "-help"}, 2, "prog: unknown option -help\n" + refused},
               {{"prog", "--HELP"}, 2, "prog: unknown option --HELP\n" + refused},
               {{"prog", "-"}, 2, "prog: unknown option -\n" + refused},
               {{"prog", "-h", "--x"}, 2, "prog: unknown option --x\n" + refused},
               // A word is no input the programs take: refused as an option is, help or not.
               {{"prog", "h"}, 2, "prog: unexpected argument h\n" + refused},
               {{"prog", "rmc.par"}, 2, "prog: unexpected argument rmc.par\n" + refused},
               {{"prog", "x", "-h"}, 2, "prog: unexpected argument x\n" + refused},
               {{"prog", "-h", "x"}, 2, "prog: unexpected argument x\n" + refused},
               {{"prog", ""}, 2, "prog: unexpected argument \"\"\n" + refused}};
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(common::option_exit(static_cast<int>(c.args.size()), c.args.data(), help, out, err), c.status)
        << c.args.back();
    EXPECT_EQ(out.str(), c.status == 0 ? help + "\n" : "") << c.args.back();
    EXPECT_EQ(err.str(), c.err) << c.args.back();
  }
}

// Any other exception ends the run as a stop does, its text after the program's name.
TEST(ProgramFrame, AnExceptionOfNoKindEndsTheRunWithItsText) {
  testing_support::TempDir dir;  // the tool's lock is taken there
  std::istringstream in;
  std::ostringstream out;
  common::Console con(in, out);
  common::ProgramFrame frame = common::tool_frame("prog", common::output_patterns({"out"}));
  EXPECT_EQ(common::run_program(con, frame, []() -> int { throw std::runtime_error("cannot get file status"); }), 1);
  EXPECT_EQ(out.str(), " prog: cannot get file status\n");
}

// A run that asks for it only records a signal, to stop where it chooses.
TEST(StopSignals, ASignalOnlyAsksARunThatWantsItToStop) {
  common::StopSignals signals("prog", true);
  EXPECT_EQ(common::stop_signal(), 0);
  std::raise(SIGHUP);
  EXPECT_EQ(common::stop_signal(), SIGHUP);
  EXPECT_STREQ(common::signal_name(SIGHUP), "SIGHUP");
}

// Within StopPoints a stop asked, before the scope or in it, ends the stage at its next
// point, a row read from a file among them; outside, a point goes on and the run stops
// where it chooses; a tool's signal never reaches one (it ends the tool at once).
TEST(StopSignals, AStopAskedEndsAStageAtItsNextPoint) {
  {
    const common::StopSignals signals("prog", true);
    {
      const common::StopPoints points;
      EXPECT_NO_THROW(common::stop_point());
      std::raise(SIGINT);
      try {
        common::stop_point();
        ADD_FAILURE() << "no stop";
      } catch (const common::StoppedBySignal& s) {
        EXPECT_EQ(s.sig, SIGINT);
      }
      int n = 0;
      EXPECT_THROW(common::read_row("1", {&n}), common::StoppedBySignal);
    }
    EXPECT_NO_THROW(common::stop_point());
    EXPECT_EQ(common::stop_signal(), SIGINT);
    const common::StopPoints later;
    EXPECT_THROW(common::stop_point(), common::StoppedBySignal);
  }
  const common::StopPoints points;
  EXPECT_NO_THROW(common::stop_point());
}

// A FIFO without a writer: its open waits without end. A stop asked before the open
// ends the run's read at once; one asked inside the wait, before the call that waits,
// still ends that call (within a second), as one during the call does.
TEST(StopSignals, AStopAskedEndsAWaitForAnInput) {
  testing_support::TempDir dir;
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  {
    const common::StopSignals signals("prog", true);
    std::raise(SIGTERM);
    common::TextFile f;
    EXPECT_THROW(f.open("fifo", "old"), common::StoppedBySignal);
    std::string text;
    EXPECT_THROW(common::read_text_file("fifo", text), common::StoppedBySignal);
  }
  // Once the run's signals are gone, the stop it was asked stops no read after it.
  testing_support::write_file("plain", "1\n");
  std::string text;
  EXPECT_EQ(common::read_text_file("plain", text), 0);
  const common::StopSignals signals("prog", true);
  const common::InputWait wait;
  std::raise(SIGTERM);
  errno = 0;
  EXPECT_EQ(::open("fifo", O_RDONLY), -1);
  EXPECT_EQ(errno, EINTR);
  try {
    common::InputWait::check();
    ADD_FAILURE() << "no stop";
  } catch (const common::StoppedBySignal& s) {
    EXPECT_EQ(s.sig, SIGTERM);
  }
}

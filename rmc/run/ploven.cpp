#include "rmc/run/ploven.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/logfile.h"
#include "common/outfile.h"
#include "common/program.h"
#include "common/signals.h"
#include "common/text.h"
#include "rmc/input/coofile.h"
#include "rmc/input/outputs.h"
#include "rmc/run/cycle.h"
#include "rmc/run/data.h"
#include "rmc/run/pdfsetup.h"
#include "rmc/run/progress.h"
#include "rmc/run/run.h"
#include "rmc/run/startup.h"
#include "rmc/run/structure.h"

namespace rmc {

namespace {

// A signal that asked the run to stop: where it stopped goes to the log and the
// terminal, and the status tells which signal it was.
int stopped(RunIO& io, int sig, const std::string& where) {
  put_both(io, common::FreeLine());
  put_both(io, common::FreeLine() << std::string("STOPPED BY ") + common::signal_name(sig) + " " + where);
  return 128 + sig;
}

// The inputs of the run, as far as it has read rmc.par, that carry the name of an output:
// the boxes read in input modes r and p, a data file named so.
std::set<std::string> inputs_named_as_outputs(const Run& r) {
  std::set<std::string> in;
  if (r.inmode != InputMode::generate)
    for (int p = 0; p < r.nphas; ++p) in.insert(numbered_name(outputs::coo, p + 1));
  for (std::size_t d = 0; d < std::min(static_cast<std::size_t>(std::max(r.ndiff, 0)), r.set_files.size()); ++d)
    in.insert(common::rtrim(r.set_files(static_cast<int>(d))));
  for (std::size_t s = 0; s < std::min(static_cast<std::size_t>(std::max(r.nspec, 0)), r.spectra.size()); ++s)
    in.insert(common::rtrim(r.spectra[s].file.name));
  return in;
}

// The plain files of PLOVEN's output names in the working directory that are no inputs of
// the run: an earlier run's.
std::vector<std::string> earlier_outputs(const Run& r) {
  const common::OutputNames ours = ploven_outputs();
  const std::set<std::string> inputs = inputs_named_as_outputs(r);
  std::vector<std::string> found;
  if (DIR* d = ::opendir(".")) {
    while (const dirent* e = ::readdir(d))
      if (struct stat st;
          ours(e->d_name) && !inputs.count(e->d_name) && ::lstat(e->d_name, &st) == 0 && S_ISREG(st.st_mode))
        found.emplace_back(e->d_name);
    ::closedir(d);
  }
  return found;
}

// The files of an earlier run that this one neither writes at its start nor read go with
// the start's outputs, so that from then on the folder holds this run's files alone: a
// run without cycles leaves its own, a run with cycles adds those of each output to them.
void remove_earlier_outputs(common::HeldOutputs& held, const Run& r) {
  for (const std::string& name : earlier_outputs(r))
    if (!held.holds(name)) held.remove(name);
}

}  // namespace

int ploven(common::Console& con) {
  common::LogFile log(outputs::run_log, "ploven");
  common::ProgramFrame frame;
  frame.input_ended_message = "ploven: input ended";
  frame.log = &log;
  frame.program = "ploven";
  frame.stop_requested_by_signal = true;
  frame.one_run_per_directory = true;
  frame.outputs = ploven_outputs();
  std::vector<std::string> repair;
  frame.repair_notes = &repair;
  auto run = std::make_unique<rmc::Run>();
  // A run stopped before its outputs took their names leaves the folder as it was, the
  // last run's log included; where the folder holds no output of an earlier run its log
  // stays, so that a first run's stop can be read there.
  frame.at_end = [&log, &run] {
    if (log.named() || !earlier_outputs(*run).empty()) return;
    try {
      log.flush();
    } catch (const common::RunStop&) {
    }
    (void)log.take_name();
  };
  return common::run_program(con, frame, [&]() {
    rmc::begin_run(*run, con.out());
    // The set-up's outputs, the log among them, keep their temporary names until every
    // input has been read and the cycles begin, so that a refused input or a stop before
    // the cycles leaves the last run's files as they were: a stop drops them.
    std::optional<common::HeldOutputs> held(std::in_place, "ploven");
    if (const int rc = rmc::open_run_log(log); rc != 0) {
      frame.log = nullptr;
      con.line(log.open_message(rc));
      return 1;
    }
    for (const std::string& note : repair) log << ' ' << note << '\n';
    rmc::RunIO io{log, con.out()};
    // The set-up makes no move: a signal during it stops the run before its cycles. The
    // log is written at each stage, so that a log that cannot be is found early.
    auto before_cycles = [&] {
      log.flush();
      return common::stop_signal() != 0;
    };
    const std::string setup = "BEFORE THE RMC CYCLES";
    // A normal end: the log written whole and closed.
    auto done = [&] {
      if (const int rc = log.close(); rc != 0)
        throw common::RunStop{common::output_error_message("ploven", log.name(), rc)};
      return 0;
    };
    // Until then a signal ends the stage at hand at once (the histograms of a large box
    // take minutes): nothing of it is kept.
    std::optional<common::StopPoints> points(std::in_place);
    // A screen that lost a line fails the run before its outputs take their names.
    auto release = [&] {
      points.reset();
      log.flush();
      remove_earlier_outputs(*held, *run);
      const bool written = common::commit_after_screen(con, *held, "ploven");
      held.reset();
      if (!written) throw common::RunStop{common::screen_lost_message("ploven")};
    };
    auto stopped_in_setup = [&](int sig, const std::string& where) {
      held.reset();
      return stopped(io, sig, where);
    };
    try {
      rmc::size_run(*run, io);
      rmc::assemble_structure(*run, io);
      if (before_cycles()) return stopped_in_setup(common::stop_signal(), setup);
      rmc::assemble_data(*run, io);
      if (before_cycles()) return stopped_in_setup(common::stop_signal(), setup);
      rmc::setup_pdfs(*run, io);
      if (before_cycles()) return stopped_in_setup(common::stop_signal(), setup);
      if (!rmc::initial_chisq(*run, io)) {
        // A run without cycles has done its work: what it wrote stands.
        release();
        if (common::stop_signal()) return stopped(io, common::stop_signal(), "AFTER THE INITIALIZATION");
        return done();
      }
      if (before_cycles()) return stopped_in_setup(common::stop_signal(), setup);
      rmc::create_progress(*run, io);
      if (before_cycles()) return stopped_in_setup(common::stop_signal(), setup);
      release();
      rmc::run_cycles(*run, io);
      const Cycles& c = run->cyc;
      if (c.stopped_by)
        return stopped(io, c.stopped_by,
                       c.stop_atom == 0
                           ? "BEFORE RMC CYCLE " + std::to_string(c.icyc + 1)
                           : "IN RMC CYCLE " + std::to_string(c.icyc) + " BEFORE ATOM " + std::to_string(c.stop_atom) +
                                 " OF PHASE " + std::to_string(c.stop_phase));
      // The closing outputs take their names together.
      {
        common::HeldOutputs closing("ploven");
        rmc::final_results(*run, io);
        closing.commit_or_stop("ploven");
      }
      if (common::stop_signal()) return stopped(io, common::stop_signal(), "AFTER THE LAST RMC CYCLE");
      return done();
    } catch (const common::StoppedBySignal& s) {
      // Asked while an input's open or read waited (a FIFO at its name): no move was made.
      return stopped_in_setup(s.sig, setup);
    } catch (const rmc::ProgressTableError& e) {
      con.line(e.message);
      return 1;
    } catch (const std::bad_alloc&) {
      throw common::RunStop{"ERROR: not enough memory for the arrays of the run"};
    } catch (const std::length_error&) {
      throw common::RunStop{"ERROR: not enough memory for the arrays of the run"};
    } catch (const std::exception& e) {
      throw common::RunStop{std::string("ERROR: ") + e.what()};
    }
  });
}

}  // namespace rmc

#include "rmc/run/ploven.h"

#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/logfile.h"
#include "common/outfile.h"
#include "common/program.h"
#include "common/signals.h"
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
  return common::run_program(con, frame, [&]() {
    auto run = std::make_unique<rmc::Run>();
    rmc::begin_run(*run, con.out());
    if (const int rc = rmc::open_run_log(log); rc != 0) {
      frame.log = nullptr;
      con.line(common::open_error_message("ploven", log.name(), rc));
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
    // The set-up's outputs keep their temporary names until every input has been read and
    // the cycles begin, so that a refused input or a stop before the cycles leaves the
    // last run's outputs as they were: a stop drops them.
    std::optional<common::HeldOutputs> held(std::in_place, "ploven");
    // Until then a signal ends the stage at hand at once (the histograms of a large box
    // take minutes): nothing of it is kept.
    std::optional<common::StopPoints> points(std::in_place);
    // A screen that lost a line fails the run before its outputs take their names.
    auto release = [&] {
      points.reset();
      const bool written = !held || common::commit_after_screen(con, *held, "ploven");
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
      rmc::final_results(*run, io);
      if (common::stop_signal()) return stopped(io, common::stop_signal(), "AFTER THE LAST RMC CYCLE");
      return done();
    } catch (const common::StoppedBySignal& s) {
      // Asked while an input's open or read waited (a FIFO at its name): no move was made.
      return stopped_in_setup(s.sig, setup);
    } catch (const rmc::ProgressTableError& e) {
      con.line(common::open_error_message("ploven", e.name, e.err));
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

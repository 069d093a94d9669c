#include "rmc/run/ploven.h"

#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "common/program.h"
#include "rmc/run/cycle.h"
#include "rmc/run/data.h"
#include "rmc/run/pdfsetup.h"
#include "rmc/run/progress.h"
#include "rmc/run/run.h"
#include "rmc/run/startup.h"
#include "rmc/run/structure.h"

namespace rmc {

int ploven(common::Console& con) {
  std::ofstream log;
  common::ProgramFrame frame;
  frame.input_ended_message = "ploven: input ended";
  frame.log = &log;
  return common::run_program(con, frame, [&]() {
    auto run = std::make_unique<rmc::Run>();
    rmc::begin_run(*run, con.out());
    if (!rmc::open_run_log(log)) {
      con.line("ploven: open file error rmc.log");
      return 1;
    }
    rmc::RunIO io{log, con.out()};
    try {
      rmc::size_run(*run, io);
      rmc::assemble_structure(*run, io);
      rmc::assemble_data(*run, io);
      rmc::setup_pdfs(*run, io);
      if (!rmc::initial_chisq(*run, io)) return 0;
      rmc::create_progress(*run, io);
      rmc::run_cycles(*run, io);
      rmc::final_results(*run, io);
    } catch (const rmc::ProgressTableError& e) {
      con.line("ploven: open file error " + e.name);
      return 1;
    } catch (const std::bad_alloc&) {
      throw common::RunStop{"ERROR: not enough memory for the arrays of the run"};
    } catch (const std::length_error&) {
      throw common::RunStop{"ERROR: not enough memory for the arrays of the run"};
    } catch (const std::exception& e) {
      throw common::RunStop{std::string("ERROR: ") + e.what()};
    }
    return 0;
  });
}

}  // namespace rmc

// A PLOVEN run of the current directory taken through the driver up to its first cycle:
// start-up, structure, data, pair distributions and the initial models.
#pragma once
#include <fstream>
#include <memory>
#include <sstream>

#include "rmc/run/cycle.h"
#include "rmc/run/data.h"
#include "rmc/run/pdfsetup.h"
#include "rmc/run/run.h"
#include "rmc/run/startup.h"
#include "rmc/run/structure.h"

namespace bench {

struct PlovenSetUp {
  std::ofstream log{"rmc.log"};
  std::ostringstream term;
  rmc::RunIO io{log, term};
  std::unique_ptr<rmc::Run> run = std::make_unique<rmc::Run>();
  PlovenSetUp() {
    rmc::begin_run(*run, term);
    rmc::size_run(*run, io);
    rmc::assemble_structure(*run, io);
    rmc::assemble_data(*run, io);
    rmc::setup_pdfs(*run, io);
    rmc::initial_chisq(*run, io);
  }
};

}  // namespace bench

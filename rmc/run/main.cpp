// PLOVEN: the batch Reverse Monte Carlo program. It reads fixed-name files in the
// working directory and asks nothing; its only arguments are -h and --help.
#include <iostream>

#include "common/console.h"
#include "common/program.h"
#include "rmc/run/ploven.h"

namespace {

const char* const HELP =
    "ploven: Reverse Monte Carlo fit of atom boxes to EXAFS spectra, scattering and\n"
    "diffraction data and coordination constraints; no arguments and no questions. It\n"
    "reads rmc.par and, as rmc.par asks, rmc.ucc.N or rmc.coo.N, rmc.con, the data files,\n"
    "rmc.the.N with its FEFF path files, axs.par, rmc.aff.N, deb.par and rie.par in the\n"
    "directory where it starts, and writes rmc.log, rmc.cyc, the boxes rmc.coo.*, the\n"
    "tables rmc.pdf.* and the model tables of its data there; input files are only read.\n"
    "See README.md, section \"PLOVEN\".\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = common::option_exit(argc, argv, HELP, std::cout, std::cerr)) {
    // A file named here is not read: say where the inputs come from.
    if (*status == 2)
      std::cerr << "ploven: rmc.par and the other inputs are read from the working directory: start ploven there, "
                   "without arguments\n";
    return *status;
  }
  common::Console con(std::cin, std::cout);
  return rmc::ploven(con);
}

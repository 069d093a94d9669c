/*
 * Connects the standard streams to the command loop: console output passes through a ScreenBuf
 * laid over standard output, while input is read directly from standard input. An option that ends
 * the run returns its status before any of this is built; otherwise the loop's status is returned.
 */
#include <iostream>

#include "common/console.h"
#include "common/program.h"
#include "orvo/program/program.h"
#include "orvo/shell/context.h"
#include "orvo/shell/screen.h"

namespace {

const char* const HELP =
    "orvo: interactive XAFS analysis, driven by its prompts (no arguments).\n"
    "Start it in its home directory, which holds orvo.help and McMaster.dat; it reads\n"
    "orvo.pref there (creating it when missing) and writes the plot files gorvo and gnuorvo\n"
    "there. It reads and writes spectra, data files, fit reports and log books in the data\n"
    "directory it asks for. See README.md, section \"orvo\".\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = common::option_exit(argc, argv, HELP, std::cout, std::cerr)) return *status;
  orvo::ScreenBuf screen(std::cout.rdbuf(), orvo::utf8_terminal());
  std::ostream out(&screen);
  common::Console con(std::cin, out);
  orvo::Context ctx(con);
  const int status = orvo::run_orvo(ctx);
  // Destroying a std::ostream does not flush it, so output still held is pushed on here.
  out.flush();
  return status;
}

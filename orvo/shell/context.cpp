#include "orvo/shell/context.h"

#include <cstdlib>
#include <iostream>
#include <memory>

#include "orvo/shell/gnuplot.h"

namespace orvo {

Context::Context(common::Console& console) : con(console) {
  clock = [] {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
  };
  run_shell = [this](const std::string& cmd) {
    con.flush();
    std::cout.flush();
    int rc = std::system(cmd.c_str());
    (void)rc;
  };
  // Started at the first plot; ended, its last window left open, with the run.
  auto pipe = std::make_shared<GnuplotPipe>();
  gnuplot = [this, pipe](const std::string& commands) {
    con.flush();
    std::cout.flush();
    return pipe->draw(paths.home_directory, commands);
  };
}

}  // namespace orvo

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
  // Started at the first plot; ended, its last window left open, with the run. Without
  // a display and a terminal chosen it draws as text, and says so at the first plot.
  auto text = std::make_shared<bool>(needs_text_terminal(std::getenv("DISPLAY"), std::getenv("GNUTERM")));
  auto pipe = std::make_shared<GnuplotPipe>(*text ? "GNUTERM=dumb gnuplot -persist" : "gnuplot -persist");
  gnuplot = [this, pipe, text](const std::string& commands) {
    if (*text) {
      con.line("DISPLAY is not set: gnuplot draws the plots as text (GNUTERM=dumb)");
      *text = false;
    }
    con.flush();
    std::cout.flush();
    std::string drawn = pipe->draw(paths.home_directory, commands);
    if (pipe->failure().empty()) return drawn;
    // What it drew before it failed, then why; orvo goes on to the caller's pause.
    con.out() << drawn;
    con.line(pipe->failure());
    return std::string();
  };
}

}  // namespace orvo

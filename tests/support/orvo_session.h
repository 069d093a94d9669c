// An orvo context on scripted answers: the screen is captured, shell lines recorded,
// plots recorded, the clock fixed, both directories the test's working directory.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "orvo/shell/context.h"
#include "orvo/shell/files.h"

namespace testing_support {

struct OrvoSession {
  explicit OrvoSession(const std::string& answers = "") : in(answers), con(in, out), ctx(con) {
    ctx.paths.home_directory = ctx.paths.data_directory = orvo::current_directory();
    ctx.clock = [] {
      std::tm tm{};
      tm.tm_year = 2026 - 1900;
      tm.tm_mon = 2;
      tm.tm_mday = 3;
      tm.tm_hour = 14;
      tm.tm_min = 30;
      tm.tm_sec = 7;
      return tm;
    };
    ctx.run_shell = [this](const std::string& cmd) { shell_log.push_back(cmd); };
    ctx.gnuplot = [this](const std::string& commands) {
      plots.push_back(commands);
      return std::string();
    };
  }
  // New answers, appended to what is still unread.
  void answer(const std::string& more) {
    std::string rest(std::istreambuf_iterator<char>(in), {});
    in.clear();
    in.str(rest + more);
  }
  std::string screen() const { return out.str(); }

  std::istringstream in;
  std::ostringstream out;
  common::Console con;
  orvo::Context ctx;
  std::vector<std::string> shell_log;
  std::vector<std::string> plots;  // the commands of each plot handed to gnuplot
};

}  // namespace testing_support

#include "orvo/shell/context.h"

#include <cstdlib>
#include <iostream>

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
}

}  // namespace orvo

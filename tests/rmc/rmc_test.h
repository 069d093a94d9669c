// Helpers of the RMC unit tests: captured channels and the message of a stop.
#pragma once
#include <functional>
#include <sstream>
#include <string>

#include "common/console.h"
#include "rmc/input/runio.h"

namespace rmc_test {

struct Io {
  std::ostringstream log, term;
  rmc::RunIO io{log, term};
};

// The message of the stop that f ends with, or "(no stop)".
inline std::string stop_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const common::RunStop& s) {
    return s.message;
  }
  return "(no stop)";
}

}  // namespace rmc_test

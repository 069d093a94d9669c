// PLOVEN's body for the fuzz programs of its files (fuzz_program.h).
#include "common/console.h"
#include "fuzz_program.h"
#include "rmc/run/ploven.h"

namespace fuzzing {

void run_ploven(const Target& t, const uint8_t* data, std::size_t size) {
  run_program(t, data, size, [](std::istream& in, std::ostream& screen) {
    common::Console con(in, screen);
    return rmc::ploven(con);
  });
}

}  // namespace fuzzing

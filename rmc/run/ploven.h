// PLOVEN's whole run on a given terminal: the program's body, callable in-process.
#pragma once
#include "common/console.h"

namespace rmc {

// Reads the fixed-name files of the working directory, writes its tables and rmc.log
// there and its messages to con; returns the exit status.
int ploven(common::Console& con);

}  // namespace rmc

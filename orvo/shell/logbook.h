// The log book: the header of a saved data file and the result files the user names.
#pragma once
#include "orvo/shell/context.h"

namespace orvo {

// Works on its own buffers: the current data set is left as it was. Taken once the log
// book is written.
Outcome session(Context& ctx);

}  // namespace orvo

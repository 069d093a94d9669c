// Dialogue and saving steps of the edge-fit and background commands.
#pragma once
#include <array>
#include <string>

#include "kernels/dataset.h"
#include "orvo/shell/context.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// The prompt, then one integer read in free format; an answer that does not read as one
// is refused and the prompt shown again.
int ask_integer(Context& ctx, const char* prompt);

// Writes `out` (the columns to save, with the history and stored name of `ds`) as a data
// file of the type with the labels; the name it was written under becomes the stored
// name of `ds`. Left when the user left the writer's questions; taken when written, or
// when it could not be (said on the screen): the result stays, under the name it had.
[[nodiscard]] Outcome save_columns(Context& ctx, DataSet& ds, DataSet& out, const std::array<std::string, 5>& labels,
                                   const char* type);

}  // namespace orvo

/*
 * Reads one whole number for a command, and saves result columns so that the caller sees only two
 * outcomes, left or taken.
 */
#include "orvo/reduce/steps.h"

#include "common/freefmt.h"
#include "orvo/reduce/dialogue.h"
#include "orvo/shell/ask.h"
#include "orvo/shell/datafile.h"

namespace orvo {

int ask_integer(Context& ctx, const char* prompt) {
  NumberQuestion q{std::string(" ") + prompt};
  q.retry = NOT_READABLE;
  int n = 0;
  ask_numbers(ctx, q, {&n});
  return n;
}

Outcome save_columns(Context& ctx, DataSet& ds, DataSet& out, const std::array<std::string, 5>& labels,
                     const char* type) {
  // The writer may change this copy, so the set's own name is replaced only after a write that
  // succeeded.
  std::string stem = out.stem;
  const Outcome saved = write_columns(ctx, out, labels, out.title, type, stem);
  if (saved == Outcome::left) return saved;
  // A file not written names nothing: the set keeps its name.
  if (saved == Outcome::taken) ds.stem = stem;
  return Outcome::taken;
}

}  // namespace orvo

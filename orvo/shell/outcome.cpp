/*
 * Maps each outcome to a string literal, which the caller must not free.
 */
#include "orvo/shell/outcome.h"

namespace orvo {

const char* outcome_words(Outcome o) {
  switch (o) {
    case Outcome::taken:
      return "";
    case Outcome::left:
      return "was left";
    case Outcome::refused:
      return "refused its data";
    case Outcome::failed:
      return "failed";
    case Outcome::no_result:
      return "ended without a result";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

}  // namespace orvo

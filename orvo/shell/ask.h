// The number questions of every orvo dialogue: numbers read in free format, over further
// lines when one holds too few; an answer that does not read as them is asked again,
// saying why.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/freefmt.h"
#include "orvo/shell/context.h"

namespace orvo {

struct NumberQuestion {
  explicit NumberQuestion(std::string question) : line(std::move(question)) {}
  std::string line;        // the question as the screen shows it (written as it stands)
  bool escape = false;     // an escape word on the first answer line leaves
  bool finite = false;     // "nan" and "inf" read, but are refused
  std::string retry;       // a plain line written, the answer quoted after it, before the
                           // question is shown again (by default the answer and what was
                           // wanted)
  bool asked = false;      // the caller has shown the question the first time itself
  std::size_t width = 80;  // the answer field
};

// 0 when the items were read (stored only then), 1 when an escape word left. An answer
// to a question of whole numbers that holds more than them ("2,5" or "1 2" for one) is
// asked again, as it would go on as its first part.
int ask_numbers(Context& ctx, const NumberQuestion& q, const std::vector<common::FreeItem>& items);

// The plain question: the line as it stands, no escape, asked until the values read.
template <class... T>
void ask_numbers(Context& ctx, const std::string& line, T&... values) {
  ask_numbers(ctx, NumberQuestion{line}, std::vector<common::FreeItem>{&values...});
}

}  // namespace orvo

// Answers as the transform and import dialogues read them: 80-character lines, the
// dialogue escape tested first, numbers in free format asked again until they read.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/freefmt.h"
#include "orvo/shell/context.h"

namespace orvo {

// One answer; false when it is an escape word (the caller writes its exit line).
bool read_answer(Context& ctx, std::string& answer);
// Exactly that one letter (trailing blanks aside).
bool is_answer(const std::string& answer, std::string_view letter);

// Shows the prompt line and reads the items in free format, over further lines when
// one line holds too few; input that does not read shows the prompt again. The items
// keep their values unless the whole read succeeds ("nan" and "inf" are refused).
// False when the first answer line is an escape word.
bool read_free_items(Context& ctx, std::string_view prompt, const std::vector<common::FreeItem>& items);

template <class... T>
bool read_numbers(Context& ctx, std::string_view prompt, T&... values) {
  return read_free_items(ctx, prompt, std::vector<common::FreeItem>{&values...});
}

}  // namespace orvo

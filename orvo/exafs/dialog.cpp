/*
 * Small wrappers that take console input for the dialogues: a typed line passes through dia before
 * its caller compares it, and numbers go to ask_numbers with its escape and finite options
 * switched on.
 */
#include "orvo/exafs/dialog.h"

#include "common/text.h"
#include "orvo/shell/ask.h"
#include "orvo/shell/console_services.h"

namespace orvo {

bool read_answer(Context& ctx, std::string& answer) {
  answer = ctx.con.read(80);
  return dia(ctx, answer) == 0;
}

bool is_answer(const std::string& answer, std::string_view letter) { return common::same_field(answer, letter); }

bool read_free_items(Context& ctx, std::string_view prompt, const std::vector<common::FreeItem>& items) {
  NumberQuestion q{" " + std::string(prompt)};
  q.escape = true;
  q.finite = true;
  return ask_numbers(ctx, q, items) == 0;
}

}  // namespace orvo

#include "orvo/exafs/dialog.h"

#include <cmath>

#include "common/text.h"
#include "orvo/shell/console_services.h"

namespace orvo {

namespace {

// Typed "nan" or "inf" reads as a number but is no value a dialogue can use.
bool finite_items(const std::vector<common::FreeItem>& items) {
  for (const auto& it : items) {
    if (auto f = std::get_if<float*>(&it); f && !std::isfinite(**f)) return false;
    if (auto d = std::get_if<double*>(&it); d && !std::isfinite(**d)) return false;
  }
  return true;
}

}  // namespace

bool read_answer(Context& ctx, std::string& answer) {
  answer = ctx.con.read(80);
  return dia(ctx, answer) == 0;
}

bool is_answer(const std::string& answer, std::string_view letter) {
  return common::same_field(answer, letter);
}

bool read_free_items(Context& ctx, std::string_view prompt, const std::vector<common::FreeItem>& items) {
  for (;;) {
    ctx.con.line(prompt);
    std::string record;
    for (;;) {
      std::string line = ctx.con.read(80);
      if (record.empty() && dia(ctx, line)) return false;
      record += ' ';
      record += line;
      common::FreeStatus st = common::free_read(record, items);
      if (st == common::FreeStatus::ok && finite_items(items)) return true;
      if (st != common::FreeStatus::end_of_file) break;
    }
  }
}

}  // namespace orvo

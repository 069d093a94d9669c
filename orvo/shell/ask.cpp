#include "orvo/shell/ask.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "common/console.h"
#include "common/text.h"
#include "orvo/shell/console_services.h"

namespace orvo {

namespace {

using Value = std::variant<int, long long, float, double, std::string, bool>;

bool finite(const Value& v) {
  if (auto f = std::get_if<float>(&v)) return std::isfinite(*f);
  if (auto d = std::get_if<double>(&v)) return std::isfinite(*d);
  return true;
}

bool whole_number(const common::FreeItem& item) {
  return std::holds_alternative<int*>(item) || std::holds_alternative<long long*>(item);
}

// Whether the answer holds more than the items read: the rest of the line, which a read
// drops, is not blank.
bool more_than_read(const std::string& record, const common::FreeTrace& trace) {
  return record.find_first_not_of(" \t", std::min(trace.end, record.size())) != std::string::npos;
}

}  // namespace

int ask_numbers(Context& ctx, const NumberQuestion& q, const std::vector<common::FreeItem>& items) {
  // Work on copies, so that the caller's values change only with a whole read.
  std::vector<Value> work(items.size());
  std::vector<common::FreeItem> targets(items.size());

  bool show = !q.asked;
  for (;;) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::visit([&](auto* p) { work[i] = *p; }, items[i]);
      std::visit([&](auto& v) { targets[i] = &v; }, work[i]);
    }
    if (show && !q.line.empty()) ctx.con.raw_line(q.line);
    show = true;
    std::string record, typed;
    common::FreeStatus st;
    common::FreeTrace trace;
    for (bool first = true;; first = false) {
      std::string answer = ctx.con.read(q.width);
      if (first && q.escape && dia(ctx, answer)) return 1;
      record += ' ';
      record += answer;
      const std::string line = common::trim(answer);
      if (!line.empty()) typed += (typed.empty() ? "" : " ") + line;
      st = common::free_read(record, targets, &trace);
      if (st != common::FreeStatus::end_of_file) break;
    }
    // "2,5" would go on as 2 and 5.
    if (const std::string pair = st == common::FreeStatus::ok ? common::decimal_comma(record, targets, trace) : "";
        !pair.empty()) {
      ctx.con.line(common::decimal_comma_refusal(pair));
      continue;
    }
    bool ok = st == common::FreeStatus::ok;
    for (const auto& w : work) ok = ok && (!q.finite || finite(w));
    // A count typed as "2,5" or "1 2" would go on as 2 or 1: asked again.
    const bool counts = std::any_of(targets.begin(), targets.end(), whole_number);
    if (ok && counts && more_than_read(record, trace)) {
      ctx.con.line(common::refusal(typed, targets));
      continue;
    }
    if (ok) {
      for (std::size_t i = 0; i < items.size(); ++i)
        std::visit([&](auto* p) { *p = std::get<std::remove_reference_t<decltype(*p)>>(work[i]); }, items[i]);
      return 0;
    }
    ctx.con.line(q.retry.empty() ? common::refusal(typed, targets, q.finite) : q.retry + " (\"" + typed + "\")");
  }
}

}  // namespace orvo

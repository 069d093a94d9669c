/*
 * Chooses between UTF-8 and plain output from the locale variables, and filters bytes on their way
 * to another stream buffer. With no put area set, each character written goes through overflow. An
 * "A" waits there until the next byte or a sync settles it, so a text ending in "A" is complete
 * only after a flush.
 */
#include "orvo/shell/screen.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace orvo {

namespace {

constexpr unsigned char ANGSTROM = 0x81;

bool names_utf8(std::string_view locale) {
  std::string lower(locale);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

bool utf8_terminal(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* v : {lc_all, lc_ctype, lang})
    if (v && *v) return names_utf8(v);
  return false;
}

bool utf8_terminal() { return utf8_terminal(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")); }

bool ScreenBuf::put_held() {
  if (!held_a_) return true;
  held_a_ = false;
  return put('A');
}

ScreenBuf::int_type ScreenBuf::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const auto b = static_cast<unsigned char>(traits_type::to_char_type(ch));
  bool ok = true;
  // Tested before the sign because 0x81 is also a valid continuation byte: after 0xc3 it passes as
  // the character's second half.
  if (continuation_ > 0 && b >= 0x80 && b <= 0xbf) {
    --continuation_;
    ok = put(static_cast<char>(b));
  } else if (b == ANGSTROM) {
    // "A" and the sign are one sign, shown in the two columns they take, so that the
    // columns of a table stay where they are.
    const bool pair = held_a_;
    held_a_ = false;
    continuation_ = 0;
    ok = (utf8_ ? put('\xc3') && put('\x85') : put('A')) && (!pair || put(' '));
  } else {
    ok = put_held();
    continuation_ = b >= 0xf0 && b <= 0xf4 ? 3 : b >= 0xe0 && b <= 0xef ? 2 : b >= 0xc2 && b <= 0xdf ? 1 : 0;
    if (b == 'A')
      held_a_ = true;
    else
      ok = ok && put(static_cast<char>(b));
  }
  return ok ? ch : traits_type::eof();
}

// The target is synced even when writing the held "A" failed.
int ScreenBuf::sync() {
  const bool ok = put_held();
  return to_->pubsync() == 0 && ok ? 0 : -1;
}

}  // namespace orvo

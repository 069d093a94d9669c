// The terminal's view of orvo's texts. Files hold the Angstrom sign as the byte 0x81
// (alone or after an "A"); the screen shows it as the terminal can, as the plot labels
// do: "\u00c5" on a UTF-8 terminal, "A" on any other.
#pragma once
#include <streambuf>

namespace orvo {

// Whether the terminal takes UTF-8, by the locale the environment names: the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty.
bool utf8_terminal(const char* lc_all, const char* lc_ctype, const char* lang);
bool utf8_terminal();

// Writes through to another buffer with the Angstrom sign shown as above ("A" and the
// byte as the sign and a blank, in the columns they took). Every other byte passes
// unchanged, the bytes of a UTF-8 character among them (whose 0x81 is no sign).
class ScreenBuf : public std::streambuf {
 public:
  ScreenBuf(std::streambuf* to, bool utf8) : to_(to), utf8_(utf8) {}

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool put(char c) { return to_->sputc(c) != traits_type::eof(); }
  bool put_held();

  std::streambuf* to_;
  bool utf8_;
  bool held_a_ = false;   // an "A" that the next byte may show to be the sign's
  int continuation_ = 0;  // bytes still to come of a UTF-8 character
};

}  // namespace orvo

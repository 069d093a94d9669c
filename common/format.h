// Number writers and readers for the edit descriptors of the suite's files and screens.
//
// Writers take double: a float converts exactly, so a float value gives the same text.
// A value that does not fit its field fills it with asterisks; NaN and infinities are
// written "NaN", "Infinity", "-Infinity", right-justified ("Inf" where only that fits,
// else asterisks).
// A three-digit exponent under a two-digit exponent field (8-byte values) is written
// without its letter, "0.1000+101", as Ew.d does.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

std::string fmt_i(long long v, int w);                 // Iw
std::string fmt_f(double v, int w, int d);             // Fw.d, always with a decimal point
std::string fmt_e(double v, int w, int d, int e = 2);  // Ew.d (Ew.dEe): "0.ddddddE+ee"
std::string fmt_g(double v, int w, int d);             // Gw.d (zero in the fixed form)
void put_g(char* out, double v, int w, int d);         // Gw.d into the w characters at out
std::string fmt_ge(double v, int w, int d, int e);     // Gw.dEe
std::string fmt_a(std::string_view s, int w);          // Aw: cut to w, or right-justified
std::string fmt_x(int n);                              // nX
// Shorthands for the most used field.
inline std::string g13(double v) { return fmt_g(v, 13, 6); }
// The shortest text that reads back as v, of the type given: 0.01f is "0.01".
std::string shortest(float v);
std::string shortest(double v);

// Fixed-column reads of one field (the field's characters exactly as cut from the line).
// Blanks are ignored, an all-blank field is 0, digits without a decimal point get d
// implied decimals; E and D exponents are accepted, and "nan", "inf", "infinity" in any
// case. False when the field is not a number (or an integer out of range).
bool read_real(std::string_view field, int d, float& v);
bool read_real(std::string_view field, int d, double& v);
bool read_int(std::string_view field, int& v);
bool read_int(std::string_view field, long long& v);
// A field of the suite's own files: the number written in it, sign and decimal point
// optional, without implied decimals ("1" is 1).
bool read_number(std::string_view field, float& v);
bool read_number(std::string_view field, double& v);

// The fields of a row of fixed columns (first column 1-based, width), each the number
// written at it: a number that runs on over the end of its field into the blank after
// it, or stands in that blank (a row shifted by a character put in before it), or runs
// back into the blank before its field, is its field's whole. A number that touches two
// fields fits neither: its first field's text is then no number (kSplitMark before it).
// A field's words keep the blanks between them, as written.
// Text beyond the blank after the last field is not read.
struct FieldAt {
  std::size_t first, width;
  int decimals = 0;  // implied decimals of a real written without a point (Fw.d)
};
std::vector<std::string> row_fields(std::string_view line, std::span<const FieldAt> layout);
// The mark no file holds that makes a field no number.
inline constexpr char kSplitMark = '\x1f';

}  // namespace common

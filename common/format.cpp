#include "common/format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace common {
namespace {

std::string stars(int w) { return std::string(std::max(w, 0), '*'); }

// Right-justified in w columns, or asterisks when it does not fit.
std::string justify(const std::string& s, int w) {
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(w - s.size(), ' ') + s;
}

// The zero before the point is optional: it goes first when the field is too narrow.
std::string justify_number(std::string s, int w) {
  std::size_t lead = s[0] == '-' ? 1 : 0;
  if (static_cast<int>(s.size()) > w && s.compare(lead, 2, "0.") == 0) s.erase(lead, 1);
  return justify(s, w);
}

// Run times shorten "Infinity" to "Inf" where only that fits.
std::string non_finite(double v, int w) {
  if (std::isnan(v)) return justify("NaN", w);
  std::string sign = v < 0 ? "-" : "";
  std::string s = sign + "Infinity";
  return justify(static_cast<int>(s.size()) > w ? sign + "Inf" : s, w);
}

// printf of one double with a precision: correct decimal rounding of the binary value,
// ties to even.
std::string print(const char* format, int precision, double a) {
  int n = std::snprintf(nullptr, 0, format, precision, a);
  std::string s(n, '\0');
  std::snprintf(s.data(), n + 1, format, precision, a);
  return s;
}

// |v| rounded to d significant digits, as 0.digits x 10^k (k = 0 for zero).
struct Rounded {
  std::string digits;
  int k;
};
Rounded round_to_digits(double v, int d) {
  std::string s = print("%.*e", d - 1, std::fabs(v));  // "m.mmmme+XX"
  std::size_t e = s.find('e');
  Rounded r{s.substr(0, 1) + (d > 1 ? s.substr(2, e - 2) : ""), 0};
  if (v != 0) r.k = std::atoi(s.c_str() + e + 1) + 1;
  return r;
}

// Gw.dEe: 0.1 <= |v| < 10^d after rounding to d digits (v = 0.ddd x 10^k, 0 <= k <= d)
// goes in fixed form with d - k decimals, followed by the e + 2 columns an exponent
// would take, as blanks; zero counts as k = 1.
std::string general(double v, int w, int d, int e) {
  if (!std::isfinite(v)) return non_finite(v, w);
  if (d < 1) return stars(w);
  int k = v == 0 ? 1 : round_to_digits(v, d).k;
  if (k < 0 || k > d) return fmt_e(v, w, d, e);
  int blanks = e + 2;
  if (w - blanks < 1) return stars(w);
  std::string f = fmt_f(v, w - blanks, d - k);
  if (f[0] == '*') return stars(w);
  return f + std::string(blanks, ' ');
}

}  // namespace

std::string fmt_i(long long v, int w) { return justify(std::to_string(v), w); }

std::string fmt_f(double v, int w, int d) {
  if (!std::isfinite(v)) return non_finite(v, w);
  if (v == 0) v = 0;  // a negative zero is written without its sign
  return justify_number(print("%#.*f", std::max(d, 0), v), w);
}

std::string fmt_e(double v, int w, int d, int e) {
  if (!std::isfinite(v)) return non_finite(v, w);
  if (d < 1 || e < 1) return stars(w);
  Rounded r = round_to_digits(v, d);
  std::string exp = std::to_string(std::abs(r.k));
  std::string letter = "E";
  if (static_cast<int>(exp.size()) > e) {
    // A three-digit exponent in a two-digit field drops the letter, as Ew.d does.
    if (e != 2 || exp.size() > 3) return stars(w);
    letter.clear();
  }
  exp.insert(0, std::max(e - static_cast<int>(exp.size()), 0), '0');
  std::string sign = v < 0 ? "-" : "";
  return justify_number(sign + "0." + r.digits + letter + (r.k < 0 ? "-" : "+") + exp, w);
}

std::string fmt_g(double v, int w, int d) { return general(v, w, d, 2); }
std::string fmt_ge(double v, int w, int d, int e) { return general(v, w, d, e); }

std::string fmt_a(std::string_view s, int w) {
  if (w <= 0) return "";
  if (s.size() >= static_cast<std::size_t>(w)) return std::string(s.substr(0, w));
  return std::string(w - s.size(), ' ') + std::string(s);
}

std::string fmt_x(int n) { return std::string(std::max(n, 0), ' '); }

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The field without its blanks (a tab or a carriage return counts as a blank) in s;
// false for an all-blank field, which reads as zero.
template <class T>
bool squeeze(std::string_view field, std::string& s, T& v) {
  for (char c : field)
    if (c != ' ' && c != '\t' && c != '\r') s += c;
  if (s.empty()) v = 0;
  return !s.empty();
}

template <class T>
bool parse_int(std::string_view field, T& v) {
  std::string s;
  if (!squeeze(field, s, v)) return true;
  std::size_t first = s[0] == '+' || s[0] == '-' ? 1 : 0;
  if (first == s.size() || !std::all_of(s.begin() + first, s.end(), is_digit)) return false;
  const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
  T x{};
  auto [end, ec] = std::from_chars(begin, s.data() + s.size(), x);
  if (ec != std::errc() || end != s.data() + s.size()) return false;  // overflow
  v = x;
  return true;
}

template <class T>
T to_real(const std::string& s) {
  if constexpr (std::is_same_v<T, float>)
    return std::strtof(s.c_str(), nullptr);
  else
    return std::strtod(s.c_str(), nullptr);
}

// [sign] digits [. digits] [exponent], the exponent an E or D with an optional sign, or a
// sign alone. Without a decimal point the mantissa has d implied decimals. The number is
// rewritten as a C literal so that the conversion gives the nearest value.
template <class T>
bool parse_real(std::string_view field, int d, T& v) {
  std::string s;
  if (!squeeze(field, s, v)) return true;
  std::size_t i = s[0] == '+' || s[0] == '-' ? 1 : 0;
  std::string sign = s[0] == '-' ? "-" : "";
  std::string word = s.substr(i);
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (word == "nan" || word == "inf" || word == "infinity") {
    v = to_real<T>(sign + word);
    return true;
  }
  std::size_t j = i;
  bool point = false;
  int digits = 0;
  for (; j < s.size() && (is_digit(s[j]) || (s[j] == '.' && !point)); ++j) {
    if (s[j] == '.') point = true;
    else ++digits;
  }
  if (digits == 0) return false;
  std::string mantissa = s.substr(i, j - i);
  long exp = 0;
  if (j < s.size()) {
    if (std::string_view("eEdD").find(s[j]) != std::string_view::npos) ++j;
    else if (s[j] != '+' && s[j] != '-') return false;
    bool negative = j < s.size() && s[j] == '-';
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j == s.size()) return false;
    for (; j < s.size(); ++j) {
      if (!is_digit(s[j])) return false;
      exp = std::min(exp * 10 + (s[j] - '0'), 100000L);  // beyond any range already
    }
    if (negative) exp = -exp;
  }
  if (!point) exp -= d;
  v = to_real<T>(sign + mantissa + "e" + std::to_string(exp));
  return true;
}

}  // namespace

bool read_real(std::string_view field, int d, float& v) { return parse_real(field, d, v); }
bool read_real(std::string_view field, int d, double& v) { return parse_real(field, d, v); }
bool read_int(std::string_view field, int& v) { return parse_int(field, v); }
bool read_int(std::string_view field, long long& v) { return parse_int(field, v); }

}  // namespace common

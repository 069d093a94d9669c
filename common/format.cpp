#include "common/format.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// One double with a precision, as printf's %#.*f writes it: correct decimal rounding of
// the binary value, ties to even.
std::string print_f(int precision, double a) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, precision);
  std::string s(buf, r.ptr);
  if (s.find('.') == std::string::npos) s += '.';
  return s;
}

// |v| rounded to d significant digits, as 0.digits x 10^k (k = 0 for zero).
struct Rounded {
  char digits[40];
  int nd = 0;
  int k = 0;
};

void round_exactly(double v, int d, Rounded& r) {
  char buf[400];
  auto end = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, d - 1).ptr;
  const char* e = std::find(buf, end, 'e');  // "m.mmmme+XX"
  r.nd = 0;
  for (const char* c = buf; c != e && r.nd < static_cast<int>(sizeof r.digits); ++c)
    if (*c != '.') r.digits[r.nd++] = *c;
  int x = 0;
  std::from_chars(e + 1 + (e[1] == '+'), end, x);
  r.k = v == 0 ? 0 : x + 1;
}

constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int EXACT_POW10 = 22;

// The same digits without a decimal conversion of the whole binary value, for the usual
// magnitudes: |v| scaled by an exact power of ten in one rounded operation is exact to
// far better than the 1e-6 kept from a rounding tie; anything closer to a tie, and any
// magnitude without an exact scale, goes the exact way.
bool round_fast(double a, int d, Rounded& r) {
  if (d > 15 || !std::isfinite(a)) return false;
  if (a == 0) {
    std::fill(r.digits, r.digits + d, '0');
    r.nd = d;
    r.k = 0;
    return true;
  }
  // floor(log10(a)) + 1 from the binary exponent, within one of the truth; the loop
  // below settles it against exact powers of ten.
  const int e2 = static_cast<int>((std::bit_cast<std::uint64_t>(a) >> 52) & 0x7ff) - 1023;
  int k = ((e2 * 78913) >> 18) + 1;
  for (int pass = 0; pass < 4; ++pass) {
    const int p = d - k;
    if (p > EXACT_POW10 || -p > EXACT_POW10) return false;
    const double scaled = p >= 0 ? a * POW10[p] : a / POW10[-p];
    if (scaled < POW10[d - 1]) {
      --k;
      continue;
    }
    if (scaled >= POW10[d]) {
      ++k;
      continue;
    }
    auto q = static_cast<unsigned long long>(scaled);
    const double frac = scaled - static_cast<double>(q);
    if (std::fabs(frac - 0.5) < 1e-6) return false;
    if (frac > 0.5) ++q;
    if (q == static_cast<unsigned long long>(POW10[d])) {  // rounded up to the next power
      q /= 10;
      ++k;
    }
    static constexpr char PAIRS[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    int i = d;
    for (; i >= 2; i -= 2, q /= 100) {
      const char* pair = PAIRS + 2 * (q % 100);
      r.digits[i - 2] = pair[0];
      r.digits[i - 1] = pair[1];
    }
    if (i == 1) r.digits[0] = static_cast<char>('0' + q);
    r.nd = d;
    r.k = k;
    return true;
  }
  return false;
}

void round_to_digits(double v, int d, Rounded& r) {
  if (!round_fast(std::fabs(v), d, r)) round_exactly(v, d, r);
}

// The layouts below write exactly w characters at out; the copies are a few characters
// long, too short for a library call to pay.
void fill(char*& p, char c, int n) {
  for (int i = 0; i < n; ++i) *p++ = c;
}
void copy(char*& p, const char* s, int n) {
  for (int i = 0; i < n; ++i) *p++ = s[i];
}
void fill_stars(char* out, int w) { fill(out, '*', w); }

// Ew.dEe of the rounded digits: "0.ddddddE+ee" right-justified, the zero before the
// point dropped when the field is one too narrow, asterisks when the text does not fit
// (a three-digit exponent in a two-digit field drops the letter, as Ew.d does).
void exponent_into(char* out, bool minus, const Rounded& r, int w, int e) {
  char exp[8];
  const int ne = static_cast<int>(std::to_chars(exp, exp + sizeof exp, std::abs(r.k)).ptr - exp);
  bool letter = true;
  if (ne > e) {
    if (e != 2 || ne > 3) return fill_stars(out, w);
    letter = false;
  }
  const int ewidth = std::max(e, ne);
  int len = minus + 2 + r.nd + letter + 1 + ewidth;
  bool zero = true;
  if (len > w) {
    zero = false;
    --len;
  }
  if (len > w) return fill_stars(out, w);
  char* p = out;
  fill(p, ' ', w - len);
  if (minus) *p++ = '-';
  if (zero) *p++ = '0';
  *p++ = '.';
  copy(p, r.digits, r.nd);
  if (letter) *p++ = 'E';
  *p++ = r.k < 0 ? '-' : '+';
  fill(p, '0', ewidth - ne);
  copy(p, exp, ne);
}

// Gw.dEe: 0.1 <= |v| < 10^d after rounding to d digits (v = 0.ddd x 10^k, 0 <= k <= d)
// goes in fixed form with d - k decimals, followed by the e + 2 columns an exponent
// would take, as blanks; zero counts as k = 1. Rounding to d digits is rounding to
// d - k decimals: the same digits, placed around the point.
void general_into(char* out, double v, int w, int d, int e) {
  if (w <= 0) return;
  if (!std::isfinite(v)) {
    const std::string s = non_finite(v, w);
    char* p = out;
    copy(p, s.data(), w);
    return;
  }
  if (d < 1 || d > 30) return fill_stars(out, w);
  Rounded r;
  round_to_digits(v, d, r);
  const bool minus = v < 0;
  const int k = v == 0 ? 1 : r.k;
  if (k < 0 || k > d) {
    if (e < 1) return fill_stars(out, w);
    return exponent_into(out, minus, r, w, e);
  }
  const int blanks = e + 2;
  const int wf = w - blanks;
  int len = minus + (k > 0 ? k : 1) + 1 + (r.nd - k);
  bool zero = k == 0;
  if (zero && len > wf) {
    zero = false;
    --len;
  }
  if (wf < 1 || len > wf) return fill_stars(out, w);
  if (w > 40) {  // wider than any field of the suite's files: the plain way
    char* p = out;
    fill(p, ' ', wf - len);
    if (minus) *p++ = '-';
    if (k > 0)
      copy(p, r.digits, k);
    else if (zero)
      *p++ = '0';
    *p++ = '.';
    copy(p, r.digits + k, r.nd - k);
    fill(p, ' ', blanks);
    return;
  }
  // Built in a blank field of fixed size, then copied out whole.
  char t[48];
  std::memset(t, ' ', sizeof t);
  char* p = t + (wf - len);
  if (minus) *p++ = '-';
  for (int i = 0; i < k; ++i) *p++ = r.digits[i];
  if (k == 0 && zero) *p++ = '0';
  *p++ = '.';
  for (int i = k; i < r.nd; ++i) *p++ = r.digits[i];
  std::memcpy(out, t, static_cast<std::size_t>(w));
}

// G13.6, the field of every data row, without the general machinery: the same rounding
// test as round_fast, six digits from a pair table, and the two layouts at fixed places.
// False where the general writer must decide (non-finite values, near-ties, magnitudes
// beyond the exact scales).
constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

bool g13_into(char* out, double v) {
  const double a = std::fabs(v);
  if (a == 0) {
    std::memcpy(out, "  0.00000    ", 13);
    return true;
  }
  if (!(a >= 1e-16 && a < 1e16)) return false;
  const int e2 = static_cast<int>((std::bit_cast<std::uint64_t>(a) >> 52) & 0x7ff) - 1023;
  int k = ((e2 * 78913) >> 18) + 1;
  double scaled = 0;
  for (int pass = 0;; ++pass) {
    if (pass == 3) return false;
    const int p = 6 - k;
    scaled = p >= 0 ? a * POW10[p] : a / POW10[-p];
    if (scaled < 1e5)
      --k;
    else if (scaled >= 1e6)
      ++k;
    else
      break;
  }
  auto q = static_cast<std::uint32_t>(scaled);
  const double frac = scaled - static_cast<double>(q);
  if (std::fabs(frac - 0.5) < 1e-6) return false;
  if (frac > 0.5) ++q;
  if (q == 1000000) {
    q = 100000;
    ++k;
  }
  if (k > 99 || k < -99) return false;
  // The six digits, then blanks: copies of fixed length below may read past them.
  char dg[16];
  std::memset(dg, ' ', sizeof dg);
  const std::uint32_t hi = q / 10000, mid = (q / 100) % 100, lo = q % 100;
  std::memcpy(dg, DIGIT_PAIRS + 2 * hi, 2);
  std::memcpy(dg + 2, DIGIT_PAIRS + 2 * mid, 2);
  std::memcpy(dg + 4, DIGIT_PAIRS + 2 * lo, 2);
  const bool minus = v < 0;
  char t[24];
  std::memset(t, ' ', sizeof t);
  if (k < 0 || k > 6) {
    // "0.ddddddE+ee" in columns 2 to 13, the sign in column 1.
    if (minus) t[0] = '-';
    t[1] = '0';
    t[2] = '.';
    std::memcpy(t + 3, dg, 6);
    t[9] = 'E';
    t[10] = k < 0 ? '-' : '+';
    std::memcpy(t + 11, DIGIT_PAIRS + 2 * (k < 0 ? -k : k), 2);
  } else {
    // Fixed form, right-justified in the first nine columns: k digits, the point and
    // 6 - k digits always take seven, with "0" before them when k = 0, the sign before all.
    char* p = t + 2;
    std::memcpy(p, dg, 6);
    std::memcpy(p + k + 1, dg + k, 8);
    p[k] = '.';
    std::memset(t + 9, ' ', 4);
    if (k == 0) {
      p[-1] = '0';
      if (minus) p[-2] = '-';
    } else if (minus) {
      p[-1] = '-';
    }
  }
  std::memcpy(out, t, 13);
  return true;
}

std::string general(double v, int w, int d, int e) {
  std::string out(static_cast<std::size_t>(std::max(w, 0)), ' ');
  general_into(out.data(), v, w, d, e);
  return out;
}

}  // namespace

std::string fmt_i(long long v, int w) { return justify(std::to_string(v), w); }

std::string fmt_f(double v, int w, int d) {
  if (!std::isfinite(v)) return non_finite(v, w);
  if (v == 0) v = 0;  // a negative zero is written without its sign
  return justify_number(print_f(std::max(d, 0), v), w);
}

std::string fmt_e(double v, int w, int d, int e) {
  if (!std::isfinite(v)) return non_finite(v, w);
  if (d < 1 || e < 1 || d > 30) return stars(w);
  std::string out(static_cast<std::size_t>(std::max(w, 0)), ' ');
  if (w <= 0) return out;
  Rounded r;
  round_to_digits(v, d, r);
  exponent_into(out.data(), v < 0, r, w, e);
  return out;
}

std::string fmt_g(double v, int w, int d) {
  if (w == 13 && d == 6) {
    std::string out(13, ' ');
    if (g13_into(out.data(), v)) return out;
  }
  return general(v, w, d, 2);
}
void put_g(char* out, double v, int w, int d) {
  if (w == 13 && d == 6 && g13_into(out, v)) return;
  general_into(out, v, w, d, 2);
}
std::string fmt_ge(double v, int w, int d, int e) { return general(v, w, d, e); }

std::string fmt_a(std::string_view s, int w) {
  if (w <= 0) return "";
  if (s.size() >= static_cast<std::size_t>(w)) return std::string(s.substr(0, w));
  return std::string(w - s.size(), ' ') + std::string(s);
}

std::string fmt_x(int n) { return std::string(std::max(n, 0), ' '); }

std::string shortest(float v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
std::string shortest(double v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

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
    if (s[j] == '.')
      point = true;
    else
      ++digits;
  }
  if (digits == 0) return false;
  std::string mantissa = s.substr(i, j - i);
  long exp = 0;
  if (j < s.size()) {
    if (std::string_view("eEdD").find(s[j]) != std::string_view::npos)
      ++j;
    else if (s[j] != '+' && s[j] != '-')
      return false;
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
bool read_number(std::string_view field, float& v) { return parse_real(field, 0, v); }
bool read_number(std::string_view field, double& v) { return parse_real(field, 0, v); }

std::vector<std::string> row_fields(std::string_view line, std::span<const FieldAt> layout) {
  std::vector<std::string> fields(layout.size());
  std::vector<std::size_t> ends(layout.size(), 0);  // where each field's text last ended
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  std::size_t i = 0, k = 0;
  while (i < line.size()) {
    if (blank(line[i])) {
      ++i;
      continue;
    }
    const std::size_t a = i;
    while (i < line.size() && !blank(line[i])) ++i;
    // The number line[a, i) belongs to the one field whose columns it touches; one in
    // the blank after a field was pushed out of it.
    while (k < layout.size() && layout[k].first - 1 + layout[k].width <= a) ++k;
    std::size_t f = k;
    if (k == layout.size() || (k > 0 && i <= layout[k].first - 1)) {
      f = k - 1;
      if (a > layout[f].first - 1 + layout[f].width) break;  // beyond the blank after the last field
    } else if (k + 1 < layout.size() && i > layout[k + 1].first - 1) {
      fields[f] += kSplitMark;
    }
    // Two words in one field keep the blanks between them, as written ("scan restarted").
    if (!fields[f].empty() && fields[f].back() != kSplitMark) fields[f] += line.substr(ends[f], a - ends[f]);
    fields[f] += line.substr(a, i - a);
    ends[f] = i;
  }
  return fields;
}

}  // namespace common

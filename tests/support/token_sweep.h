// The pieces of the bad-token sweep: the numbers of a file as its words, changes that
// keep a word's width, the bad forms of a number, and runs of a program in a directory of
// their own (no chdir, so that several can run at once).
#pragma once
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/orvo_gnuplot.h"
#include "support/tempdir.h"

extern char** environ;

namespace token_sweep {

inline bool digit(char c) { return c >= '0' && c <= '9'; }

// A word that reads as a number in every reader of the suite: sign, digits with at most
// one point, an E or D exponent.
inline bool is_number_word(std::string_view w) {
  std::size_t i = 0, digits = 0;
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
  while (i < w.size() && digit(w[i])) ++i, ++digits;
  if (i < w.size() && w[i] == '.') {
    ++i;
    while (i < w.size() && digit(w[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < w.size() && std::string_view("eEdD").find(w[i]) != std::string_view::npos) {
    ++i;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
    std::size_t e = 0;
    while (i < w.size() && digit(w[i])) ++i, ++e;
    if (e == 0) return false;
  }
  return i == w.size();
}

// A number written without a point or an exponent.
inline bool whole_shaped(std::string_view w) { return w.find_first_of(".eEdD") == std::string_view::npos; }

// The mantissa of a number word: after its sign, before its exponent.
inline std::pair<std::size_t, std::size_t> mantissa(std::string_view w) {
  const std::size_t b = (!w.empty() && (w[0] == '+' || w[0] == '-')) ? 1 : 0;
  const std::size_t e = w.find_first_of("eEdD");
  return {b, e == std::string_view::npos ? w.size() : e};
}

// A word of a file: its line and place among the line's blank-separated words (both from
// 1), where it stands, the words of its line.
struct Word {
  int line = 0;
  int item = 0;
  std::size_t begin = 0, end = 0;  // in the whole text
  std::string text;
};

inline std::vector<std::vector<Word>> words_by_line(const std::string& text) {
  std::vector<std::vector<Word>> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t eol = text.find('\n', at);
    if (eol == std::string::npos) eol = text.size();
    std::size_t stop = eol;
    if (stop > at && text[stop - 1] == '\r') --stop;
    std::vector<Word> words;
    std::size_t p = at;
    while (true) {
      while (p < stop && (text[p] == ' ' || text[p] == '\t')) ++p;
      if (p >= stop) break;
      std::size_t q = p;
      while (q < stop && text[q] != ' ' && text[q] != '\t') ++q;
      words.push_back(
          {static_cast<int>(lines.size()) + 1, static_cast<int>(words.size()) + 1, p, q, text.substr(p, q - p)});
      p = q;
    }
    lines.push_back(std::move(words));
    at = eol + 1;
  }
  return lines;
}

// The word at (line, item) replaced by value, right-justified in the word's width; a
// longer value takes the blanks before the word first (one blank is left), so that a
// fixed-column field keeps its columns.
inline std::string with_word(const std::string& text, const Word& w, const std::string& value) {
  std::size_t at = w.begin;
  const std::size_t line_start = text.rfind('\n', w.begin == 0 ? 0 : w.begin - 1);
  const std::size_t first = (line_start == std::string::npos || w.begin == 0) ? 0 : line_start + 1;
  while (value.size() > w.end - at && at > first + 1 && text[at - 1] == ' ' && text[at - 2] == ' ') --at;
  std::string v = value;
  if (v.size() < w.end - at) v.insert(0, w.end - at - v.size(), ' ');
  std::string out = text;
  out.replace(at, w.end - at, v);
  return out;
}

// A different valid number of the same width: the last digit of the mantissa one up (9
// one down), its first digit moved by 5, or every digit 0.
enum class Probe { small, big, zero };
inline const char* probe_name(Probe p) { return p == Probe::small ? "s" : p == Probe::big ? "b" : "z"; }

inline std::string perturbed(const std::string& w, Probe p) {
  std::string v = w;
  const auto [b, e] = mantissa(w);
  if (p == Probe::zero) {
    bool changed = false;
    for (std::size_t i = b; i < e; ++i)
      if (digit(v[i]) && v[i] != '0') v[i] = '0', changed = true;
    return changed ? v : "";
  }
  std::size_t i = std::string::npos;
  for (std::size_t k = b; k < e; ++k)
    if (digit(v[k]) && (p == Probe::big ? i == std::string::npos : true)) i = k;
  if (i == std::string::npos) return "";
  if (p == Probe::small)
    v[i] = v[i] == '9' ? '8' : static_cast<char>(v[i] + 1);
  else
    v[i] = static_cast<char>('0' + (v[i] - '0' + 5) % 10);
  return v;
}

// A bad form of a number, by its name in the tables.
struct Form {
  std::string id;
  std::string text;  // what stands in the file; empty for a blank field
};

// The forms tried at a word: everywhere a letter glued, a decimal comma, NaN, an infinity,
// an overflow, a minus sign that is no ASCII one, a hexadecimal form and a slash glued; at
// a real's place a number that underflows to 0; at a whole-number place a point, a bare
// exponent, a letter after the digits and a number beyond the 4-byte integer; in a fixed
// column an empty field.
inline std::vector<Form> forms(const std::string& w, bool whole, bool fixed) {
  const auto [b, e] = mantissa(w);
  const std::string sign = w.substr(0, b), m = w.substr(b, e - b), exponent = w.substr(e);
  const std::size_t point = m.find('.');
  const std::string before = point == std::string::npos ? m : m.substr(0, point);
  const std::string after = point == std::string::npos ? "" : m.substr(point + 1);
  std::vector<Form> f = {
      {"letter", w + "abc"},
      {"comma", sign + (before.empty() ? "0" : before) + "," + (after.empty() ? "5" : after) + exponent},
      {"nan", "nan"},
      {"inf", "inf"},
      {"overflow", "1e999"},
      {"minus", "\xe2\x88\x92" + w.substr(b)},
      {"hex", "0x1p3"},
      {"slash", "8/5"},
  };
  if (whole) {
    f.push_back({"point", w + "."});
    f.push_back({"exponent", w + "e"});
    f.push_back({"x", w + "x"});
    f.push_back({"bigint", "2147483648"});
  } else {
    f.push_back({"underflow", "1e-400"});
  }
  if (fixed) f.push_back({"empty", ""});
  return f;
}

inline std::uint64_t fnv1a(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// A time (h:mm:ss, blank-padded) and a date (m/dd/yy) read as the same text in every run,
// and a process id.
inline std::string masked(std::string s) {
  auto d = [&](std::size_t i) { return i < s.size() && (digit(s[i]) || s[i] == ' '); };
  for (std::size_t i = 0; i + 7 < s.size() + 1; ++i) {
    for (char sep : {':', '/'}) {
      // dd?dd?dd with the separators at i+2 and i+5
      if (i + 8 <= s.size() && s[i + 2] == sep && s[i + 5] == sep && d(i) && d(i + 1) && d(i + 3) && d(i + 4) &&
          d(i + 6) && d(i + 7) && digit(s[i + 1]) && digit(s[i + 7]))
        for (std::size_t k : {i, i + 1, i + 3, i + 4, i + 6, i + 7}) s[k] = '#';
    }
  }
  // The id and the blanks before it: a pid of one digit more takes one blank less.
  for (std::size_t p = s.find("PID"); p != std::string::npos; p = s.find("PID", p + 3)) {
    std::size_t k = p + 3;
    while (k < s.size() && (s[k] == ':' || s[k] == ' ')) ++k;
    std::size_t e = k;
    while (e < s.size() && digit(s[e])) ++e;
    if (e > k) s.replace(p + 3, e - (p + 3), " #");
  }
  return s;
}

// The regular files of a directory (and below it), by their names relative to it, with
// the hash of their bytes.
inline std::map<std::string, std::uint64_t> snapshot(const std::string& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::uint64_t> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_symlink() || !it->is_regular_file()) continue;
    files[fs::relative(it->path(), dir).string()] = fnv1a(testing_support::read_file(it->path().string()));
  }
  return files;
}

struct Outcome {
  int status = -1;     // exit status; 124 when stopped for taking too long, -1 on a signal
  std::string screen;  // standard output and error
  // The files written or changed by the run (a removed one as "NAME (removed)"), with the
  // hash of their bytes with times and process ids masked.
  std::map<std::string, std::uint64_t> outputs;
};

// What a run's outputs are for a comparison: status, screen and outputs, masked.
inline std::uint64_t fingerprint(const Outcome& o) {
  std::string all = std::to_string(o.status) + "\n" + masked(o.screen);
  for (const auto& [name, h] : o.outputs) all += "\n" + name + " " + std::to_string(h);
  return fnv1a(all);
}

// Runs program in dir with answers on its standard input; the screen and the answers are
// kept beside dir. The run may take timeout seconds.
inline Outcome run_in(const std::string& dir, const std::string& program, const std::string& answers,
                      int timeout = 60) {
  namespace fs = std::filesystem;
  const auto before = snapshot(dir);
  const std::string side = dir + ".side";
  fs::create_directories(side);
  testing_support::write_file(side + "/answers", answers);
  const std::string stub = testing_support::gnuplot_stub(side + "/bin", "/dev/null");
  const std::string cmd = "cd '" + dir + "' && PATH='" + stub + "':\"$PATH\" exec timeout -k 5 " +
                          std::to_string(timeout) + " '" + program + "' < '" + side + "/answers' > '" + side +
                          "/screen' 2>&1";
  const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
  Outcome o;
  int rc = 0;
  // A machine out of processes or memory fails the start, not the program: try again.
  for (int attempt = 0; attempt < 20; ++attempt) {
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      rc = -1;
    } else {
      while (waitpid(pid, &rc, 0) < 0) {
      }
    }
    const std::string screen = testing_support::read_file(side + "/screen");
    if (rc != -1 && screen.find("fork: ") == std::string::npos &&
        screen.find("Resource temporarily unavailable") == std::string::npos)
      break;
    usleep(200000);
  }
  o.status = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  // orvo shows its working directory, whose name differs from run to run.
  auto here = [&dir](std::string s) {
    for (std::size_t p = s.find(dir); p != std::string::npos; p = s.find(dir, p)) s.replace(p, dir.size(), "DIR");
    return s;
  };
  o.screen = here(testing_support::read_file(side + "/screen"));
  const auto after = snapshot(dir);
  for (const auto& [name, h] : after) {
    const auto it = before.find(name);
    if (it == before.end() || it->second != h)
      o.outputs[name] = fnv1a(masked(here(testing_support::read_file(dir + "/" + name))));
  }
  for (const auto& [name, h] : before)
    if (!after.count(name)) o.outputs[name + " (removed)"] = 0;
  std::error_code ec;
  fs::remove_all(side, ec);
  return o;
}

// A fresh directory of a run, with the one beside it for its screen, removed afterwards.
class RunDir {
 public:
  RunDir() : path_(testing_support::fresh_directory("suite-sweep")) {}
  ~RunDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    std::filesystem::remove_all(path_ + ".side", ec);
  }
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace token_sweep

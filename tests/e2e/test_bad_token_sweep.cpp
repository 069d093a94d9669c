// Every number of the examples' inputs that changes a run's outputs, tried with the bad
// forms of a number: each must be refused (exit non-zero; orvo refuses the command and
// goes on), a line on the screen must name the file, the line and the token as written,
// and nothing may be written but the run's log.
//
// A number is a place when another valid number of its width changes the run's status,
// screen or outputs. The places are kept in bad_token_places.txt, made from the examples'
// runs by
//   SUITE_SWEEP_DISCOVER=OUT [SUITE_SWEEP_JOBS=3] [SUITE_SWEEP_ONLY=ID,...]
//     test_e2e --gtest_filter=BadTokenTable.Discover
// (OUT gets the table with the runs named remade); BadTokenTable.MatchesTheExamples fails
// when an example or a run no longer matches it. BadTokenSweep tries a sample of the
// places, one form each, every input and every item among them;
//   SUITE_SWEEP_FULL=OUT [SUITE_SWEEP_WIDE=1 | SUITE_SWEEP_EVERY=N] [SUITE_SWEEP_JOBS=3]
//     [SUITE_SWEEP_ONLY=ID,...] test_e2e --gtest_filter=BadTokenSweepFull.Full
// tries every form at every place (WIDE: at the sample's places; EVERY: at every N-th
// place of each column) and writes to OUT the places where a form is still
// taken, misreported or followed by outputs, as lines of bad_token_open.txt. The sample
// expects the places of that list to fail, and fails on one that is refused as it should
// be, so that the list is made again when a reader is mended. SUITE_SWEEP_STRICT=1 runs
// the sample as if the list were empty.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "e2e/bad_token_cases.h"
#include "support/e2e.h"
#include "support/token_sweep.h"

using namespace token_sweep;
using bad_token::Case;
using bad_token::Input;

namespace {

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

int jobs() {
  const char* j = env("SUITE_SWEEP_JOBS");
  return j ? std::max(1, std::atoi(j)) : 1;
}

// Runs fn(0) .. fn(n - 1) on `threads` threads.
void parallel_for(std::size_t n, int threads, const std::function<void(std::size_t)>& fn) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < n;) fn(i);
    });
  for (auto& t : pool) t.join();
}

const std::string kTable = testing_support::source_file("tests/e2e/bad_token_places.txt");
const std::string kOpen = testing_support::source_file("tests/e2e/bad_token_open.txt");

// A place of the table: where the number stands, whether a whole number is read there,
// and the change that showed it.
struct Place {
  int line = 0, item = 0;
  bool whole = false;
  char probe = 's';
};
struct FileTable {
  std::uint64_t hash = 0;
  std::vector<Place> places;
};
using Table = std::map<std::string, std::map<std::string, FileTable>>;

std::string hex(std::uint64_t h) {
  char b[17];
  std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(h));
  return b;
}

// "3-5,9" for the lines 3, 4, 5, 9.
std::string ranges(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  std::string s;
  for (std::size_t i = 0; i < v.size();) {
    std::size_t j = i;
    while (j + 1 < v.size() && v[j + 1] == v[j] + 1) ++j;
    s += (s.empty() ? "" : ",") + std::to_string(v[i]) + (j > i ? "-" + std::to_string(v[j]) : "");
    i = j + 1;
  }
  return s;
}
std::vector<int> unranges(const std::string& s) {
  std::vector<int> v;
  std::istringstream in(s);
  for (std::string part; std::getline(in, part, ',');) {
    const std::size_t dash = part.find('-');
    const int a = std::stoi(part.substr(0, dash)), b = dash == std::string::npos ? a : std::stoi(part.substr(dash + 1));
    for (int k = a; k <= b; ++k) v.push_back(k);
  }
  return v;
}

// case ID / file NAME HASH / item N KIND PROBE LINES
Table read_table(const std::string& path) {
  Table t;
  std::ifstream in(path);
  std::string c, f;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string key;
    w >> key;
    if (key == "case") {
      w >> c;
    } else if (key == "file") {
      std::string h;
      w >> f >> h;
      t[c][f].hash = std::stoull(h, nullptr, 16);
    } else if (key == "item") {
      int item = 0;
      std::string kind, probe, lines;
      w >> item >> kind >> probe >> lines;
      for (int l : unranges(lines)) t[c][f].places.push_back({l, item, kind == "w", probe[0]});
    }
  }
  for (auto& [id, files] : t)
    for (auto& [name, ft] : files)
      std::sort(ft.places.begin(), ft.places.end(),
                [](const Place& a, const Place& b) { return std::tie(a.line, a.item) < std::tie(b.line, b.item); });
  return t;
}

void write_table(const std::string& path, const Table& t, const std::vector<Case>& order) {
  std::ofstream out(path);
  out << "# The numbers of the examples' inputs that change a run's outputs, by run and file:\n"
         "# item N, w (a whole number is read there) or r, the change that showed it (s last\n"
         "# digit, b first digit, z all digits 0), the lines. Made by BadTokenTable.Discover.\n";
  for (const Case& c : order) {
    const auto it = t.find(c.id);
    if (it == t.end()) continue;
    out << "case " << c.id << "\n";
    for (const Input& in : c.inputs) {
      const auto f = it->second.find(in.file);
      if (f == it->second.end()) continue;
      out << "file " << in.file << " " << hex(f->second.hash) << "\n";
      std::map<std::tuple<int, bool, char>, std::vector<int>> groups;
      for (const Place& p : f->second.places) groups[{p.item, p.whole, p.probe}].push_back(p.line);
      for (const auto& [key, lines] : groups)
        out << "item " << std::get<0>(key) << " " << (std::get<1>(key) ? "w" : "r") << " " << std::get<2>(key) << " "
            << ranges(lines) << "\n";
    }
  }
}

// The input as the case's set-up leaves it.
std::map<std::string, std::string> prepared(const Case& c) {
  RunDir d;
  c.setup(d.path());
  std::map<std::string, std::string> texts;
  for (const Input& in : c.inputs) texts[in.file] = testing_support::read_file(d.path() + "/" + in.file);
  return texts;
}

// The case run with one input replaced by text (none: as set up).
Outcome run_case(const Case& c, const std::string& file = "", const std::string& text = "", int timeout = 60) {
  RunDir d;
  c.setup(d.path());
  if (!file.empty()) testing_support::write_file(d.path() + "/" + file, text);
  return run_in(d.path(), c.program, c.answers, timeout);
}

// The number words of an input that are no text.
std::vector<Word> numbers(const Input& in, const std::string& text) {
  std::vector<Word> out;
  for (const auto& line : words_by_line(text))
    for (const Word& w : line)
      if (is_number_word(w.text) && !(in.text && in.text(w, line))) out.push_back(w);
  return out;
}

const Word* word_at(const std::vector<std::vector<Word>>& lines, int line, int item) {
  if (line < 1 || static_cast<std::size_t>(line) > lines.size()) return nullptr;
  const auto& l = lines[static_cast<std::size_t>(line - 1)];
  if (item < 1 || static_cast<std::size_t>(item) > l.size()) return nullptr;
  return &l[static_cast<std::size_t>(item - 1)];
}

Probe probe_of(char p) { return p == 'b' ? Probe::big : p == 'z' ? Probe::zero : Probe::small; }

// ---- judging a run with a bad form ----

bool has_number(const std::string& text, int n) {
  const std::string s = std::to_string(n);
  for (std::size_t p = text.find(s); p != std::string::npos; p = text.find(s, p + 1)) {
    const bool before = p > 0 && digit(text[p - 1]), after = p + s.size() < text.size() && digit(text[p + s.size()]);
    if (!before && !after) return true;
  }
  return false;
}

// A line of the screen that names the file, the line and the token.
bool named(const std::string& screen, const std::string& file, int line, const std::string& token) {
  std::istringstream in(screen);
  for (std::string l; std::getline(in, l);)
    if (l.find(file) != std::string::npos && has_number(l, line) && l.find(token) != std::string::npos) return true;
  return false;
}

bool sanitizer_report(const std::string& screen) {
  for (const char* s : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:"})
    if (screen.find(s) != std::string::npos) return true;
  return false;
}

// What is wrong with a run of a bad form: "" when it is sound; else its faults joined by
// "+": crash, hang, taken (run on without a word), misreported (refused, but no line
// names file, line and token), written (an output written or changed), with the detail.
struct Verdict {
  std::string kinds;
  std::string detail;
};

Verdict judge(const Case& c, const Input& in, const Word& w, const Form& f, const Outcome& o) {
  std::vector<std::string> k;
  std::string detail;
  if (sanitizer_report(o.screen)) {
    k.push_back("crash");
  } else if (o.status == 124) {
    k.push_back("hang");
  } else if (o.status < 0 || o.status > 125 || (!c.batch && o.status != 0)) {
    k.push_back("crash");
  } else {
    const bool names = named(o.screen, in.file, w.line, f.text);
    const bool mentioned = !f.text.empty() && o.screen.find(f.text) != std::string::npos;
    if (c.batch && !in.warns && o.status == 0) {
      k.push_back("taken");
    } else if (!names) {
      k.push_back(c.batch || mentioned ? "misreported" : "taken");
    }
    if (!in.warns) {
      std::string written;
      for (const auto& [name, h] : o.outputs)
        if (std::find(c.scratch.begin(), c.scratch.end(), name) == c.scratch.end()) written += " " + name;
      if (!written.empty()) {
        k.push_back("written");
        detail = "wrote" + written;
      }
    }
  }
  if (k.empty()) return {};
  std::string kinds;
  for (const auto& s : k) kinds += (kinds.empty() ? "" : "+") + s;
  // The line of the screen that speaks of the file, or its last line.
  std::istringstream screen(o.screen);
  std::string said, last;
  for (std::string l; std::getline(screen, l);) {
    if (!l.empty() && l.find_first_not_of(' ') != std::string::npos) last = l;
    if (said.empty() && (l.find("rror") != std::string::npos || l.find("WARNING") != std::string::npos) &&
        l.find(in.file) != std::string::npos)
      said = l;
  }
  detail += (detail.empty() ? "" : "; ") + std::string("status ") + std::to_string(o.status) + ": " +
            (said.empty() ? last : said);
  return {kinds, detail};
}

// ---- the list of places still open ----

struct OpenEntry {
  std::string id, file;
  std::set<int> lines, items;  // empty: every one
  std::set<std::string> forms;
  std::string kinds;
};

std::set<int> to_set(const std::string& s) {
  if (s == "*") return {};
  const auto v = unranges(s);
  return {v.begin(), v.end()};
}

std::vector<OpenEntry> read_open(const std::string& path) {
  std::vector<OpenEntry> list;
  if (env("SUITE_SWEEP_STRICT")) return list;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream w(line);
    std::string id, file, lines, items, forms, kinds;
    w >> id >> file >> lines >> items >> forms >> kinds;
    OpenEntry e{id, file, to_set(lines), to_set(items), {}, kinds};
    std::istringstream fs(forms);
    for (std::string f; std::getline(fs, f, ',');)
      if (f != "*") e.forms.insert(f);
    list.push_back(e);
  }
  return list;
}

const OpenEntry* open_entry(const std::vector<OpenEntry>& list, const std::string& id, const std::string& file,
                            int line, int item, const std::string& form) {
  for (const OpenEntry& e : list)
    if (e.id == id && e.file == file && (e.lines.empty() || e.lines.count(line)) &&
        (e.items.empty() || e.items.count(item)) && (e.forms.empty() || e.forms.count(form)))
      return &e;
  return nullptr;
}

struct Failure {
  int line = 0, item = 0;
  std::string form, kinds, detail;
};

// The failures of one file as lines of the open list: the lines of each item and form
// whose faults are the same, items of the same lines and forms together.
std::vector<std::string> open_lines(const std::string& id, const std::string& file, const std::vector<Failure>& fs) {
  std::map<std::tuple<std::string, std::string, int>, std::vector<int>> by;  // kinds, form, item -> lines
  std::map<std::tuple<std::string, std::string, int>, std::string> detail;
  for (const Failure& f : fs) {
    by[{f.kinds, f.form, f.item}].push_back(f.line);
    detail.emplace(std::make_tuple(f.kinds, f.form, f.item), f.detail);
  }
  // kinds, lines -> items -> forms
  std::map<std::pair<std::string, std::string>, std::map<std::string, std::vector<std::string>>> merged;
  std::map<std::pair<std::string, std::string>, std::string> example;
  for (const auto& [key, lines] : by) {
    merged[{std::get<0>(key), ranges(lines)}][std::to_string(std::get<2>(key))].push_back(std::get<1>(key));
    example.emplace(std::make_pair(std::get<0>(key), ranges(lines)), detail[key]);
  }
  std::vector<std::string> out;
  for (const auto& [kl, items] : merged) {
    std::map<std::string, std::vector<int>> forms_items;  // forms joined -> items
    for (const auto& [item, forms] : items) {
      std::string joined;
      for (const auto& f : forms) joined += (joined.empty() ? "" : ",") + f;
      forms_items[joined].push_back(std::stoi(item));
    }
    for (const auto& [forms, its] : forms_items)
      out.push_back(id + " " + file + " " + kl.second + " " + ranges(its) + " " + forms + " " + kl.first + "  # " +
                    example[kl]);
  }
  return out;
}

// ---- what is tried ----

struct Trial {
  Word word;
  Form form;
};

// The places of a file in classes that one reader reads alike: by item, the number of
// words of the line and whether a whole number is read there.
std::vector<std::vector<std::pair<Place, Word>>> classes(const FileTable& ft, const std::string& text) {
  const auto lines = words_by_line(text);
  std::map<std::tuple<int, std::size_t, bool>, std::vector<std::pair<Place, Word>>> by;
  for (const Place& p : ft.places)
    if (const Word* w = word_at(lines, p.line, p.item))
      by[{p.item, lines[static_cast<std::size_t>(p.line - 1)].size(), p.whole}].push_back({p, *w});
  std::vector<std::vector<std::pair<Place, Word>>> out;
  for (auto& [k, v] : by) out.push_back(std::move(v));
  return out;
}

// The trials of a file: every form at every place (full); else the first, middle and last
// place of each class, with every form (wide) or one form each, the forms taken in turn;
// for programs under the sanitizers, whose runs take ten times as long, one place of one
// class of the file.
enum class Reach { sample, wide, full };

std::vector<Trial> trials(const Case& c, const Input& in, const FileTable& ft, const std::string& text, Reach reach) {
  const bool full = reach == Reach::full, every_form = reach != Reach::sample;
  std::vector<Trial> out;
  const std::size_t seed = fnv1a(c.id + in.file);
  std::size_t turn = seed % 11;
  const auto cls = classes(ft, text);
  const auto lines = words_by_line(text);
  const bool sanitized = testing_support::sanitized_programs();
  for (std::size_t k = 0; k < cls.size(); ++k) {
    std::vector<std::size_t> pick;
    const std::size_t n = cls[k].size();
    if (full) {
      // SUITE_SWEEP_EVERY=N: every N-th place of each class, from a place of its own.
      const char* every = env("SUITE_SWEEP_EVERY");
      const std::size_t step = every ? static_cast<std::size_t>(std::max(1, std::atoi(every))) : 1;
      for (std::size_t i = (seed + k) % step; i < n; i += step) pick.push_back(i);
    } else if (sanitized) {
      if (k == seed % cls.size()) pick = {seed % n};
    } else {
      pick = {0, n / 2, n - 1};
      pick.erase(std::unique(pick.begin(), pick.end()), pick.end());
    }
    for (std::size_t i : pick) {
      const auto& [p, w] = cls[k][i];
      auto fs = forms(w.text, p.whole, in.fixed && in.fixed(w));
      if (in.outside)
        for (const Form& f : in.outside(w, lines)) fs.push_back(f);
      if (every_form)
        for (const Form& f : fs) out.push_back({w, f});
      else
        out.push_back({w, fs[turn++ % fs.size()]});
    }
  }
  return out;
}

struct Tried {
  Trial trial;
  Verdict verdict;
};

std::vector<Tried> sweep_file(const Case& c, const Input& in, const std::vector<Trial>& ts, const std::string& text,
                              int threads, const std::vector<OpenEntry>* skip_hangs) {
  std::vector<Tried> out(ts.size());
  parallel_for(ts.size(), threads, [&](std::size_t i) {
    const Trial& t = ts[i];
    out[i].trial = t;
    if (skip_hangs) {
      const OpenEntry* e = open_entry(*skip_hangs, c.id, in.file, t.word.line, t.word.item, t.form.id);
      // A run that hangs costs its whole time: it stays open until the full sweep.
      if (e && e->kinds.find("hang") != std::string::npos) {
        out[i].verdict = {e->kinds, "not run"};
        return;
      }
    }
    const std::string changed = with_word(text, t.word, t.form.text);
    out[i].verdict = judge(c, in, t.word, t.form, run_case(c, in.file, changed, 20));
    // A fault is run again, so that a run spoilt by a busy machine is not taken for one.
    if (!out[i].verdict.kinds.empty()) {
      const Verdict again = judge(c, in, t.word, t.form, run_case(c, in.file, changed, 20));
      if (again.kinds != out[i].verdict.kinds) out[i].verdict = again;
    }
  });
  return out;
}

const std::vector<Case>& all_cases() {
  static const std::vector<Case> c = bad_token::cases();
  return c;
}

bool selected(const Case& c) {
  const char* only = env("SUITE_SWEEP_ONLY");
  if (!only) return true;
  std::istringstream in(only);
  for (std::string id; std::getline(in, id, ',');)
    if (id == c.id) return true;
  return false;
}

}  // namespace

// The table holds every input of every run, as the examples are now: the same bytes, and
// a number at each place.
TEST(BadTokenTable, MatchesTheExamples) {
  const Table t = read_table(kTable);
  const std::string again =
      " (the examples or their runs changed: make the table again, see the head of "
      "tests/e2e/test_bad_token_sweep.cpp)";
  for (const Case& c : all_cases()) {
    const auto texts = prepared(c);
    ASSERT_TRUE(t.count(c.id)) << c.id << " is not in the table" << again;
    for (const Input& in : c.inputs) {
      ASSERT_TRUE(t.at(c.id).count(in.file)) << c.id << ": " << in.file << " is not in the table" << again;
      const FileTable& ft = t.at(c.id).at(in.file);
      const std::string& text = texts.at(in.file);
      EXPECT_EQ(hex(ft.hash), hex(fnv1a(text))) << c.id << ": " << in.file << again;
      EXPECT_FALSE(ft.places.empty()) << c.id << ": " << in.file << " has no place";
      const auto lines = words_by_line(text);
      for (const Place& p : ft.places) {
        const Word* w = word_at(lines, p.line, p.item);
        EXPECT_TRUE(w && is_number_word(w->text))
            << c.id << ": " << in.file << " line " << p.line << " item " << p.item << again;
      }
    }
  }
  for (const auto& entry : t) {
    const std::string& id = entry.first;
    EXPECT_TRUE(std::any_of(all_cases().begin(), all_cases().end(), [&](const Case& c) { return c.id == id; }))
        << id << " is in the table and no run" << again;
  }
}

// The table made again from the examples' runs (SUITE_SWEEP_DISCOVER names the file to
// write): a number is a place where a different valid number of its width (its last
// digit one up, its first moved by 5, or all its digits 0) changes the status, the screen
// or an output. The rows of a table are first changed together, so that a column no run
// reads costs one run; where a point and a 5 after a whole number are refused, or read as
// the number before them, a whole number is read there.
TEST(BadTokenTable, Discover) {
  const char* out = env("SUITE_SWEEP_DISCOVER");
  if (!out) GTEST_SKIP() << "SUITE_SWEEP_DISCOVER is not set";
  Table t = read_table(kTable);
  for (const Case& c : all_cases()) {
    if (!selected(c)) continue;
    t.erase(c.id);
    const Outcome good = run_case(c);
    ASSERT_EQ(good.status, 0) << c.id << "\n" << good.screen;
    const std::uint64_t g = fingerprint(good);
    ASSERT_EQ(fingerprint(run_case(c)), g) << c.id << ": two runs differ";
    const auto texts = prepared(c);
    for (const Input& in : c.inputs) {
      const std::string& text = texts.at(in.file);
      const std::vector<Word> ws = numbers(in, text);
      // A change counts when a second run shows the same: a run that a busy machine
      // spoils is not taken for one.
      auto changes = [&](const std::string& changed) {
        const std::uint64_t f = fingerprint(run_case(c, in.file, changed));
        return f != g && fingerprint(run_case(c, in.file, changed)) == f;
      };
      // Columns of many rows first, all at once.
      std::map<std::pair<int, std::size_t>, std::vector<std::size_t>> columns;
      const auto lines = words_by_line(text);
      for (std::size_t i = 0; i < ws.size(); ++i)
        columns[{ws[i].item, lines[static_cast<std::size_t>(ws[i].line - 1)].size()}].push_back(i);
      std::vector<std::vector<std::size_t>> many;
      for (auto& [k, v] : columns)
        if (v.size() >= 6) many.push_back(v);
      std::vector<char> unread(ws.size(), 0);
      parallel_for(many.size(), jobs(), [&](std::size_t m) {
        for (Probe p : {Probe::small, Probe::big, Probe::zero}) {
          std::string changed = text;
          for (std::size_t i : many[m]) {
            const std::string v = perturbed(ws[i].text, p);
            if (!v.empty()) changed.replace(ws[i].begin, ws[i].end - ws[i].begin, v);
          }
          if (changes(changed)) return;
        }
        for (std::size_t i : many[m]) unread[i] = 1;
      });
      std::vector<Place> places(ws.size());
      parallel_for(ws.size(), jobs(), [&](std::size_t i) {
        if (unread[i]) return;
        const Word& w = ws[i];
        for (Probe p : {Probe::small, Probe::big, Probe::zero}) {
          const std::string v = perturbed(w.text, p);
          if (v.empty() || !changes(with_word(text, w, v))) continue;
          Place place{w.line, w.item, false, probe_name(p)[0]};
          if (whole_shaped(w.text)) {
            auto whole = [&] {
              const Outcome half = run_case(c, in.file, with_word(text, w, w.text + ".5"));
              return fingerprint(half) == g ||
                     (half.status != 0 && half.screen.find(w.text + ".5") != std::string::npos);
            };
            place.whole = whole() && whole();
          }
          places[i] = place;
          return;
        }
      });
      FileTable& ft = t[c.id][in.file];
      ft.hash = fnv1a(text);
      for (const Place& p : places)
        if (p.line) ft.places.push_back(p);
      std::cout << c.id << " " << in.file << ": " << ft.places.size() << " places of " << ws.size() << " numbers"
                << std::endl;
    }
    // Written after each run, so that a long discovery keeps what it has found.
    write_table(out, t, all_cases());
  }
}

// A sample of the places with one form each; each file's first place still changes the
// outputs as the table says.
class BadTokenSweep : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BadTokenSweep, EveryInputRefusesBadNumbers) {
  const Case& c = all_cases().at(GetParam());
  const Table t = read_table(kTable);
  ASSERT_TRUE(t.count(c.id)) << c.id << " is not in the table";
  // Under the sanitizers the sample is all: the runs of the normal build check the table.
  const bool check_table = !testing_support::sanitized_programs();
  Outcome good;
  if (check_table) {
    good = run_case(c);
    ASSERT_EQ(good.status, 0) << c.id << "\n" << good.screen;
  }
  const auto texts = prepared(c);
  const auto open = read_open(kOpen);
  std::string unexpected, stale;
  int tried = 0, still_open = 0;
  for (const Input& in : c.inputs) {
    ASSERT_TRUE(t.at(c.id).count(in.file)) << c.id << ": " << in.file << " is not in the table";
    const FileTable& ft = t.at(c.id).at(in.file);
    const std::string& text = texts.at(in.file);
    ASSERT_EQ(hex(ft.hash), hex(fnv1a(text))) << c.id << ": " << in.file << " is not as the table has it";
    ASSERT_FALSE(ft.places.empty());
    if (check_table) {
      const Place& first = ft.places.front();
      const auto lines = words_by_line(text);
      const Word* w = word_at(lines, first.line, first.item);
      ASSERT_NE(w, nullptr);
      EXPECT_NE(fingerprint(run_case(c, in.file, with_word(text, *w, perturbed(w->text, probe_of(first.probe))))),
                fingerprint(good))
          << c.id << ": " << in.file << " line " << first.line << " item " << first.item
          << " no longer changes the outputs: make the table again";
    }
    for (const Tried& r : sweep_file(c, in, trials(c, in, ft, text, Reach::sample), text, 1, &open)) {
      ++tried;
      const OpenEntry* e = open_entry(open, c.id, in.file, r.trial.word.line, r.trial.word.item, r.trial.form.id);
      const std::string where = "\n  " + in.file + " line " + std::to_string(r.trial.word.line) + " item " +
                                std::to_string(r.trial.word.item) + " " + r.trial.form.id + " '" + r.trial.form.text +
                                "'";
      if (e && !r.verdict.kinds.empty()) {
        ++still_open;
      } else if (e) {
        stale += where + ": refused as it should be, its line of bad_token_open.txt is stale";
      } else if (!r.verdict.kinds.empty()) {
        unexpected += where + ": " + r.verdict.kinds + " (" + r.verdict.detail + ")";
      }
    }
  }
  EXPECT_TRUE(unexpected.empty()) << c.id << ":" << unexpected;
  EXPECT_TRUE(stale.empty()) << c.id << ":" << stale;
  std::cout << c.id << ": " << tried << " tried, " << still_open << " still open\n";
}

INSTANTIATE_TEST_SUITE_P(EveryRun, BadTokenSweep, ::testing::Range<std::size_t>(0, all_cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& p) {
                           std::string name;
                           for (char ch : all_cases().at(p.param).id) name += std::isalnum(ch) ? ch : '_';
                           return name;
                         });

// Every form at every place; the places still open written as lines of bad_token_open.txt
// to SUITE_SWEEP_FULL (the cases not run kept from the list as it is).
TEST(BadTokenSweepFull, Full) {
  const char* out = env("SUITE_SWEEP_FULL");
  if (!out) GTEST_SKIP() << "SUITE_SWEEP_FULL is not set";
  const Table t = read_table(kTable);
  std::vector<std::string> lines;
  {
    std::ifstream in(kOpen);
    for (std::string l; std::getline(in, l);) {
      std::istringstream w(l);
      std::string id;
      w >> id;
      const bool rerun =
          std::any_of(all_cases().begin(), all_cases().end(), [&](const Case& c) { return c.id == id && selected(c); });
      if (!l.empty() && l[0] != '#' && !rerun) lines.push_back(l);
    }
  }
  for (const Case& c : all_cases()) {
    if (!selected(c)) continue;
    const auto texts = prepared(c);
    for (const Input& in : c.inputs) {
      const FileTable& ft = t.at(c.id).at(in.file);
      const std::string& text = texts.at(in.file);
      const auto ts = trials(c, in, ft, text, env("SUITE_SWEEP_WIDE") ? Reach::wide : Reach::full);
      std::vector<Failure> fails;
      for (const Tried& r : sweep_file(c, in, ts, text, jobs(), nullptr))
        if (!r.verdict.kinds.empty())
          fails.push_back({r.trial.word.line, r.trial.word.item, r.trial.form.id, r.verdict.kinds, r.verdict.detail});
      std::cout << c.id << " " << in.file << ": " << ts.size() << " tried at " << ft.places.size() << " places, "
                << fails.size() << " open\n";
      for (const std::string& l : open_lines(c.id, in.file, fails)) lines.push_back(l);
    }
  }
  std::ofstream o(out);
  o << "# Places of the examples' inputs where a bad form of a number is still taken or misreported:\n"
       "# run, file, lines, items, forms (* every one), faults, and what one such run said. Made by\n"
       "# BadTokenSweepFull.Full; the sweep expects these to fail.\n";
  for (const std::string& l : lines) o << l << "\n";
}

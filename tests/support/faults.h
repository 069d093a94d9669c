// Fault-injection runs of a built program in the current (fresh) directory: a full disk,
// a failing sync, close or rename, a SIGKILL or a SIGTERM at one output (tests/faults/
// fault_shim.cpp), or a file size limit; and the checks on what the run leaves.
#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/tempdir.h"

namespace testing_support {

// A sanitizer build's programs carry their own write, close and rename (the sanitizer's
// interceptors), which come before the fault's: their fault tests would inject nothing.
// The test command runs these tests again on its normal build's programs (SUITE_PROGRAMS).
#define SKIP_WITHOUT_FAULTS()                                                                        \
  if (testing_support::sanitized_programs())                                                        \
  GTEST_SKIP() << "the sanitizer's interceptors come before the fault's"

struct Fault {
  std::string file;    // the output as the program names it
  std::string action;  // enospc, sync, close, rename, kill or term
  int nth = 1;         // which opening of it for writing
  long after = 0;      // bytes written before the fault
};

struct FaultRun {
  int status = -1;  // the exit status, or 128 + the signal that ended the program
  std::string screen;
};

// shell: lines run before the program in its own shell (a ulimit), env: NAME=value words
// for it. The screen comes through a pipe, so that a limit on the program's files is none
// on the file that keeps it.
inline FaultRun run_with(const std::string& program, const std::string& answers, const std::string& shell,
                         const std::string& env) {
  namespace fs = std::filesystem;
  const std::string side = fresh_directory("suite-fault");
  write_file(side + "/answers", answers);
  const std::string& bin = program;
  write_file(side + "/run", "(" + shell + "\nexec env " + env + " " + bin + ") < " + side +
                                "/answers 2>&1 | cat > " + side + "/screen\nexit ${PIPESTATUS[0]}\n");
  const int rc = std::system(("timeout 120 bash " + side + "/run").c_str());
  FaultRun run;
  run.status = WIFSIGNALED(rc) ? 128 + WTERMSIG(rc) : WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  run.screen = read_file(side + "/screen");
  std::error_code ec;
  fs::remove_all(side, ec);
  return run;
}

inline FaultRun run_faulted(const std::string& program, const std::string& answers, const Fault& f) {
  return run_with(program, answers, "",
                  std::string("LD_PRELOAD=") + FAULT_SHIM + " FAULT_FILE=" + f.file + " FAULT_ACTION=" + f.action +
                      " FAULT_NTH=" + std::to_string(f.nth) + " FAULT_AFTER=" + std::to_string(f.after));
}

// Files of at most kbytes kilobytes (bash's ulimit -f).
inline FaultRun run_limited(const std::string& program, const std::string& answers, long kbytes) {
  return run_with(program, answers, "ulimit -f " + std::to_string(kbytes), "");
}

inline FaultRun run_plain(const std::string& program, const std::string& answers) {
  return run_with(program, answers, "", "");
}

using Files = std::map<std::string, std::string>;
using Versions = std::map<std::string, std::vector<std::string>>;

// A run without a fault that keeps every version of every output it gives a name to.
inline FaultRun run_recorded(const std::string& program, const std::string& answers, Versions& versions) {
  namespace fs = std::filesystem;
  const std::string dir = fresh_directory("suite-versions");
  const FaultRun run = run_with(program, answers, "", std::string("LD_PRELOAD=") + FAULT_SHIM + " FAULT_RECORD=" + dir);
  // name.1, name.2, ... in the order they were written.
  std::map<std::pair<std::string, int>, std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    const std::size_t dot = n.rfind('.');
    found[{n.substr(0, dot), std::stoi(n.substr(dot + 1))}] = read_file(e.path().string());
  }
  for (const auto& [key, text] : found) versions[key.first].push_back(text);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return run;
}

// Every regular file of the current directory by name.
inline Files snapshot() {
  Files f;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.is_regular_file()) f[e.path().filename().string()] = read_file(e.path().string());
  return f;
}

// The directory holding exactly these files.
inline void restore(const Files& files) {
  for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
  for (const auto& [name, text] : files) write_file(name, text);
}

// What a fault may leave of each file: its old content, or one the run gave it, byte for
// byte. A file that is only appended to may also hold any part of its content after a run
// without a fault that ends with a line (prefix); a file whose content carries the time
// is compared without its first line (timed); a log written as the run goes is not
// compared (ignored).
struct Expect {
  Files before, after;  // the directory before the run and after a run without a fault
  Versions versions;    // every content the run without a fault gave each file
  std::set<std::string> prefix, timed, ignored;
  // Files of the current directory that are neither before nor after: a description of each.
  std::vector<std::string> broken(bool temporaries_allowed) const {
    const Files now = snapshot();
    std::vector<std::string> bad;
    auto without_first = [](const std::string& s) { return s.substr(std::min(s.size(), s.find('\n'))); };
    for (const auto& file : now) {
      const std::string& name = file.first;
      const std::string& text = file.second;
      if (ignored.count(name)) continue;
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) {
        if (!temporaries_allowed) bad.push_back(name + ": a temporary left behind");
        continue;
      }
      auto same = [&](const Files& f) {
        const auto it = f.find(name);
        if (it == f.end()) return false;
        if (timed.count(name)) return without_first(it->second) == without_first(text);
        return it->second == text;
      };
      if (same(before) || same(after)) continue;
      if (const auto v = versions.find(name); v != versions.end()) {
        bool found = false;
        for (const std::string& c : v->second) found = found || same(Files{{name, c}});
        if (found) continue;
      }
      const auto it = after.find(name);
      if (prefix.count(name) && it != after.end() && it->second.compare(0, text.size(), text) == 0 &&
          (text.empty() || text.back() == '\n'))
        continue;
      bad.push_back(name + ": neither its old nor its new content");
    }
    for (const auto& [name, text] : before)
      if (!now.count(name) && !ignored.count(name)) bad.push_back(name + ": gone");
    return bad;
  }
};

}  // namespace testing_support

// Fault-injection runs of a built program in the current (fresh) directory: a full disk,
// a failing sync, close or rename, a SIGKILL or a SIGTERM at one output (tests/faults/
// fault_shim.cpp), or a file size limit; and the checks on what the run leaves.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e.h"
#include "support/tempdir.h"

namespace testing_support {

// A sanitizer build's programs carry their own write, close and rename (the sanitizer's
// interceptors), which come before the fault's: their fault tests would inject nothing.
// The test command runs these tests again on its normal build's programs (SUITE_PROGRAMS).
#define SKIP_WITHOUT_FAULTS() \
  if (testing_support::sanitized_programs()) GTEST_SKIP() << "the sanitizer's interceptors come before the fault's"

struct Fault {
  std::string file;          // the output as the program names it
  std::string action;        // enospc, sync, close, rename, kill, term, stop, step or every
  int nth = 1;               // which opening of it for writing (step, every: which step)
  long after = 0;            // bytes written before the fault
  bool no_exchange = false;  // as on a file system that cannot swap two names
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
  write_file(side + "/run", "(" + shell + "\nexec env " + env + " " + bin + ") < " + side + "/answers 2>&1 | cat > " +
                                side + "/screen\nexit ${PIPESTATUS[0]}\n");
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
                      " FAULT_NTH=" + std::to_string(f.nth) + " FAULT_AFTER=" + std::to_string(f.after) +
                      (f.no_exchange ? " FAULT_NO_EXCHANGE=1" : ""));
}

// Files of at most kbytes kilobytes (bash's ulimit -f).
inline FaultRun run_limited(const std::string& program, const std::string& answers, long kbytes) {
  return run_with(program, answers, "ulimit -f " + std::to_string(kbytes), "");
}

inline FaultRun run_plain(const std::string& program, const std::string& answers) {
  return run_with(program, answers, "", "");
}

// A program started in the current directory with a fault that stops it (action "stop")
// part of the way through; its process id once it has stopped, or -1 when it ended
// first. Its screen goes to the file screen.
inline pid_t start_stopped(const std::string& program, const Fault& f, const std::string& screen) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY), out = ::open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
    ::setenv("LD_PRELOAD", FAULT_SHIM, 1);
    ::setenv("FAULT_FILE", f.file.c_str(), 1);
    ::setenv("FAULT_ACTION", f.action.c_str(), 1);
    ::setenv("FAULT_NTH", std::to_string(f.nth).c_str(), 1);
    ::setenv("FAULT_AFTER", std::to_string(f.after).c_str(), 1);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int st = 0;
  if (pid < 0 || ::waitpid(pid, &st, WUNTRACED) != pid) return -1;
  return WIFSTOPPED(st) ? pid : -1;
}

// The stopped program goes on to its end: its exit status, or 128 + its signal.
inline int resume(pid_t pid) {
  ::kill(pid, SIGCONT);
  int st = 0;
  while (::waitpid(pid, &st, 0) == pid && WIFSTOPPED(st)) ::kill(pid, SIGCONT);
  return WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Where a program's standard output goes when it is no terminal that takes its lines.
enum class LostTerminal { full_disk, closed, pipe_without_reader };

// The program run in the current directory with that standard output (SIGPIPE ignored, as
// under a parent that ignores it, so that the write itself fails); its status and its
// error output as the screen.
inline FaultRun run_without_terminal(const std::string& program, const std::string& answers, LostTerminal t) {
  const std::string side = fresh_directory("suite-terminal");
  write_file(side + "/answers", answers);
  int pipe_ends[2] = {-1, -1};
  if (t == LostTerminal::pipe_without_reader && ::pipe(pipe_ends) != 0) return {};
  if (pipe_ends[0] >= 0) ::close(pipe_ends[0]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open((side + "/answers").c_str(), O_RDONLY);
    const int err = ::open((side + "/screen").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    if (t == LostTerminal::full_disk) {
      const int full = ::open("/dev/full", O_WRONLY);
      if (full < 0 || ::dup2(full, 1) < 0) ::_exit(127);
    } else if (t == LostTerminal::closed) {
      ::close(1);
    } else if (::dup2(pipe_ends[1], 1) < 0) {
      ::_exit(127);
    }
    ::signal(SIGPIPE, SIG_IGN);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
  int st = 0;
  FaultRun run;
  if (pid > 0 && ::waitpid(pid, &st, 0) == pid)
    run.status = WIFSIGNALED(st) ? 128 + WTERMSIG(st) : WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  run.screen = read_file(side + "/screen");
  std::error_code ec;
  std::filesystem::remove_all(side, ec);
  return run;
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

// What the first line of a start says it found of a killed run of program: "finished",
// "undone", "as that run's" (every name had been taken), "as it was" (no name had
// changed), "temporaries" (only the temporaries it left were removed), or "" (none of
// these).
inline std::string repair_said(const std::string& program, const std::string& screen) {
  const std::string p = " " + program + ": ", killed = p + "a run killed while its outputs took their names was ";
  const std::pair<std::string, const char*> lines[] = {
      {killed + "finished: every file is that run's (", "finished"},
      {killed + "undone: every file is the last run's again (", "undone"},
      {p + "a run killed after its outputs took their names left every file as that run's (", "as that run's"},
      {p + "a run killed before its outputs took their names left every file as it was (", "as it was"},
      {p + "temporaries a killed run left were removed (", "temporaries"}};
  for (const auto& [start, kind] : lines)
    if (screen.rfind(start, 0) == 0) return kind;
  return "";
}

// The temporaries (".part") of the current directory.
inline std::set<std::string> temporaries() {
  std::set<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (const std::string n = e.path().filename().string(); n.size() > 5 && n.ends_with(".part")) found.insert(n);
  return found;
}

// Every regular file of the current directory by name, its bytes and its inode: a file
// put in the place of another of the same bytes is told apart.
using StandingFiles = std::map<std::string, std::pair<std::string, ino_t>>;
inline StandingFiles files_as_they_stand() {
  StandingFiles files;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.is_regular_file()) {
      struct stat st {};
      ::stat(e.path().c_str(), &st);
      files[e.path().filename().string()] = {read_file(e.path().string()), st.st_ino};
    }
  return files;
}

// The directory holding exactly these files.
inline void restore(const Files& files) {
  for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
  for (const auto& [name, text] : files) write_file(name, text);
}

// The line of an output failed by what stands at its temporary's name, after the name
// of the routine or program that wrote it; a group's record failed so writes none.
inline std::string in_the_way_line(const std::string& name, const std::string& kind, bool replaced = false) {
  const std::string tmp = name + ".part";
  const std::string lost = name.ends_with(".group") ? "no output written" : name + " not written";
  return ": " + tmp +
         (replaced ? " was replaced while " + name + " was written (now " + kind + ")"
                   : " is in the way of " + name + " (" + kind + ")") +
         ": " + lost + "; remove " + tmp + " after checking what made it\n";
}

// A run log's text with its process id line (" PID: 1234") masked, the blanks that
// right-align the number too: a process id of another length is the same log.
inline std::string pid_masked(std::string text) {
  for (std::size_t at = text.find(" PID: "); at != std::string::npos; at = text.find(" PID: ", at + 1)) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    text.replace(at + 6, end - (at + 6), "#");
  }
  return text;
}

// What a fault may leave of each file: its old content, or one the run gave it, byte for
// byte. A file that is only appended to may also hold any part of its content after a run
// without a fault that ends with a line (prefix); a file whose content carries the time
// is compared without its first line (timed), a log that carries the process id without
// it (with_pid); a log written as the run goes is not compared (ignored). A run killed
// (temporaries allowed) may leave its temporaries, its lock file and the record of its
// held outputs; no other may.
struct Expect {
  Files before, after;  // the directory before the run and after a run without a fault
  Versions versions;    // every content the run without a fault gave each file
  std::set<std::string> prefix, timed, with_pid, ignored;
  // Logs written as the run goes: any part of the last content that ends with a line, and
  // the lines of a stop after it, the process id aside.
  std::set<std::string> logs;
  // The same content of that file, its time or process id aside.
  bool alike(const std::string& name, const std::string& a, const std::string& b) const {
    auto without_first = [](const std::string& s) { return s.substr(std::min(s.size(), s.find('\n'))); };
    if (timed.count(name)) return without_first(a) == without_first(b);
    if (with_pid.count(name)) return pid_masked(a) == pid_masked(b);
    return a == b;
  }
  // Whether the named files of the current directory are all as before ("old") or all as
  // in fresh ("new"); else which is neither, or that they are mixed.
  std::string which_set(const std::vector<std::string>& names, const Files& fresh) const {
    const Files now = snapshot();
    std::set<std::string> kinds;
    for (const std::string& n : names) {
      const auto it = now.find(n), was = before.find(n), made = fresh.find(n);
      const bool old = was == before.end() ? it == now.end() : it != now.end() && alike(n, was->second, it->second);
      const bool young = made != fresh.end() && it != now.end() && alike(n, made->second, it->second);
      if (!old && !young) return n + ": neither its old nor its new content";
      if (old != young) kinds.insert(old ? "old" : "new");
    }
    if (kinds.size() > 1) return "a mix of old and new files";
    return kinds.empty() ? "old" : *kinds.begin();
  }
  // Whether text is a content the run gave the file: its last, one it gave it on the way,
  // or, for a file written as the run goes, a part of its last that ends with a line.
  bool made(const std::string& name, const std::string& text) const {
    const auto a = after.find(name);
    if (a != after.end() && alike(name, a->second, text)) return true;
    if (const auto v = versions.find(name); v != versions.end())
      for (const std::string& c : v->second)
        if (alike(name, c, text)) return true;
    if (prefix.count(name) && a != after.end() && (text.empty() || text.back() == '\n')) {
      const std::string whole = with_pid.count(name) ? pid_masked(a->second) : a->second;
      const std::string part = with_pid.count(name) ? pid_masked(text) : text;
      return whole.compare(0, part.size(), part) == 0;
    }
    if (logs.count(name) && a != after.end() && !text.empty() && text.back() == '\n') {
      const std::string whole = pid_masked(a->second), part = pid_masked(text);
      const auto [w, t] = std::mismatch(whole.begin(), whole.end(), part.begin(), part.end());
      const std::size_t same = static_cast<std::size_t>(t - part.begin());
      const std::size_t line_end = same == part.size() ? same : part.rfind('\n', same == 0 ? 0 : same - 1);
      if (line_end == std::string::npos || line_end < whole.size() / 4) return false;
      const std::string rest = part.substr(line_end == same ? same : line_end + 1);
      return std::count(rest.begin(), rest.end(), '\n') <= 3;
    }
    return false;
  }
  // Whether the files of the current directory that `ours` names (but the inputs given,
  // which must only be whole: as before or as the run gave them) are all of one run: all
  // as before, every one of those there, or all as the run gave them (a log as far as it
  // was written, its process id aside). "" or what is wrong.
  std::string one_run(const std::function<bool(const std::string&)>& ours, const std::set<std::string>& inputs) const {
    const Files now = snapshot();
    bool all_old = true, all_new = true;
    std::string old_only, new_only;
    for (const auto& [name, text] : now) {
      if (!ours(name)) continue;
      const auto b = before.find(name);
      const bool old = b != before.end() && alike(name, b->second, text), young = made(name, text);
      if (!old && !young) return name + ": neither its old content nor one the run gave it";
      if (inputs.count(name)) continue;
      all_old = all_old && old;
      all_new = all_new && young;
      if (old && !young) old_only += " " + name;
      if (young && !old) new_only += " " + name;
    }
    for (const auto& [name, text] : before)
      if (ours(name) && !inputs.count(name) && !now.count(name)) {
        all_old = false;
        old_only += " (" + name + " gone)";
      }
    if (all_old || all_new) return "";
    return "a mix: the last run's" + old_only + " beside the new run's" + new_only;
  }
  // Files of the current directory that are neither before nor after: a description of each.
  std::vector<std::string> broken(bool temporaries_allowed) const {
    const Files now = snapshot();
    std::vector<std::string> bad;
    for (const auto& file : now) {
      const std::string& name = file.first;
      const std::string& text = file.second;
      if (ignored.count(name)) continue;
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) {
        if (!temporaries_allowed) bad.push_back(name + ": a temporary left behind");
        continue;
      }
      if (name.size() > 5 && name[0] == '.' && name.compare(name.size() - 5, 5, ".lock") == 0) {
        if (!temporaries_allowed) bad.push_back(name + ": a lock file left behind");
        continue;
      }
      if (name.size() > 6 && name[0] == '.' && name.compare(name.size() - 6, 6, ".group") == 0) {
        if (!temporaries_allowed) bad.push_back(name + ": a record of held outputs left behind");
        continue;
      }
      const auto b = before.find(name);
      if ((b != before.end() && alike(name, b->second, text)) || made(name, text)) continue;
      bad.push_back(name + ": neither its old nor its new content");
    }
    for (const auto& [name, text] : before)
      if (!now.count(name) && !ignored.count(name)) bad.push_back(name + ": gone");
    return bad;
  }
};

}  // namespace testing_support

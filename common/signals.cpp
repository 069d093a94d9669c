#include "common/signals.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>

namespace common {

namespace {

// Everything a handler reads: lock-free atomics and plain words, nothing it must allocate.
constexpr int kSlots = 256;
std::atomic<const char*> g_temporaries[kSlots];
std::atomic<std::size_t> g_shown[kSlots];
std::atomic<const char*> g_record_file{nullptr};
std::atomic<const char*> g_lock_file{nullptr};
std::atomic<int> g_append_fd{-1};
std::atomic<long long> g_append_size{0};
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_requested = 0;
volatile sig_atomic_t g_waiting = 0;
volatile sig_atomic_t g_points = 0;  // StopPoints alive
const char* volatile g_program = nullptr;

// Those that may ask a run to stop, then those that always end it at once.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr int kCount = static_cast<int>(std::size(kSignals));
// Those a stop request ends a wait for.
constexpr int kRequests[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_old[kCount], g_old_xfsz, g_handler;
int g_depth = 0;

std::size_t length(const char* s) {
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

void put(const char* s, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(STDOUT_FILENO, s, n);
    if (w <= 0) return;
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}
void put(const char* s) { put(s, length(s)); }

// " program: stopped by SIGTERM" and, per output left unwritten, ": name not written".
void stop_line(int sig, const char* target, std::size_t target_length) {
  put(" ");
  if (g_program) {
    put(g_program);
    put(": ");
  }
  put("stopped by ");
  put(signal_name(sig));
  if (target) {
    put(": ");
    put(target, target_length);
    put(" not written");
  }
  put("\n");
}

void end_by(int sig) {
  if (const int fd = g_append_fd.load(); fd >= 0) (void)::ftruncate(fd, static_cast<off_t>(g_append_size.load()));
  bool named = false;
  for (int i = 0; i < kSlots; ++i) {
    const char* tmp = g_temporaries[i].load();
    if (!tmp) continue;
    (void)::unlink(tmp);
    stop_line(sig, tmp, std::min(g_shown[i].load(), length(tmp)));
    named = true;
  }
  if (!named) stop_line(sig, nullptr, 0);
  if (const char* record = g_record_file.load()) (void)::unlink(record);
  if (const char* lock = g_lock_file.load()) (void)::unlink(lock);
  // Blocked while the handler runs: the default action comes as it returns.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void on_signal(int sig) {
  if (g_requested && g_stop == 0 && sig != SIGQUIT && sig != SIGPIPE) {
    g_stop = sig;
    if (g_points > 0) signals_detail::g_stop_now = 1;
    // Come just before the call that waits, the signal ended nothing: the alarm then does.
    if (g_waiting) ::alarm(1);
    return;
  }
  end_by(sig);
}

}  // namespace

bool track_temporary(const char* path, std::size_t shown) {
  for (int i = 0; i < kSlots; ++i) {
    const char* none = nullptr;
    // The length is in place before a handler can see the path.
    if (g_temporaries[i].load() != nullptr) continue;
    g_shown[i].store(shown);
    if (g_temporaries[i].compare_exchange_strong(none, path)) return true;
  }
  return false;
}

void untrack_temporary(const char* path) {
  for (auto& slot : g_temporaries) {
    const char* p = path;
    if (slot.compare_exchange_strong(p, nullptr)) return;
  }
}

void track_record_file(const char* path) { g_record_file.store(path); }

void untrack_record_file() { g_record_file.store(nullptr); }

void track_lock_file(const char* path) { g_lock_file.store(path); }

void untrack_lock_file() { g_lock_file.store(nullptr); }

void track_append(int fd, off_t old_size) {
  g_append_size.store(static_cast<long long>(old_size));
  g_append_fd.store(fd);
}

void untrack_append() { g_append_fd.store(-1); }

StopSignals::StopSignals(const char* program, bool stop_requested) {
  if (g_depth++ > 0) return;
  g_program = program;
  g_requested = stop_requested ? 1 : 0;
  g_stop = 0;
  struct sigaction& sa = g_handler;
  sa = {};
  sa.sa_handler = on_signal;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);
  for (int i = 0; i < kCount; ++i) {
    ::sigaction(kSignals[i], nullptr, &g_old[i]);
    // A signal the caller ignores (nohup) stays ignored.
    if (g_old[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &sa, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &g_old_xfsz);
}

StopSignals::~StopSignals() {
  if (--g_depth > 0) return;
  for (int i = 0; i < kCount; ++i) ::sigaction(kSignals[i], &g_old[i], nullptr);
  ::sigaction(SIGXFSZ, &g_old_xfsz, nullptr);
  g_program = nullptr;
  // What comes after, in this process, asks no stop.
  g_requested = 0;
}

// A stop asked of a run that is over asks nothing of what comes after it.
int stop_signal() { return g_requested ? g_stop : 0; }

namespace signals_detail {

volatile sig_atomic_t g_stop_now = 0;

void throw_stopped() { throw StoppedBySignal{g_stop}; }

}  // namespace signals_detail

// A stop asked before the scope began counts as one asked within it.
StopPoints::StopPoints() {
  g_points = g_points + 1;
  if (g_stop != 0 && g_requested && g_depth > 0) signals_detail::g_stop_now = 1;
}

StopPoints::~StopPoints() {
  g_points = g_points - 1;
  if (g_points == 0) signals_detail::g_stop_now = 0;
}

namespace {

void on_alarm(int) {}

// The handler of the requests, with or without restarting the call it came in.
void set_restart(bool restart) {
  struct sigaction sa = g_handler;
  if (!restart) sa.sa_flags &= ~SA_RESTART;
  for (int s : kRequests) {
    struct sigaction now {};
    ::sigaction(s, nullptr, &now);
    if (now.sa_handler == on_signal) ::sigaction(s, &sa, nullptr);
  }
}

struct sigaction g_old_alarm;

}  // namespace

InputWait::InputWait() {
  if (g_depth == 0 || !g_requested || g_waiting) return;
  active_ = true;
  struct sigaction quiet {};
  quiet.sa_handler = on_alarm;
  sigemptyset(&quiet.sa_mask);
  ::sigaction(SIGALRM, &quiet, &g_old_alarm);
  set_restart(false);
  g_waiting = 1;
}

InputWait::~InputWait() {
  if (!active_) return;
  g_waiting = 0;
  set_restart(true);
  ::alarm(0);
  ::sigaction(SIGALRM, &g_old_alarm, nullptr);
}

void InputWait::check() {
  if (const int sig = g_stop; sig != 0 && g_requested && g_depth > 0) throw StoppedBySignal{sig};
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGPIPE:
      return "SIGPIPE";
    default:
      return "a signal";
  }
}

SignalsHeld::SignalsHeld() {
  sigset_t block;
  sigemptyset(&block);
  for (int s : kSignals) sigaddset(&block, s);
  ::sigprocmask(SIG_BLOCK, &block, &old_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace common

// A fault for the fault-injection tests, put before the C library with LD_PRELOAD: one
// output file of a program meets a full disk, a failing sync or close, a SIGKILL or a
// SIGTERM part of the way through its writing. The environment chooses it:
//   FAULT_FILE    the output's name as the program gives it (its temporary, the name and
//                 ".part", counts as the same file);
//   FAULT_NTH     which opening for writing of that file meets the fault (default 1);
//   FAULT_ACTION  enospc (writes fail from byte FAULT_AFTER on), sync (fsync and fdatasync
//                 fail), close (close fails), rename (renaming it, or swapping its
//                 name with another, fails once), kill, term, int or hup (that signal
//                 comes once FAULT_AFTER bytes are written), stop (the program stops
//                 itself there with SIGSTOP, until a SIGCONT), step (a SIGKILL comes
//                 before the FAULT_NTH-th rename, swap, link or unlink of any file from
//                 the first opening of FAULT_FILE for writing to its own removal), every
//                 (a SIGKILL before the FAULT_NTH-th rename, swap, link, unlink or write
//                 to a file opened for writing, from the first opening of FAULT_FILE for
//                 writing to the end of the run);
//   FAULT_AFTER   bytes written before the fault (default 0).
// With FAULT_NO_EXCHANGE set, a swap of two names fails with EINVAL, as on a file system
// that cannot swap.
// Every other file, and every file read, is left alone. With FAULT_RECORD naming a
// directory instead, nothing fails: every file given its name by a rename or a link is
// copied there as name.1, name.2, ..., the versions of each output a run writes.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace {

struct Config {
  std::string file, action, record;
  long nth = 1, after = 0;
  bool on = false;
};

const Config& config() {
  static const Config c = [] {
    Config k;
    if (const char* r = std::getenv("FAULT_RECORD")) k.record = r;
    const char* f = std::getenv("FAULT_FILE");
    const char* a = std::getenv("FAULT_ACTION");
    if (!f || !a) return k;
    k.file = f;
    k.action = a;
    if (const char* n = std::getenv("FAULT_NTH")) k.nth = std::atol(n);
    if (const char* n = std::getenv("FAULT_AFTER")) k.after = std::atol(n);
    k.on = true;
    return k;
  }();
  return c;
}

long g_openings = 0;
bool g_stepping = false;  // step, every: the steps are counted
long g_steps = 0;
// every: the descriptors open for writing on a file, whose writes are steps too.
constexpr int kWritable = 4096;
bool g_writable[kWritable] = {};
int g_fd = -1;       // the file met by the fault, while it is open
long g_written = 0;  // bytes written to it
bool g_signalled = false;

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::string base(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool is_target(const char* path) {
  const Config& c = config();
  const std::string b = base(path);
  return c.on && (b == c.file || b == c.file + ".part");
}

void note_open(const char* path, int flags, int fd) {
  if (fd < 0 || (flags & (O_WRONLY | O_RDWR)) == 0) return;
  if (fd < kWritable) g_writable[fd] = true;
  if (!is_target(path)) return;
  if ((config().action == "step" || config().action == "every") && g_openings == 0) g_stepping = true;
  if (++g_openings == config().nth) {
    g_fd = fd;
    g_written = 0;
  }
}

// The file that took its name, copied as the next version of that name.
void record(const char* name) {
  static std::map<std::string, int> count;
  const std::string b = base(name);
  const std::string to = config().record + "/" + b + "." + std::to_string(++count[b]);
  std::ifstream in(name, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}

// A step of the names about to be taken: killed at the chosen one. The target's removal
// is the last step counted.
void step(const char* path, bool removal) {
  if (!g_stepping) return;
  if (++g_steps == config().nth) kill(getpid(), SIGKILL);
  if (removal && config().action == "step" && base(path) == config().file) g_stepping = false;
}

int do_open(const char* name, const char* path, int flags, va_list ap) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) mode = static_cast<mode_t>(va_arg(ap, int));
  auto real = next<int (*)(const char*, int, ...)>(name);
  const int fd = real(path, flags, mode);
  note_open(path, flags, fd);
  return fd;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int fd = do_open("open", path, flags, ap);
  va_end(ap);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int fd = do_open("open64", path, flags, ap);
  va_end(ap);
  return fd;
}

ssize_t write(int fd, const void* buf, size_t n) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (fd > 2 && fd < kWritable && g_writable[fd] && config().action == "every") step("", false);
  if (fd < 0 || fd != g_fd) return real(fd, buf, n);
  const Config& c = config();
  const bool fails = c.action == "enospc", signals = c.action == "kill" || c.action == "term" || c.action == "int" ||
                                                     c.action == "hup" || c.action == "stop";
  if ((fails || (signals && !g_signalled)) && g_written + static_cast<long>(n) > c.after) {
    // The bytes before the fault are written, as a disk that fills up writes them.
    const size_t part = static_cast<size_t>(c.after > g_written ? c.after - g_written : 0);
    if (part > 0) {
      const ssize_t w = real(fd, buf, part);
      if (w > 0) g_written += w;
      return w;
    }
    if (fails) {
      errno = ENOSPC;
      return -1;
    }
    g_signalled = true;
    kill(getpid(), c.action == "kill"   ? SIGKILL
                   : c.action == "int"  ? SIGINT
                   : c.action == "hup"  ? SIGHUP
                   : c.action == "stop" ? SIGSTOP
                                        : SIGTERM);
  }
  const ssize_t w = real(fd, buf, n);
  if (w > 0) g_written += w;
  return w;
}

}  // extern "C"

namespace {
// fsync and fdatasync alike.
int sync_or_fail(int fd, int (*real)(int)) {
  if (fd >= 0 && fd == g_fd && config().action == "sync") {
    errno = EIO;
    return -1;
  }
  return real(fd);
}
}  // namespace

extern "C" {

int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  return sync_or_fail(fd, real);
}

int fdatasync(int fd) {
  static auto real = next<int (*)(int)>("fdatasync");
  return sync_or_fail(fd, real);
}

int close(int fd) {
  static auto real = next<int (*)(int)>("close");
  if (fd >= 0 && fd < kWritable) g_writable[fd] = false;
  const bool hit = fd >= 0 && fd == g_fd;
  if (hit) g_fd = -1;
  const int rc = real(fd);
  if (hit && config().action == "close") {
    errno = EIO;
    return -1;
  }
  return rc;
}

int rename(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("rename");
  step(to, false);
  if (config().action == "rename" && is_target(to) && g_openings >= config().nth && !g_signalled) {
    g_signalled = true;
    errno = EIO;
    return -1;
  }
  const int rc = real(from, to);
  if (rc == 0 && !config().record.empty()) record(to);
  return rc;
}

// The swap of two names, by which a group of outputs takes its names, fails as a rename.
int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned flags) {
  static auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if ((flags & RENAME_EXCHANGE) && std::getenv("FAULT_NO_EXCHANGE")) {
    errno = EINVAL;
    return -1;
  }
  step(to, false);
  if (config().action == "rename" && is_target(to) && g_openings >= config().nth && !g_signalled) {
    g_signalled = true;
    errno = EIO;
    return -1;
  }
  const int rc = real(fromdir, from, todir, to, flags);
  if (rc == 0 && !config().record.empty()) record(to);
  return rc;
}

int link(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("link");
  step(to, false);
  const int rc = real(from, to);
  if (rc == 0 && !config().record.empty()) record(to);
  return rc;
}

int unlink(const char* path) {
  static auto real = next<int (*)(const char*)>("unlink");
  step(path, true);
  return real(path);
}

}  // extern "C"

#include "common/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/errno_words.h"
#include "common/freefmt.h"
#include "common/signals.h"

namespace common {

namespace {

bool g_sync = true;
HeldOutputs* g_held = nullptr;
constexpr std::size_t kBuffer = 1 << 16;
// Names tried for a temporary: the target's name and ".part", then with ".1" .. before it.
constexpr int kTemporaryNames = 100;

// Every byte, whatever a signal or a short write does on the way; 0 or the errno.
int write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno != 0 ? errno : EIO;
    if (w == 0) return EIO;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

// What writing over the name would meet: 0 or the errno an open would give. An existing
// file gives its permissions. A link there is replaced, not followed (what it leads to is
// no matter), or refused (ELOOP).
int replaceable(const std::string& name, bool exclusive, Links links, bool& existed, mode_t& mode) {
  struct stat st;
  existed = false;
  if (::lstat(name.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISLNK(st.st_mode)) {
    if (links == Links::refuse) return ELOOP;
    return exclusive ? EEXIST : 0;
  }
  if (exclusive) return EEXIST;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return ENXIO;
  if (::access(name.c_str(), W_OK) != 0) return errno;
  existed = true;
  mode = st.st_mode & 07777;
  return 0;
}

// Gives the finished temporary its name; 0 or the errno. Over a file that a question
// found, only while that file still stands there unchanged.
int take_name(const std::string& tmp, const std::string& target, bool exclusive, const std::optional<FileId>& asked) {
  if (asked && asked->exists) {
    if (link_id(target) != *asked) return EEXIST;
    // Swapped in one step, so that a file put there between the look and the swap comes
    // out under the temporary's name and goes back; where the file system cannot swap,
    // the look above is all.
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      if (link_id(tmp) == *asked) {
        ::unlink(tmp.c_str());
        return 0;
      }
      ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
      return EEXIST;
    }
    // Gone since the look: the question is to be asked again as well.
    if (errno == ENOENT) return EEXIST;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  }
  if (!exclusive) return ::rename(tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (::link(tmp.c_str(), target.c_str()) != 0) return errno;
  ::unlink(tmp.c_str());
  return 0;
}

}  // namespace

namespace {

FileId id_of(const struct stat& st, bool link) {
  return {true,
          st.st_dev,
          st.st_ino,
          st.st_size,
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
          link};
}

}  // namespace

FileId file_id(const std::string& name) {
  struct stat st;
  if (name.empty() || ::stat(name.c_str(), &st) != 0) return {};
  return id_of(st, false);
}

FileId link_id(const std::string& name) {
  struct stat st;
  if (name.empty() || ::lstat(name.c_str(), &st) != 0) return {};
  return id_of(st, S_ISLNK(st.st_mode));
}

void set_output_sync(bool on) { g_sync = on; }
bool output_sync() { return g_sync; }

std::string open_error_message(std::string_view who, const std::string& name, int err) {
  return (FreeLine() << std::string(who) + ": open file error" << err << " (" + errno_words(err) + ") " + name)
      .str()
      .substr(1);
}

std::string output_error_message(std::string_view who, const std::string& name, int err) {
  return std::string(who) + ": output error " + name + ": " + std::strerror(err);
}

OutputFile::OutputFile(std::string name, std::string who, Links links)
    : name_(std::move(name)), who_(std::move(who)), links_(links) {}

OutputFile::~OutputFile() { discard(); }

int OutputFile::open(const FileId& asked) {
  const int rc = open(!asked.exists);
  if (rc == 0 && asked.exists && link_id(name_) != asked) {
    discard();
    return error_ = EEXIST;
  }
  if (rc == 0) asked_ = asked;
  return rc;
}

int OutputFile::open(bool exclusive) {
  discard();
  exclusive_ = exclusive;
  asked_.reset();
  error_ = 0;
  buf_.clear();
  // A NUL ends a name early: the file it would write is another one.
  if (name_.find('\0') != std::string::npos) return error_ = EINVAL;
  mode_t mode = 0;
  bool existed = false;
  if (const int rc = replaceable(name_, exclusive, links_, existed, mode); rc != 0) return error_ = rc;
  if (HeldOutputs* h = HeldOutputs::current()) h->forget(name_);
  if (const int rc = create_temporary(); rc != 0) return error_ = rc;
  // The new file keeps the old one's permissions.
  if (existed) (void)::fchmod(fd_, mode);
  return 0;
}

int OutputFile::create_temporary() {
  // A new file of a name that nothing holds yet: an existing one (a temporary a killed
  // run left, a link planted there, another writer's) is neither followed nor reused,
  // the next name is tried. With O_EXCL no link is followed and no FIFO waits.
  for (int k = 0; k < kTemporaryNames; ++k) {
    const std::string tmp = name_ + (k == 0 ? std::string() : "." + std::to_string(k)) + ".part";
    // Tracked as soon as it exists, before a signal can leave it behind.
    const SignalsHeld quiet;
    fd_ = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      tmp_ = tmp;
      tracked_ = track_temporary(tmp_.c_str(), name_.size());
      return 0;
    }
    if (errno != EEXIST) return errno != 0 ? errno : EIO;
  }
  return EEXIST;
}

bool OutputFile::drain() {
  if (error_ == 0 && fd_ >= 0 && !buf_.empty()) error_ = write_all(fd_, buf_.data(), buf_.size());
  buf_.clear();
  return error_ == 0;
}

bool OutputFile::write(std::string_view bytes) {
  if (fd_ < 0) {
    if (error_ == 0) error_ = EBADF;
    return false;
  }
  if (error_ != 0) return false;
  buf_.append(bytes);
  return buf_.size() < kBuffer || drain();
}

bool OutputFile::line(std::string_view text) { return write(text) && write("\n"); }

bool OutputFile::flush() {
  if (fd_ < 0) {
    if (error_ == 0) error_ = EBADF;
    return false;
  }
  return drain();
}

int OutputFile::commit() {
  if (fd_ < 0) {
    discard();
    return error_ != 0 ? error_ : EBADF;
  }
  drain();
  if (error_ == 0 && g_sync && ::fdatasync(fd_) != 0) error_ = errno;
  if (::close(fd_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
  fd_ = -1;
  if (error_ != 0) {
    const int rc = error_;
    discard();
    error_ = rc;
    return rc;
  }
  if (HeldOutputs* h = HeldOutputs::current()) {
    h->hold(tmp_, name_, exclusive_, asked_);
  } else if (const int rc = take_name(tmp_, name_, exclusive_, asked_); rc != 0) {
    discard();
    return error_ = rc;
  }
  if (tracked_) untrack_temporary(tmp_.c_str());
  tracked_ = false;
  tmp_.clear();
  return 0;
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buf_.clear();
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
  if (tracked_) untrack_temporary(tmp_.c_str());
  tracked_ = false;
  tmp_.clear();
}

void OutputFile::open_or_stop(bool exclusive) {
  if (const int rc = open(exclusive); rc != 0) throw RunStop{open_error_message(who_, name_, rc)};
}

void OutputFile::commit_or_stop() {
  if (const int rc = commit(); rc != 0) throw RunStop{output_error_message(who_, name_, rc)};
}

int open_in_place(const std::string& name, int flags, int& fd) {
  fd = -1;
  if (name.find('\0') != std::string::npos) return EINVAL;
  auto refused = [](const struct stat& st) { return S_ISDIR(st.st_mode) ? EISDIR : ENXIO; };
  // Looked at first, so that no FIFO or device is opened at all; opened without waiting
  // and looked at again, for what was put there in between.
  struct stat st;
  const bool there = ::lstat(name.c_str(), &st) == 0;
  if (there && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return refused(st);
  int how = (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  if (there && S_ISLNK(st.st_mode)) {
    if (!(flags & O_CREAT)) return ELOOP;
    // The link goes, what it leads to stays; the file is made new, so that a link put
    // there in between is not followed either.
    if (::unlink(name.c_str()) != 0 && errno != ENOENT) return errno;
    how |= O_EXCL;
  }
  const int f = ::open(name.c_str(), how, 0666);
  if (f < 0) return errno != 0 ? errno : EIO;
  int rc = 0;
  if (::fstat(f, &st) != 0)
    rc = errno != 0 ? errno : EIO;
  else if (!S_ISREG(st.st_mode))
    rc = refused(st);
  else if ((flags & O_TRUNC) && ::ftruncate(f, 0) != 0)
    rc = errno != 0 ? errno : EIO;
  else if (const int fl = ::fcntl(f, F_GETFL); fl < 0 || ::fcntl(f, F_SETFL, fl & ~O_NONBLOCK) != 0)
    rc = errno != 0 ? errno : EIO;
  if (rc != 0) {
    ::close(f);
    return rc;
  }
  fd = f;
  return 0;
}

int append_whole(const std::string& name, std::string_view text) {
  int fd = -1;
  if (const int rc = open_in_place(name, O_WRONLY | O_APPEND, fd); rc != 0) return rc;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int rc = errno;
    ::close(fd);
    return rc;
  }
  track_append(fd, st.st_size);
  int rc = write_all(fd, text.data(), text.size());
  if (rc == 0 && g_sync && ::fdatasync(fd) != 0) rc = errno;
  if (rc != 0) (void)::ftruncate(fd, st.st_size);
  untrack_append();
  if (::close(fd) != 0 && rc == 0) rc = errno != 0 ? errno : EIO;
  return rc;
}

HeldOutputs::HeldOutputs(std::string record) : outer_(g_held), record_(std::move(record)) { g_held = this; }

HeldOutputs::~HeldOutputs() {
  for (Held& h : held_) {
    ::unlink(h.tmp.c_str());
    untrack_temporary(h.tmp.c_str());
  }
  // After the temporaries: a kill between leaves a record that removes the rest.
  if (recorded_ && !keep_record_) drop_record();
  g_held = outer_;
}

HeldOutputs* HeldOutputs::current() { return g_held; }

void HeldOutputs::hold(const std::string& tmp, const std::string& name, bool exclusive,
                       const std::optional<FileId>& asked) {
  held_.push_back({tmp, name, exclusive, asked});
  track_temporary(held_.back().tmp.c_str(), held_.back().name.size());
  // Named in the record at once, so that a kill while the run goes on (a start of
  // minutes) leaves the next start the temporaries to remove. One that cannot be written
  // here is written again by the commit, which fails if it still cannot be.
  if (!record_.empty()) (void)write_record(false);
}

void HeldOutputs::forget(const std::string& name) {
  for (auto it = held_.begin(); it != held_.end(); ++it)
    if (it->name == name) {
      ::unlink(it->tmp.c_str());
      untrack_temporary(it->tmp.c_str());
      held_.erase(it);
      return;
    }
}

namespace {

// What a held output's name stood for before it took it: nothing, a file now kept under
// the temporary's name, or a file it replaced outright and that cannot come back.
enum class Named { fresh, kept, replaced };

// A held output given its name. A file or a link standing there is swapped with the
// temporary, so that the temporary's name keeps it until the whole group has its names;
// where the file system cannot swap two names it is replaced.
// What stands there that is no file (a directory, a FIFO put there since the output was
// opened) is refused as the open would have refused it. 0 or the errno.
int name_held(const std::string& tmp, const std::string& target, Named& named) {
  named = Named::fresh;
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return errno;
    return ::rename(tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
  }
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return ENXIO;
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    named = Named::kept;
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::rename(tmp.c_str(), target.c_str()) != 0) return errno;
  named = Named::replaced;
  return 0;
}

// The output named by name_held back under its temporary's name, the file it replaced
// (none, or the one kept) back under its own; false when the kept file could not be.
bool unname_held(const std::string& tmp, const std::string& target, Named named) {
  if (named == Named::kept) return ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0;
  if (::rename(target.c_str(), tmp.c_str()) != 0) (void)::unlink(target.c_str());
  return true;
}

}  // namespace

namespace {

constexpr std::string_view kRecordHead = "held outputs\n";

std::string id_text(const FileId& id) {
  return std::to_string(id.exists) + " " + std::to_string(id.dev) + " " + std::to_string(id.ino) + " " +
         std::to_string(id.size) + " " + std::to_string(id.mtime_ns) + " " + std::to_string(id.link);
}

}  // namespace

// One line an output: the new file's and the old one's link_id (by which a start tells
// what was renamed: a file made later at a freed inode differs in its size or time), the
// lengths of the two names and the names themselves. Written in one write, so that a kill
// leaves it whole or cut, never with a line of another group. Synced where names are to
// change; for a kill alone the written bytes are enough.
int HeldOutputs::write_record(bool sync) {
  std::string text(kRecordHead);
  text += std::to_string(held_.size()) + "\n";
  for (const Held& h : held_) {
    const FileId made = link_id(h.tmp);
    if (!made.exists) return errno != 0 ? errno : EIO;
    text += id_text(made) + " " + id_text(link_id(h.name)) + " " + std::to_string(h.tmp.size()) + " " +
            std::to_string(h.name.size()) + " " + h.tmp + " " + h.name + "\n";
  }
  text += "end\n";
  int fd = -1;
  {
    // Tracked as soon as it exists, before a signal can leave it behind.
    const SignalsHeld quiet;
    if (const int rc = open_in_place(record_, O_WRONLY | O_CREAT | O_TRUNC, fd); rc != 0) return rc;
    recorded_ = true;
    track_record_file(record_.c_str());
  }
  int rc = write_all(fd, text.data(), text.size());
  // Synced whatever the outputs are: it must stand before any of their names change.
  if (rc == 0 && sync && ::fdatasync(fd) != 0) rc = errno != 0 ? errno : EIO;
  if (::close(fd) != 0 && rc == 0) rc = errno != 0 ? errno : EIO;
  if (rc != 0) drop_record();
  return rc;
}

void HeldOutputs::drop_record() {
  ::unlink(record_.c_str());
  untrack_record_file();
  recorded_ = false;
}

int HeldOutputs::commit(std::string& failed) {
  SignalsHeld quiet;
  if (!record_.empty() && !held_.empty())
    if (const int rc = write_record(true); rc != 0) {
      failed = record_;
      return rc;
    }
  // Those named so far, and what each name stood for before.
  std::vector<std::pair<std::list<Held>::iterator, Named>> named;
  int rc = 0;
  for (auto it = held_.begin(); it != held_.end() && rc == 0; ++it) {
    Named how = Named::fresh;
    if (it->exclusive || it->asked)
      rc = take_name(it->tmp, it->name, it->exclusive, it->asked);
    else
      rc = name_held(it->tmp, it->name, how);
    if (rc != 0)
      failed = it->name;
    else
      named.emplace_back(it, how);
  }
  if (rc != 0) {
    // Those before the failure are put back, the last first: the old files stand again,
    // the new ones wait under their temporaries' names until the object goes. One named
    // over a question's answer (exclusive, asked) cannot be, nor one that replaced its
    // file outright: that keeps its name rather than leave none; a kept file that cannot
    // be put back stays under the temporary's name rather than be removed with it.
    for (auto n = named.rbegin(); n != named.rend(); ++n) {
      Held& h = *n->first;
      const bool back =
          !h.exclusive && !h.asked && n->second != Named::replaced && unname_held(h.tmp, h.name, n->second);
      if (!back) {
        // The file it replaced, kept under the temporary's name, is the next start's to
        // put back.
        if (n->second == Named::kept && !keep_record_) {
          keep_record_ = true;
          untrack_record_file();
        }
        untrack_temporary(h.tmp.c_str());
        held_.erase(n->first);
      }
    }
    return rc;
  }
  for (const auto& [it, how] : named)
    if (how == Named::kept) (void)::unlink(it->tmp.c_str());
  for (Held& h : held_) untrack_temporary(h.tmp.c_str());
  held_.clear();
  if (recorded_) drop_record();
  return 0;
}

void HeldOutputs::commit_or_stop(std::string_view who) {
  std::string failed;
  if (const int rc = commit(failed); rc != 0) throw RunStop{output_error_message(who, failed, rc)};
}

std::string held_record_name(std::string_view program) { return "." + std::string(program) + ".group"; }

namespace {

struct RecordEntry {
  FileId made, replaced;
  std::string tmp, name;
};

enum class RecordRead { whole, cut, bad };

// The record as write_record leaves it, or a beginning of it (cut: the kill came while it
// was written, before any rename).
class RecordParser {
 public:
  explicit RecordParser(std::string_view text) : t_(text) {}
  RecordRead read(std::vector<RecordEntry>& entries) {
    if (!literal(kRecordHead)) return fault_;
    unsigned long long n = 0;
    if (!number(n, '\n')) return fault_;
    for (unsigned long long k = 0; k < n; ++k) {
      RecordEntry e;
      std::size_t tl = 0, nl = 0;
      if (!id(e.made) || !id(e.replaced) || !number(tl, ' ') || !number(nl, ' ')) return fault_;
      if (!bytes(tl, e.tmp) || !literal(" ") || !bytes(nl, e.name) || !literal("\n")) return fault_;
      if (!e.made.exists || !own_temporary(e.tmp, e.name)) return RecordRead::bad;
      entries.push_back(std::move(e));
    }
    if (!literal("end\n")) return fault_;
    return at_ == t_.size() ? RecordRead::whole : RecordRead::bad;
  }

 private:
  // A temporary of that output as OutputFile names them: only those are touched.
  static bool own_temporary(const std::string& tmp, const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos || tmp.compare(0, name.size(), name) != 0) return false;
    std::string_view rest(tmp);
    rest.remove_prefix(name.size());
    if (rest == ".part") return true;
    if (rest.size() < 7 || rest[0] != '.' || rest.substr(rest.size() - 5) != ".part") return false;
    const std::string_view k = rest.substr(1, rest.size() - 6);
    return k.find_first_not_of("0123456789") == std::string_view::npos;
  }
  bool fail(std::size_t need) {
    fault_ = at_ + need > t_.size() ? RecordRead::cut : RecordRead::bad;
    return false;
  }
  bool literal(std::string_view l) {
    const std::string_view have = t_.substr(at_, l.size());
    if (have != l.substr(0, have.size())) return fail(0);
    if (have.size() < l.size()) return fail(l.size());
    at_ += l.size();
    return true;
  }
  // Any number the type holds: inode numbers of 20 digits are common (hashed ones, NFS),
  // and a file's time may lie before 1970.
  template <class T>
  bool number(T& v, char end) {
    const char* const first = t_.data() + at_;
    const char* const last = t_.data() + t_.size();
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec == std::errc::result_out_of_range) return fail(0);
    at_ += static_cast<std::size_t>(ptr - first);
    if (at_ == t_.size()) return fail(1);
    if (ec != std::errc() || t_[at_] != end) return fail(0);
    ++at_;
    return true;
  }
  bool flag(bool& b, char end) {
    unsigned v = 0;
    if (!number(v, end)) return false;
    if (v > 1) return fail(0);
    b = v == 1;
    return true;
  }
  bool id(FileId& f) {
    return flag(f.exists, ' ') && number(f.dev, ' ') && number(f.ino, ' ') && number(f.size, ' ') &&
           number(f.mtime_ns, ' ') && flag(f.link, ' ');
  }
  bool bytes(std::size_t n, std::string& out) {
    if (n > t_.size() - at_) return fail(n);
    out = std::string(t_.substr(at_, n));
    at_ += n;
    return true;
  }
  std::string_view t_;
  std::size_t at_ = 0;
  RecordRead fault_ = RecordRead::bad;
};

// Whether the file the record names stands at path; one the record says there was none of
// never does.
bool stands(const std::string& path, const FileId& id) { return id.exists && link_id(path) == id; }

// 0 or the errno; a file gone already is no failure.
int remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno; }

int read_record(const std::string& record, std::string& text, bool& found) {
  found = false;
  struct stat st;
  if (::lstat(record.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  found = true;
  // Far more than any group writes.
  constexpr off_t kMost = 1 << 20;
  if (!S_ISREG(st.st_mode) || st.st_size > kMost) return EINVAL;
  const int fd = ::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno != 0 ? errno : EIO;
  char buf[4096];
  for (;;) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      const int rc = r < 0 ? errno : 0;
      ::close(fd);
      return rc;
    }
    text.append(buf, static_cast<std::size_t>(r));
    if (text.size() > static_cast<std::size_t>(kMost)) {
      ::close(fd);
      return EINVAL;
    }
  }
}

}  // namespace

HeldRepair repair_held(const std::string& record) {
  HeldRepair r;
  const SignalsHeld quiet;
  std::string text;
  bool found = false;
  const int rc = read_record(record, text, found);
  if (!found) return r;
  std::vector<RecordEntry> entries;
  const RecordRead read = rc == 0 ? RecordParser(text).read(entries) : RecordRead::bad;
  if (read == RecordRead::bad) {
    r.found = HeldRepair::Found::unreadable;
    return r;
  }
  for (const RecordEntry& e : entries) r.names.push_back(e.name);
  // Renamed (the new file at its name), waiting (the new file at the temporary's), and
  // the file it replaced under the temporary's name.
  struct State {
    bool renamed, waiting, kept;
  };
  std::vector<State> states;
  bool all_renamed = read == RecordRead::whole, lost = false;
  for (const RecordEntry& e : entries) {
    const State s{stands(e.name, e.made), stands(e.tmp, e.made), stands(e.tmp, e.replaced)};
    all_renamed = all_renamed && s.renamed;
    // Renamed over a file that is not kept: the last run's set cannot come back.
    lost = lost || (s.renamed && e.replaced.exists && !s.kept);
    states.push_back(s);
  }
  // A cut record: no rename began.
  const bool finish = read == RecordRead::whole && (all_renamed || lost);
  int err = 0;
  auto step = [&](int e) {
    if (err == 0) err = e;
  };
  if (finish) {
    for (std::size_t k = 0; k < entries.size() && err == 0; ++k) {
      const RecordEntry& e = entries[k];
      const State& s = states[k];
      if (!s.renamed && s.waiting)
        step(::rename(e.tmp.c_str(), e.name.c_str()) == 0 ? 0 : errno);
      else if (s.renamed && (s.waiting || s.kept))
        step(remove_file(e.tmp));
    }
  } else {
    for (std::size_t k = entries.size(); k-- > 0 && err == 0;) {
      const RecordEntry& e = entries[k];
      const State& s = states[k];
      if (s.renamed && s.kept) {
        if (::renameat2(AT_FDCWD, e.tmp.c_str(), AT_FDCWD, e.name.c_str(), RENAME_EXCHANGE) != 0) {
          step(errno);
          break;
        }
        step(remove_file(e.tmp));
      } else if (s.renamed && !e.replaced.exists) {
        step(remove_file(e.name));
        if (s.waiting) step(remove_file(e.tmp));
      } else if (!s.renamed && s.waiting) {
        step(remove_file(e.tmp));
      }
    }
  }
  if (err == 0) err = remove_file(record);
  if (err != 0) {
    r.found = HeldRepair::Found::failed;
    r.error = err;
    return r;
  }
  r.found = finish ? HeldRepair::Found::finished : HeldRepair::Found::undone;
  return r;
}

std::string held_repair_message(std::string_view program, const std::string& record, const HeldRepair& r) {
  const std::string who = std::string(program) + ": ";
  std::string names;
  for (const std::string& n : r.names) names += (names.empty() ? " (" : " ") + n;
  if (!names.empty()) names += ")";
  const std::string killed = "a run killed while its outputs took their names ";
  switch (r.found) {
    case HeldRepair::Found::nothing:
      return {};
    case HeldRepair::Found::undone:
      return who + killed + "was undone: every file is the last run's again" + names;
    case HeldRepair::Found::finished:
      return who + killed + "was finished: every file is that run's" + names;
    case HeldRepair::Found::unreadable:
      return who + record + " is no record of outputs taking their names: nothing written";
    case HeldRepair::Found::failed:
      break;
  }
  return who + "the outputs of a run killed while they took their names could not be put right (" +
         errno_words(r.error) + "): nothing written";
}

}  // namespace common

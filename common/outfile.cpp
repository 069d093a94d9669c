#include "common/outfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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
// How every temporary is made: new, never through a link, no FIFO waiting.
constexpr int kTemporaryFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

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

FileId id_of(const struct stat& st, bool link) {
  return {true,
          st.st_dev,
          st.st_ino,
          st.st_size,
          static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
          link};
}

// What keeps a file from being one the program may trust, replace or remove as its own:
// empty for a plain file of the user who runs it.
std::string foreign(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (!S_ISREG(st.st_mode)) return "no plain file";
  if (st.st_uid != ::geteuid()) return "a file of another user (uid " + std::to_string(st.st_uid) + ")";
  return {};
}

// The same for a name: empty when nothing stands there either.
std::string foreign(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? std::string() : errno_words(errno);
  return foreign(st);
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

// The temporary of an output, made new: 0 or the errno (EEXIST: something stands there).
int make_temporary(const std::string& tmp, int& fd) {
  fd = ::open(tmp.c_str(), kTemporaryFlags, 0666);
  return fd >= 0 ? 0 : errno != 0 ? errno : EIO;
}

// name's temporary made and tracked, with no signal between, before a signal can leave it
// behind: 0 and its name in tmp, or the errno (in_the_way naming it where something stood
// there).
int open_temporary(const std::string& name, int& fd, std::string& tmp, std::string& in_the_way, bool& tracked) {
  const std::string t = name + ".part";
  const SignalsHeld quiet;
  if (const int rc = make_temporary(t, fd); rc != 0) {
    if (rc == EEXIST) in_the_way = t;
    return rc;
  }
  tmp = t;
  tracked = track_temporary(tmp.c_str(), name.size());
  return 0;
}

// Whether the temporary's name still holds the file written through fd: a name swapped
// since (another file, a link to one) never takes the output's.
bool still_ours(const std::string& tmp, int fd) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::lstat(tmp.c_str(), &b) == 0 && S_ISREG(b.st_mode) && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// The same for a finished temporary, by its marks as its descriptor left them.
bool still_made(const std::string& tmp, const FileId& made) {
  struct stat st;
  return ::lstat(tmp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && id_of(st, false) == made;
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

// What a held output's name stood for before it took it: nothing, a file now kept under
// the temporary's name, or a file it replaced outright and that cannot come back; for a
// file the group removes, that it went out under the temporary's name.
enum class Named { fresh, kept, replaced, removed };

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

// A file the group removes, taken out under its temporary's name, where nothing may stand
// yet; 0 or the errno (EEXIST: something does).
int unname_removed(const std::string& name, const std::string& tmp) {
  if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, tmp.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // Where the file system cannot refuse a name that is taken, the look is all.
  if (struct stat st; ::lstat(tmp.c_str(), &st) == 0) return EEXIST;
  return ::rename(name.c_str(), tmp.c_str()) == 0 ? 0 : errno;
}

// The output named by name_held back under its temporary's name, the file it replaced
// (none, or the one kept) back under its own; false when the kept file could not be.
bool unname_held(const std::string& tmp, const std::string& target, Named named) {
  if (named == Named::kept) return ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0;
  if (named == Named::removed) return ::rename(tmp.c_str(), target.c_str()) == 0;
  if (::rename(target.c_str(), tmp.c_str()) != 0) (void)::unlink(target.c_str());
  return true;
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

std::string in_the_way_message(std::string_view who, const std::string& tmp, const std::string& name, bool replaced) {
  const std::string head = std::string(who) + ": " + tmp;
  // Without its record, none of a group's outputs takes its name.
  const std::string lost =
      name.starts_with('.') && name.ends_with(".group") ? "no output written" : name + " not written";
  const std::string remove = lost + "; remove " + tmp + " after checking what made it";
  struct stat st;
  if (::lstat(tmp.c_str(), &st) != 0) return head + " was removed while " + name + " was written: " + lost;
  std::string kind = foreign(st);
  if (kind.empty() && st.st_nlink > 1) kind = "a file of " + std::to_string(st.st_nlink) + " links";
  if (kind.empty()) kind = replaced ? "another file than the one written" : "a file of this user";
  if (replaced) return head + " was replaced while " + name + " was written (now " + kind + "): " + remove;
  return head + " is in the way of " + name + " (" + kind + "): " + remove;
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
  in_the_way_.clear();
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

int OutputFile::create_temporary() { return open_temporary(name_, fd_, tmp_, in_the_way_, tracked_); }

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
  // The file as written: the temporary's name must still hold it when it is renamed.
  FileId made;
  if (struct stat st; error_ == 0 && ::fstat(fd_, &st) == 0) made = id_of(st, false);
  if (error_ == 0 && !made.exists) error_ = errno != 0 ? errno : EIO;
  if (error_ == 0 && !still_ours(tmp_, fd_)) {
    in_the_way_ = tmp_;
    error_ = EEXIST;
  }
  if (::close(fd_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
  fd_ = -1;
  if (error_ != 0) {
    const int rc = error_;
    // A name put in the temporary's place is not ours to remove.
    if (!in_the_way_.empty()) tmp_.clear();
    discard();
    error_ = rc;
    return rc;
  }
  if (HeldOutputs* h = HeldOutputs::current()) {
    h->hold(tmp_, name_, exclusive_, asked_, made);
  } else {
    int rc = still_made(tmp_, made) ? 0 : EEXIST;
    if (rc != 0) {
      in_the_way_ = tmp_;
      tmp_.clear();
    } else {
      rc = take_name(tmp_, name_, exclusive_, asked_);
    }
    if (rc != 0) {
      discard();
      return error_ = rc;
    }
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
  if (const int rc = open(exclusive); rc != 0)
    throw RunStop{in_the_way_.empty() ? open_error_message(who_, name_, rc)
                                      : in_the_way_message(who_, in_the_way_, name_)};
}

void OutputFile::commit_or_stop() {
  if (const int rc = commit(); rc != 0)
    throw RunStop{in_the_way_.empty() ? output_error_message(who_, name_, rc)
                                      : in_the_way_message(who_, in_the_way_, name_, true)};
}

LiveFile::LiveFile(std::string name) : name_(std::move(name)) {}

LiveFile::~LiveFile() { (void)close(false); }

int LiveFile::open() {
  (void)close(false);
  in_the_way_.clear();
  if (name_.find('\0') != std::string::npos) return EINVAL;
  mode_t mode = 0;
  bool existed = false;
  if (const int rc = replaceable(name_, false, Links::replace, existed, mode); rc != 0) return rc;
  if (bool tracked = false; const int rc = open_temporary(name_, fd_, tmp_, in_the_way_, tracked)) return rc;
  if (existed) (void)::fchmod(fd_, mode);
  if (HeldOutputs* h = HeldOutputs::current()) {
    h->hold_live(*this);
    return 0;
  }
  if (const int rc = take_name(); rc != 0) {
    (void)close(false);
    return rc;
  }
  return 0;
}

int LiveFile::take_name() {
  if (fd_ < 0) return EBADF;
  if (tmp_.empty()) return 0;
  if (group_) group_->drop_live(*this);
  const SignalsHeld quiet;
  if (!still_ours(tmp_, fd_)) {
    in_the_way_ = tmp_;
    return EEXIST;
  }
  Named named = Named::fresh;
  if (const int rc = name_held(tmp_, name_, named); rc != 0) return rc;
  // What stood there, kept under the temporary's name, goes.
  if (named == Named::kept) (void)::unlink(tmp_.c_str());
  untrack_temporary(tmp_.c_str());
  tmp_.clear();
  return 0;
}

int LiveFile::close(bool sync) {
  if (group_) group_->drop_live(*this);
  if (fd_ < 0) return 0;
  int rc = 0;
  if (sync && ::fdatasync(fd_) != 0) rc = errno != 0 ? errno : EIO;
  if (::close(fd_) != 0 && rc == 0) rc = errno != 0 ? errno : EIO;
  fd_ = -1;
  if (!tmp_.empty()) {
    // Only the file written: a name put in its place stays.
    if (in_the_way_ != tmp_) (void)::unlink(tmp_.c_str());
    untrack_temporary(tmp_.c_str());
    tmp_.clear();
  }
  return rc;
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
  // A link, or a file of other names, goes, and what it leads to or its other names keep
  // what they hold; the file is made new, so that a link put there in between is not
  // followed either.
  if (there && (S_ISLNK(st.st_mode) || st.st_nlink > 1)) {
    if (!(flags & O_CREAT)) return S_ISLNK(st.st_mode) ? ELOOP : EMLINK;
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
  else if (st.st_nlink > 1)
    rc = EMLINK;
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

namespace {

// A file of several names given the text at its end as a new file of its bytes and the
// text, renamed over this name only while it still stands there unchanged.
int append_new(const std::string& name, std::string_view text) {
  const int in = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return errno != 0 ? errno : EIO;
  struct stat st;
  std::string bytes;
  int rc = ::fstat(in, &st) == 0 ? 0 : errno;
  if (rc == 0 && !S_ISREG(st.st_mode)) rc = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
  char buf[1 << 14];
  while (rc == 0) {
    const ssize_t r = ::read(in, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) rc = errno != 0 ? errno : EIO;
    if (r <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(r));
  }
  ::close(in);
  if (rc != 0) return rc;
  OutputFile out(name);
  if (const int o = out.open(id_of(st, false)); o != 0) return o;
  out.write(bytes);
  out.write(text);
  return out.commit();
}

}  // namespace

int append_whole(const std::string& name, std::string_view text) {
  if (struct stat st; ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
    return append_new(name, text);
  int fd = -1;
  if (const int rc = open_in_place(name, O_WRONLY | O_APPEND, fd); rc != 0)
    return rc == EMLINK ? append_new(name, text) : rc;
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

HeldOutputs::HeldOutputs(std::string program)
    : outer_(g_held),
      program_(std::move(program)),
      record_(program_.empty() ? std::string() : held_record_name(program_)) {
  g_held = this;
}

HeldOutputs::HeldOutputs(Aside) : outer_(nullptr), aside_(true) {}

HeldOutputs::Use::Use(HeldOutputs& group) : outer_(g_held) { g_held = &group; }

HeldOutputs::Use::~Use() { g_held = outer_; }

HeldOutputs::~HeldOutputs() {
  for (Held& h : held_) {
    // A live file stays its own: it is written on, and removed when it is closed.
    if (h.kind == Kind::live) {
      h.live->group_ = nullptr;
      continue;
    }
    if (h.kind == Kind::removal) continue;
    ::unlink(h.tmp.c_str());
    untrack_temporary(h.tmp.c_str());
  }
  // After the temporaries: a kill between leaves a record of files that are gone.
  if (recorded_ && !keep_record_) drop_record();
  if (!aside_) g_held = outer_;
}

HeldOutputs* HeldOutputs::current() { return g_held; }

bool HeldOutputs::active() { return g_held != nullptr; }

bool HeldOutputs::holds(std::string_view name) const {
  return std::any_of(held_.begin(), held_.end(),
                     [&](const Held& h) { return h.kind != Kind::removal && h.name == name; });
}

void HeldOutputs::hold(const std::string& tmp, const std::string& name, bool exclusive,
                       const std::optional<FileId>& asked, const FileId& made) {
  held_.push_back({tmp, name, exclusive, asked, made});
  track_temporary(held_.back().tmp.c_str(), held_.back().name.size());
  // Named in the record at once, so that a kill while the run goes on (a start of
  // minutes) leaves the next start the temporaries to remove. One that cannot be written
  // here is written again by the commit, which fails if it still cannot be.
  if (!record_.empty()) (void)write_record(false);
}

void HeldOutputs::hold_live(LiveFile& f) {
  held_.push_back({f.tmp_, f.name_, false, std::nullopt, {}, Kind::live, &f});
  f.group_ = this;
}

void HeldOutputs::drop_live(LiveFile& f) {
  held_.remove_if([&](const Held& h) { return h.live == &f; });
  f.group_ = nullptr;
}

void HeldOutputs::remove(const std::string& name) {
  for (const Held& h : held_)
    if (h.name == name) return;
  if (struct stat st; ::lstat(name.c_str(), &st) != 0 || !foreign(st).empty()) return;
  // Nothing moves before the commit, whose record names it.
  held_.push_back({name + ".part", name, false, std::nullopt, {}, Kind::removal});
}

void HeldOutputs::forget(const std::string& name) {
  for (auto it = held_.begin(); it != held_.end(); ++it)
    if (it->name == name && it->kind != Kind::live) {
      const std::string tmp = it->tmp;
      const bool removal = it->kind == Kind::removal;
      if (!removal) untrack_temporary(it->tmp.c_str());
      held_.erase(it);
      // Out of the record before the file goes: a record never names a temporary that
      // another output of that name has taken since.
      if (recorded_ && !keep_record_) {
        if (held_.empty())
          drop_record();
        else
          (void)write_record(false);
      }
      // A file to be removed has not moved yet.
      if (!removal) ::unlink(tmp.c_str());
      return;
    }
}

namespace {

constexpr int kRecordVersion = 3;

std::string record_head(std::string_view program) {
  return "held outputs of " + std::string(program) + ", version " + std::to_string(kRecordVersion) + "\n";
}

std::string id_text(const FileId& id) {
  return std::to_string(id.exists) + " " + std::to_string(id.dev) + " " + std::to_string(id.ino) + " " +
         std::to_string(id.size) + " " + std::to_string(id.mtime_ns) + " " + std::to_string(id.link);
}

}  // namespace

// One line an output: the new file's and the old one's link_id (by which a start tells
// what was renamed: a file made later at a freed inode differs in its size or time), the
// lengths of the two names and the names themselves. Written beside and renamed, with no
// signal between: a kill leaves the record before or this one, whole, and at most the
// temporary, which the next start removes. Synced where names are to change and the
// outputs are (a crash of the machine may take back unsynced outputs as it may take back
// their record); for a kill alone the written bytes are enough. A live file is named only
// as the group takes its names, its marks then fixed until the last rename: before, it
// grows, and its temporary is the start's to remove. A failure leaves the record before.
int HeldOutputs::write_record(bool committing) {
  std::string text;
  std::size_t n = 0;
  for (const Held& h : held_) {
    if (h.kind == Kind::live && !committing) continue;
    const FileId made = h.kind == Kind::removal ? FileId{} : h.kind == Kind::live ? link_id(h.tmp) : h.made;
    if (h.kind != Kind::removal && !made.exists) return errno != 0 ? errno : EIO;
    text += id_text(made) + " " + id_text(link_id(h.name)) + " " + std::to_string(h.tmp.size()) + " " +
            std::to_string(h.name.size()) + " " + h.tmp + " " + h.name + "\n";
    ++n;
  }
  if (n == 0) return 0;
  text = record_head(program_) + std::to_string(n) + "\n" + text + "end\n";
  const SignalsHeld quiet;
  const std::string tmp = record_ + ".part";
  // Made new as any temporary: what stands there (a link, another user's file, one a
  // killed run left, which the start removes) is neither followed nor replaced.
  int fd = -1;
  if (const int rc = make_temporary(tmp, fd); rc != 0) {
    if (rc == EEXIST) in_the_way_ = tmp;
    return rc;
  }
  int rc = write_all(fd, text.data(), text.size());
  if (rc == 0 && committing && g_sync && ::fdatasync(fd) != 0) rc = errno != 0 ? errno : EIO;
  if (rc == 0 && !still_ours(tmp, fd)) {
    in_the_way_ = tmp;
    replaced_ = true;
    rc = EEXIST;
  }
  if (::close(fd) != 0 && rc == 0) rc = errno != 0 ? errno : EIO;
  if (rc == 0 && ::rename(tmp.c_str(), record_.c_str()) != 0) rc = errno != 0 ? errno : EIO;
  if (rc != 0) {
    if (in_the_way_ != tmp) ::unlink(tmp.c_str());
    return rc;
  }
  in_the_way_.clear();
  if (!recorded_) track_record_file(record_.c_str());
  recorded_ = true;
  return 0;
}

void HeldOutputs::drop_record() {
  ::unlink(record_.c_str());
  untrack_record_file();
  recorded_ = false;
}

int HeldOutputs::commit(std::string& failed) {
  SignalsHeld quiet;
  in_the_way_.clear();
  replaced_ = false;
  // The outputs first, then the files the group removes, then a live file (the log), so
  // that the log of a run never stands beside another run's files.
  held_.sort([](const Held& a, const Held& b) { return static_cast<int>(a.kind) < static_cast<int>(b.kind); });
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
    // What is renamed is the file written: a temporary's name swapped since is refused.
    const bool ours = it->kind == Kind::removal ||
                      (it->kind == Kind::live ? still_ours(it->tmp, it->live->fd_) : still_made(it->tmp, it->made));
    if (!ours) {
      in_the_way_ = it->tmp;
      replaced_ = true;
      rc = EEXIST;
      // What stands at the temporary's name now is not ours to remove.
      if (it->kind == Kind::live) it->live->in_the_way_ = it->tmp;
      it->kind = it->kind == Kind::live ? Kind::live : Kind::removal;
      untrack_temporary(it->tmp.c_str());
    } else if (it->kind == Kind::removal) {
      rc = unname_removed(it->name, it->tmp);
      how = Named::removed;
      if (rc == EEXIST) in_the_way_ = it->tmp;
    } else if (it->exclusive || it->asked) {
      rc = take_name(it->tmp, it->name, it->exclusive, it->asked);
    } else {
      rc = name_held(it->tmp, it->name, how);
    }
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
        if ((n->second == Named::kept || n->second == Named::removed) && !keep_record_) {
          keep_record_ = true;
          untrack_record_file();
        }
        if (h.kind == Kind::live) {
          h.live->tmp_.clear();
          h.live->group_ = nullptr;
        }
        untrack_temporary(h.tmp.c_str());
        held_.erase(n->first);
      }
    }
    return rc;
  }
  for (const auto& [it, how] : named)
    if (how == Named::kept || how == Named::removed) (void)::unlink(it->tmp.c_str());
  for (Held& h : held_) {
    if (h.kind == Kind::removal) continue;
    untrack_temporary(h.tmp.c_str());
    if (h.kind == Kind::live) {
      h.live->tmp_.clear();
      h.live->group_ = nullptr;
    }
  }
  held_.clear();
  if (recorded_) drop_record();
  return 0;
}

void HeldOutputs::commit_or_stop(std::string_view who) {
  std::string failed;
  if (const int rc = commit(failed); rc != 0) {
    if (in_the_way_.empty()) throw RunStop{output_error_message(who, failed, rc)};
    throw RunStop{in_the_way_message(who, in_the_way_, failed, replaced_)};
  }
}

std::string held_record_name(std::string_view program) { return "." + std::string(program) + ".group"; }

bool is_temporary_of(std::string_view tmp, std::string_view name) {
  return !name.empty() && tmp.size() == name.size() + 5 && tmp.substr(0, name.size()) == name && tmp.ends_with(".part");
}

namespace {

bool matches(std::string_view name, std::string_view pattern) {
  std::size_t at = 0;
  auto digit = [&](char low) { return at < name.size() && name[at] >= low && name[at] <= '9'; };
  for (const char c : pattern) {
    if (c == '#') {
      if (!digit('1')) return false;
      ++at;
    } else if (c == '*') {
      if (!digit('0')) return false;
      while (digit('0')) ++at;
    } else {
      if (at >= name.size() || name[at] != c) return false;
      ++at;
    }
  }
  return at == name.size();
}

}  // namespace

OutputNames output_patterns(std::vector<std::string> patterns) {
  return [patterns = std::move(patterns)](std::string_view name) {
    for (const std::string& p : patterns)
      if (matches(name, p)) return true;
    return false;
  };
}

namespace {

struct RecordEntry {
  FileId made, replaced;
  std::string tmp, name;
};

// The record as write_record leaves it: what is wrong with it, said after its name, or
// nothing.
class RecordParser {
 public:
  RecordParser(std::string_view text, std::string_view program) : t_(text), program_(program) {}
  std::string read(std::vector<RecordEntry>& entries) {
    if (t_.empty()) return "is empty";
    const std::string head = record_head(program_);
    if (!literal(head))
      return cut_ ? cut()
                  : "is no record of " + std::string(program_) + "'s outputs (version " +
                        std::to_string(kRecordVersion) + ")";
    unsigned long long n = 0;
    if (!number(n, '\n')) return fault();
    if (n == 0) return "names no output";
    for (unsigned long long k = 0; k < n; ++k) {
      RecordEntry e;
      const int at = line();
      std::size_t tl = 0, nl = 0;
      if (!id(e.made) || !id(e.replaced) || !number(tl, ' ') || !number(nl, ' ')) return fault();
      if (!bytes(tl, e.tmp) || !literal(" ") || !bytes(nl, e.name) || !literal("\n")) return fault();
      // A temporary is a file the output was written to; a file removed has none, and
      // stood at its name.
      const bool removal = e.made == FileId{};
      if ((!removal && (!e.made.exists || e.made.link)) || (removal && !e.replaced.exists))
        return "cannot be read at line " + std::to_string(at);
      entries.push_back(std::move(e));
    }
    if (!literal("end\n")) return fault();
    return at_ == t_.size() ? std::string() : "goes on after its end, at line " + std::to_string(line());
  }

 private:
  int line() const { return 1 + static_cast<int>(std::count(t_.begin(), t_.begin() + at_, '\n')); }
  std::string cut() const { return "is cut short at line " + std::to_string(line()); }
  std::string fault() const { return cut_ ? cut() : "cannot be read at line " + std::to_string(line()); }
  bool fail(std::size_t need) {
    cut_ = at_ + need > t_.size();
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
  std::string_view t_, program_;
  std::size_t at_ = 0;
  bool cut_ = false;
};

// A name as a message may show it: a control character, which would act on the
// terminal, as "?".
std::string shown(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return s;
}

// The record of at most this many bytes: far more than any group writes.
constexpr off_t kMostRecord = 1 << 20;

// The record's text, read only from a plain file of the user who runs the program (the
// file looked at before the open is the one opened): empty, or what is wrong, said after
// its name.
std::string read_record(const std::string& record, std::string_view program, std::string& text) {
  const std::string not_ours = ", no record of " + std::string(program) + "'s outputs written by this user";
  const int fd = ::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    const std::string kind = foreign(record);
    return "is " + (kind.empty() ? "unreadable (" + errno_words(err) + ")" : kind) + not_ours;
  }
  struct stat st;
  std::string why = ::fstat(fd, &st) != 0 ? "is unreadable (" + errno_words(errno) + ")" : std::string();
  if (why.empty() && !foreign(st).empty()) why = "is " + foreign(st) + not_ours;
  if (why.empty() && st.st_size > kMostRecord) why = "is too long for a record of outputs";
  char buf[4096];
  while (why.empty()) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) why = "is unreadable (" + errno_words(errno) + ")";
    if (r <= 0) break;
    text.append(buf, static_cast<std::size_t>(r));
    if (text.size() > static_cast<std::size_t>(kMostRecord)) why = "is too long for a record of outputs";
  }
  ::close(fd);
  return why;
}

// Whether the temporary n is one of an output's or of the record's.
bool own_temporary(const std::string& n, const std::string& record, const OutputNames& outputs) {
  if (!n.ends_with(".part")) return false;
  const std::string_view one(n.data(), n.size() - 5);
  return one == record || (outputs && outputs(one));
}

// The temporaries of the program's outputs in the working directory, and the record's,
// that are plain files of the user: removed, their names in order.
std::vector<std::string> remove_own_temporaries(const std::string& record, const OutputNames& outputs) {
  std::vector<std::string> found, removed;
  DIR* d = ::opendir(".");
  if (!d) return removed;
  while (const dirent* e = ::readdir(d))
    if (own_temporary(e->d_name, record, outputs)) found.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(found.begin(), found.end());
  for (const std::string& n : found)
    if (foreign(n).empty() && ::unlink(n.c_str()) == 0) removed.push_back(n);
  return removed;
}

// A step of a repair: the temporary swapped back with the output, the temporary renamed
// to the output's name, a file removed.
struct Step {
  enum class Act { swap, rename, remove } act;
  std::string path, to;
  bool temporary;  // the file removed is an output's temporary
};

}  // namespace

HeldRepair repair_held(std::string_view program, const OutputNames& outputs) {
  HeldRepair r;
  const SignalsHeld quiet;
  const std::string record = held_record_name(program);
  const std::string who_wrote = "what wrote it";
  auto refuse = [&](std::string what, std::string check) {
    r.found = HeldRepair::Found::refused;
    r.what = std::move(what);
    r.check = std::move(check);
    r.names.clear();
    return r;
  };
  if (struct stat st; ::lstat(record.c_str(), &st) != 0) {
    if (errno != ENOENT) return refuse(record + " cannot be looked at (" + errno_words(errno) + ")", who_wrote);
    r.removed = remove_own_temporaries(record, outputs);
    return r;
  }
  std::string text;
  if (std::string why = read_record(record, program, text); !why.empty()) return refuse(record + " " + why, who_wrote);
  std::vector<RecordEntry> entries;
  if (std::string why = RecordParser(text, program).read(entries); !why.empty())
    return refuse(record + " " + why, who_wrote);

  // Only the program's outputs and their temporaries, each named once.
  std::map<std::string, std::size_t> seen;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const RecordEntry& e = entries[k];
    const std::string at = record + ", entry " + std::to_string(k + 1) + ", ";
    if (!outputs || !outputs(e.name))
      return refuse(at + "names " + shown(e.name) + ", which is no output of " + std::string(program), who_wrote);
    if (!is_temporary_of(e.tmp, e.name))
      return refuse(at + "names " + shown(e.tmp) + " as the temporary of " + e.name + ", which it is not", who_wrote);
    for (const std::string* n : {&e.name, &e.tmp})
      if (const auto [it, fresh] = seen.emplace(*n, k + 1); !fresh)
        return refuse(at + "names " + shown(*n) + ", which entry " + std::to_string(it->second) + " names too",
                      who_wrote);
    r.names.push_back(e.name);
  }

  // Every file at a name the record gives is one it names: else the folder was copied
  // (other inodes) or a file changed since, and nothing it says holds.
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const RecordEntry& e = entries[k];
    for (const std::string* n : {&e.name, &e.tmp}) {
      const FileId now = link_id(*n);
      if (now.exists && now != e.made && !(e.replaced.exists && now == e.replaced)) {
        std::string names;
        for (const std::string& o : r.names) names += (names.empty() ? "" : " ") + o;
        return refuse(record + ", entry " + std::to_string(k + 1) + ": " + *n +
                          " is not the file the record names (the folder copied, or the file changed, since)",
                      "which run's each of " + names + " is: a start then removes their .part files");
      }
    }
  }

  // Renamed (the new file at its name), waiting (the new file at the temporary's), and
  // the file it replaced under the temporary's name.
  struct State {
    bool renamed, waiting, kept;
  };
  std::vector<State> states;
  bool all_renamed = true, lost = false, any_renamed = false;
  auto stands = [](const std::string& path, const FileId& id) { return id.exists && link_id(path) == id; };
  // A file the group removes has its name changed once nothing stands there.
  auto removal = [](const RecordEntry& e) { return !e.made.exists; };
  for (const RecordEntry& e : entries) {
    const State s{removal(e) ? !link_id(e.name).exists : stands(e.name, e.made), stands(e.tmp, e.made),
                  stands(e.tmp, e.replaced)};
    all_renamed = all_renamed && s.renamed;
    any_renamed = any_renamed || s.renamed;
    // Renamed over a file that is not kept: the last run's set cannot come back.
    lost = lost || (s.renamed && e.replaced.exists && !s.kept);
    states.push_back(s);
  }
  const bool finish = all_renamed || lost;
  std::vector<std::pair<Step, std::size_t>> steps;
  if (finish) {
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const RecordEntry& e = entries[k];
      const State& s = states[k];
      if (!s.renamed && s.waiting)
        steps.push_back({{Step::Act::rename, e.tmp, e.name, false}, k});
      else if (!s.renamed && removal(e))
        steps.push_back({{Step::Act::remove, e.name, {}, false}, k});
      else if (s.renamed && (s.waiting || s.kept))
        steps.push_back({{Step::Act::remove, e.tmp, {}, true}, k});
    }
  } else {
    for (std::size_t k = entries.size(); k-- > 0;) {
      const RecordEntry& e = entries[k];
      const State& s = states[k];
      if (s.renamed && s.kept && removal(e)) {
        steps.push_back({{Step::Act::rename, e.tmp, e.name, false}, k});
      } else if (s.renamed && s.kept) {
        steps.push_back({{Step::Act::swap, e.tmp, e.name, false}, k});
        steps.push_back({{Step::Act::remove, e.tmp, {}, true}, k});
      } else if (s.renamed && !e.replaced.exists) {
        steps.push_back({{Step::Act::remove, e.name, {}, false}, k});
        if (s.waiting) steps.push_back({{Step::Act::remove, e.tmp, {}, true}, k});
      } else if (!s.renamed && s.waiting) {
        steps.push_back({{Step::Act::remove, e.tmp, {}, true}, k});
      }
    }
  }
  // Each file a step changes is a plain file of the user.
  for (const auto& [step, k] : steps)
    for (const std::string* n : {&step.path, &step.to})
      if (const std::string kind = n->empty() ? std::string() : foreign(*n); !kind.empty())
        return refuse(
            record + ", entry " + std::to_string(k + 1) + ": " + *n + " is " + kind + ", not a plain file of this user",
            who_wrote);

  for (const auto& [step, k] : steps) {
    int rc = 0;
    switch (step.act) {
      case Step::Act::swap:
        rc = ::renameat2(AT_FDCWD, step.path.c_str(), AT_FDCWD, step.to.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
        break;
      case Step::Act::rename:
        rc = ::rename(step.path.c_str(), step.to.c_str()) == 0 ? 0 : errno;
        break;
      case Step::Act::remove:
        rc = ::unlink(step.path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
        if (rc == 0 && step.temporary) r.removed.push_back(step.path);
        break;
    }
    if (rc != 0) {
      r.found = HeldRepair::Found::failed;
      r.at = record + ", entry " + std::to_string(k + 1) + ": " + step.path;
      r.error = rc;
      return r;
    }
  }
  if (::unlink(record.c_str()) != 0 && errno != ENOENT) {
    r.found = HeldRepair::Found::failed;
    r.at = record;
    r.error = errno;
    return r;
  }
  // Said as what was done: a group whose every output had its name, its old file gone,
  // needed nothing but the record's removal.
  if (!finish)
    r.found = any_renamed ? HeldRepair::Found::undone : HeldRepair::Found::unwritten;
  else
    r.found = steps.empty() ? HeldRepair::Found::complete : HeldRepair::Found::finished;
  for (std::string& t : remove_own_temporaries(record, outputs)) r.removed.push_back(std::move(t));
  std::sort(r.removed.begin(), r.removed.end());
  return r;
}

std::vector<std::string> held_repair_message(std::string_view program, const HeldRepair& r) {
  const std::string who = std::string(program) + ": ";
  auto listed = [](const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? " (" : " ") + n;
    return s.empty() ? s : s + ")";
  };
  const std::string killed = "a run killed while its outputs took their names ";
  std::vector<std::string> lines;
  switch (r.found) {
    case HeldRepair::Found::nothing:
      break;
    case HeldRepair::Found::undone:
      lines.push_back(who + killed + "was undone: every file is the last run's again" + listed(r.names));
      break;
    case HeldRepair::Found::finished:
      lines.push_back(who + killed + "was finished: every file is that run's" + listed(r.names));
      break;
    case HeldRepair::Found::complete:
      lines.push_back(who + "a run killed after its outputs took their names left every file as that run's" +
                      listed(r.names));
      break;
    case HeldRepair::Found::unwritten:
      lines.push_back(who + "a run killed before its outputs took their names left every file as it was" +
                      listed(r.names));
      break;
    case HeldRepair::Found::refused:
      return {who + r.what + ": no file touched, nothing written; remove " + held_record_name(program) +
              " after checking " + r.check};
    case HeldRepair::Found::failed:
      return {who + r.at + ": the outputs of a run killed while they took their names could not be put right (" +
              errno_words(r.error) + "): nothing written; " + held_record_name(program) + " stays for the next start"};
  }
  if (!r.removed.empty()) lines.push_back(who + "temporaries a killed run left were removed" + listed(r.removed));
  return lines;
}

}  // namespace common

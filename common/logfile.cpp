/*
 * Collects log text in memory and passes it to one of two targets fixed at construction: a live
 * file written through its descriptor, or an output named at close. open() sets the matching
 * pointer in the buffer and close() resets it. Stream output arrives through xsputn and overflow,
 * and drain() writes it out on a flush or once 65536 bytes are held. The first write error is kept
 * in buf_.error, and text arriving later is dropped.
 */
#include "common/logfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/console.h"
#include "common/outfile.h"

namespace common {

namespace {
constexpr std::size_t kBuffer = 1 << 16;
}

LogFile::LogFile(std::string name, std::string who, Writing writing) : std::ostream(nullptr), writing_(writing) {
  buf_.name = std::move(name);
  buf_.who = std::move(who);
  // The base is built before buf_, so it starts without a buffer and therefore bad. Attaching one
  // clears that state, and must precede exceptions(), which throws at once on a bad stream.
  rdbuf(&buf_);
  // The buffer's RunStop leaves the output operation that met it.
  exceptions(std::ios::badbit);
}

LogFile::~LogFile() {
  // Written whole and never closed: the run failed, and the earlier log stays.
  if (buf_.whole) return;
  if (!buf_.live) return;
  try {
    buf_.drain();
  } catch (const RunStop&) {
    // too late to stop anything: the run has ended
  }
  (void)buf_.live->close(false);
}

int LogFile::open() {
  in_the_way_.clear();
  if (writing_ == Writing::whole) {
    buf_.whole = std::make_unique<OutputFile>(buf_.name, buf_.who);
    if (const int rc = buf_.whole->open(); rc != 0) {
      // Copied before the reset, which destroys the object holding it; open_message() needs it
      // afterwards.
      in_the_way_ = buf_.whole->in_the_way();
      buf_.whole.reset();
      return rc;
    }
    return 0;
  }
  buf_.live = std::make_unique<LiveFile>(buf_.name);
  if (const int rc = buf_.live->open(); rc != 0) {
    in_the_way_ = buf_.live->in_the_way();
    buf_.live.reset();
    return rc;
  }
  return 0;
}

std::string LogFile::open_message(int rc) const {
  return in_the_way_.empty() ? open_error_message(buf_.who, buf_.name, rc)
                             : in_the_way_message(buf_.who, in_the_way_, buf_.name);
}

int LogFile::close() {
  if (buf_.whole) {
    try {
      buf_.drain();
    } catch (const RunStop&) {
    }
    int rc = buf_.error;
    // Skipped after a failed write: the reset then discards the temporary and the earlier log
    // stays.
    if (rc == 0) rc = buf_.whole->commit();
    buf_.whole.reset();
    if (rc != 0 && buf_.error == 0) buf_.error = rc;
    return rc;
  }
  if (!buf_.live) return buf_.error;
  try {
    buf_.drain();
  } catch (const RunStop&) {
  }
  int rc = buf_.error;
  // Closed even after an error, but synced only if everything was written; the first error is the
  // one returned.
  const int closed = buf_.live->close(rc == 0);
  if (rc == 0) rc = closed;
  buf_.live.reset();
  if (rc != 0 && buf_.error == 0) buf_.error = rc;
  return rc;
}

int LogFile::take_name() {
  if (!buf_.live) return EBADF;
  try {
    buf_.drain();
  } catch (const RunStop&) {
  }
  return buf_.live->take_name();
}

bool LogFile::named() const { return buf_.live && buf_.live->named(); }

bool LogFile::Buf::drain() {
  // Text after a failure is discarded without a second throw.
  if (error != 0) {
    text.clear();
    return true;
  }
  if (whole) {
    if (!whole->write(text)) {
      error = whole->error() != 0 ? whole->error() : EIO;
      text.clear();
      throw RunStop{output_error_message(who, name, error)};
    }
    text.clear();
    return true;
  }
  const int fd = live ? live->fd() : -1;
  for (std::size_t done = 0; done < text.size();) {
    // A short write resumes where it stopped: 60 of 100 bytes taken leaves 40 for the next turn.
    const ssize_t w = fd >= 0 ? ::write(fd, text.data() + done, text.size() - done) : -1;
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      error = fd < 0 ? EBADF : (w < 0 && errno != 0 ? errno : EIO);
      text.clear();
      throw RunStop{output_error_message(who, name, error)};
    }
    done += static_cast<std::size_t>(w);
  }
  text.clear();
  return true;
}

int LogFile::Buf::overflow(int c) {
  if (c != traits_type::eof()) {
    if (error != 0) return c;
    text.push_back(static_cast<char>(c));
    if (text.size() >= kBuffer) drain();
  }
  return traits_type::not_eof(c);
}

std::streamsize LogFile::Buf::xsputn(const char* s, std::streamsize n) {
  if (error == 0) {
    text.append(s, static_cast<std::size_t>(n));
    if (text.size() >= kBuffer) drain();
  }
  // Reports success even for dropped text, since a smaller count would set badbit and throw again.
  return n;
}

int LogFile::Buf::sync() {
  drain();
  return 0;
}

}  // namespace common

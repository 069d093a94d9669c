#include "common/outfile.h"

#include <cerrno>
#include <cstdio>

namespace common {

OutputFile::~OutputFile() {
  if (pending_) {
    file_.close();
    std::remove(tmp_.c_str());
  }
}

int OutputFile::open() {
  int rc = file_.open(tmp_, "unknown");
  pending_ = rc == 0;
  return rc;
}

bool OutputFile::line(std::string_view text) { return file_.write_line(text); }

int OutputFile::commit() {
  if (!pending_) return EBADF;
  int rc = file_.close();
  if (rc == 0 && std::rename(tmp_.c_str(), name_.c_str()) != 0) rc = errno ? errno : EIO;
  if (rc != 0) std::remove(tmp_.c_str());
  pending_ = false;
  return rc;
}

}  // namespace common

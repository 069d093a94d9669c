#include "common/errno_words.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace common {

std::string errno_words(int err) {
  switch (err) {
    case ENOENT:
      return "no such file";
    case EISDIR:
      return "is a directory";
    case ENOTDIR:
      return "a part of the name is no directory";
    case EACCES:
      return "permission denied";
    case EPERM:
      return "not permitted";
    case EEXIST:
      return "exists already";
    case ELOOP:
      // An output never opens through a link; an input only through one that ends.
      return "a symbolic link or a loop of them";
    case ENAMETOOLONG:
      return "name too long";
    case ENOSPC:
      return "no space left on the device";
    case EDQUOT:
      return "disk quota exceeded";
    case EFBIG:
      return "file too large";
    case EROFS:
      return "read-only file system";
    case EMFILE:
    case ENFILE:
      return "too many open files";
    case EIO:
      return "input/output error";
    case EINVAL:
      return "invalid argument";
    case ENXIO:
      // What opening a FIFO, a socket or a device for an output gives.
      return "not a regular file";
    default:
      break;
  }
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace common

#include "rmc/input/runio.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace rmc {

void put(std::ostream& out, const common::FreeLine& line) { out << line.str() << '\n'; }
void put(std::ostream& out, const std::string& raw) { out << raw << '\n'; }

void put_both(RunIO& io, const common::FreeLine& line) {
  put(io.log, line);
  put(io.term, line);
}

void stop(const common::FreeLine& line) { throw common::RunStop{line.str().substr(1)}; }
void stop(const std::string& message) { throw common::RunStop{message}; }

bool read_input(const std::string& name, std::string& content, int& status) {
  content.clear();
  status = 0;
  struct stat st;
  if (stat(name.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    status = errno;
    return false;
  }
  std::ifstream f(name, std::ios::binary);
  if (!f) {
    status = errno != 0 ? errno : EACCES;
    return false;
  }
  std::ostringstream s;
  s << f.rdbuf();
  content = s.str();
  return true;
}

}  // namespace rmc

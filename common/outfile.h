// An output file that takes its name only when it is complete.
#pragma once
#include <string>
#include <string_view>

#include "common/textfile.h"

namespace common {

// Lines go to a temporary file beside the target; commit() renames it over the target.
// A run that stops before commit() leaves an existing file of that name as it was (the
// temporary is removed when the object goes).
class OutputFile {
 public:
  explicit OutputFile(std::string name) : name_(std::move(name)), tmp_(name_ + ".part") {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  int open();                       // 0 or the errno
  bool line(std::string_view text);  // false once a write has failed
  int commit();                     // 0 or the errno
  const std::string& name() const { return name_; }

 private:
  std::string name_, tmp_;
  TextFile file_;
  bool pending_ = false;
};

}  // namespace common

// A run log: written in place as the run goes, so that it can be read while the run
// lasts, or replaced whole at its close like any other output; and checked, so that a log
// that cannot be written stops the run.
#pragma once
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "common/outfile.h"

namespace common {

// The text is written at flush() and when the buffer fills. A failed write throws
// RunStop{"<who>: output error <name>: <reason>"} from the output operation that met it;
// from then on the log takes nothing more, so that the stop's own message can still go to
// the terminal (the stream is then bad: run_program clears it before writing the message).
class LogFile : public std::ostream {
 public:
  enum class Writing { in_place, whole };
  // who: the program the stop's message names. Written whole, the log is an OutputFile:
  // until close() an earlier log stays as it was, and one never closed is removed.
  LogFile(std::string name, std::string who, Writing writing = Writing::in_place);
  ~LogFile() override;
  // Creates the file or empties an earlier one (in place), or its temporary; 0 or the errno.
  int open();
  // The rest written, synced to the disk and the file closed (written whole: given its
  // name); 0 or the errno.
  int close();
  const std::string& name() const { return buf_.name; }
  bool failed() const { return buf_.error != 0; }

 private:
  struct Buf : std::streambuf {
    std::string name, who, text;
    std::unique_ptr<OutputFile> whole;  // written whole: the file written to
    int fd = -1;
    int error = 0;
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
    bool drain();
  };
  Buf buf_;
  Writing writing_;
};

}  // namespace common

// A run log: written in place as the run goes, so that it can be read while the run
// lasts, and checked, so that a log that cannot be written stops the run.
#pragma once
#include <ostream>
#include <streambuf>
#include <string>

namespace common {

// The text is written at flush() and when the buffer fills. A failed write throws
// RunStop{"<who>: output error <name>: <reason>"} from the output operation that met it;
// from then on the log takes nothing more, so that the stop's own message can still go to
// the terminal (the stream is then bad: run_program clears it before writing the message).
class LogFile : public std::ostream {
 public:
  // who: the program the stop's message names.
  LogFile(std::string name, std::string who);
  ~LogFile() override;
  // Creates the file or empties an earlier one; 0 or the errno.
  int open();
  // The rest written, synced to the disk and the file closed; 0 or the errno.
  int close();
  const std::string& name() const { return buf_.name; }
  bool failed() const { return buf_.error != 0; }

 private:
  struct Buf : std::streambuf {
    std::string name, who, text;
    int fd = -1;
    int error = 0;
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
    bool drain();
  };
  Buf buf_;
};

}  // namespace common

// A run log: written as the run goes, so that it can be read while the run lasts, or
// replaced whole at its close like any other output; and checked, so that a log that
// cannot be written stops the run.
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
  // live: a LiveFile, written through its descriptor as the run goes, which takes its
  // name with the group of held outputs current at open() (at once where none is), and,
  // never named, is removed at its close. whole: an OutputFile, given its name at close()
  // (with the group of held outputs current then), a log never closed removed.
  enum class Writing { live, whole };
  // who: the program the stop's message names.
  LogFile(std::string name, std::string who, Writing writing = Writing::live);
  ~LogFile() override;
  // Makes its temporary; 0 or the errno (in_the_way() naming a temporary's name taken).
  int open();
  // The rest written, synced to the disk and the file closed (written whole: given its
  // name); 0 or the errno.
  int close();
  // A live log that has not taken its name takes it now, alone; 0 or the errno.
  int take_name();
  // A live log that has its name.
  bool named() const;
  const std::string& name() const { return buf_.name; }
  bool failed() const { return buf_.error != 0; }
  const std::string& in_the_way() const { return buf_.live ? buf_.live->in_the_way() : in_the_way_; }
  // The line that open()'s failure rc gives: "<who>: open file error ..." or, where its
  // temporary's name was taken, in_the_way_message's.
  std::string open_message(int rc) const;

 private:
  struct Buf : std::streambuf {
    std::string name, who, text;
    std::unique_ptr<OutputFile> whole;  // written whole: the file written to
    std::unique_ptr<LiveFile> live;     // written as the run goes
    int error = 0;
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
    bool drain();
  };
  Buf buf_;
  Writing writing_;
  std::string in_the_way_;
};

}  // namespace common

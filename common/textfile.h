// A sequential text file as every reader and writer of the suite uses it.
#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/outfile.h"

namespace common {

// Status words: "old" reads an existing file, "unknown" writes (an existing file is
// replaced), "new" writes a file that must not exist yet. A file written takes its name
// whole at close() (an OutputFile); one that is not closed, or whose writing failed,
// leaves the old file as it was.
class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  // 0 or the errno. A directory is no file to read (EISDIR); a byte-order mark at the
  // start of a file read is no part of its first line. A file written after a question
  // about it (asked: what the question found) replaces only that file: one made,
  // replaced or rewritten since is left as it is, and open() or close() give EEXIST.
  // links: what a file written does with a link at its name (OutputFile).
  int open(const std::string& name, const std::string& status, const FileId* asked = nullptr,
           Links links = Links::replace);
  int close();  // 0 or the errno
  // The temporary's name where what stood there, or took its place, failed the file
  // written by the last open() or close() (OutputFile::in_the_way); else empty.
  const std::string& in_the_way() const { return in_the_way_; }
  // The name a file being written takes at close(); empty for a file read.
  std::string written_name() const { return out_ ? out_->name() : std::string(); }
  bool is_open() const { return f_ != nullptr || out_ != nullptr; }
  // One line without its end (a line feed, a carriage return and line feed, or a carriage
  // return alone); false at the end of the file.
  bool read_line(std::string& line);
  // What is left of the file, line by line as read_line takes them, each ended by a line
  // feed: the text for a free-format reader, which takes its items across lines.
  std::string read_rest();
  bool write_line(std::string_view line);
  void rewind();
  // Whether the line read last ended with a line feed (false for a last line cut short).
  bool line_ended() const { return ended_; }
  // Whether a line read so far had no line end: the file ends inside its last line.
  bool ends_open() const { return open_end_; }
  // The number of the line read last (0 before the first).
  int line_number() const { return lines_; }
  // The file being read (for identity checks); nullptr when closed or written.
  std::FILE* handle() const { return f_; }

 private:
  std::FILE* f_ = nullptr;
  std::unique_ptr<OutputFile> out_;
  bool ended_ = false;
  bool open_end_ = false;
  bool waits_ = false;  // a read may wait without end (a FIFO)
  bool wide_ = false;   // UTF-16 or UTF-32, as its first line shows
  int lines_ = 0;
  std::string name_;  // of a file read
  std::string in_the_way_;
};

// Where the warnings of the reads go for the life of the object (run_program keeps one
// for its run): each line of a file read, by TextFile or read_text_file, that holds a NUL
// is told once, as nul_warning words it; a NUL there most often stands for a line end
// lost, which joins two rows into one. A wide text (wide_text) is left to its reader.
// Without one nothing is said.
class ReadWarnings {
 public:
  explicit ReadWarnings(std::function<void(const std::string&)> say);
  // A scope inside the current one that tells through the same words: a line told within
  // it is told again in a later scope (orvo keeps one per command, so that a file read
  // again by a later command is warned of again). Says nothing without one around it.
  ReadWarnings();
  ~ReadWarnings();
  ReadWarnings(const ReadWarnings&) = delete;
  ReadWarnings& operator=(const ReadWarnings&) = delete;
  struct State;

 private:
  std::unique_ptr<State> state_;
  State* before_;
};

// "WARNING: NAME, line N: a NUL in the line, read as a blank: if it stands for a line
// end, two lines are read as one".
std::string nul_warning(std::string_view name, int line);

// Whether a text ends inside its last line (it has no line end), as a file cut while it
// was written does.
bool ends_open(std::string_view text);
// The warning for an input that ends so (no leading blank): "WARNING: <name>: the last
// line has no line end: if the file was cut, its last row is wrong".
std::string open_end_warning(std::string_view name);
// Why a file of a kind the suite writes itself, which ends every line, is refused when
// it ends so.
inline constexpr std::string_view kOpenEndRefusal = "the last line has no line end: the file is cut";

// A file name read from line `line` of the parameter file `file`, kept to its first
// width characters as the programs keep names. warning, for a name that was cut:
// "WARNING: FILE, line N: file name cut to 31 characters: NAME"; refusal, when the cut
// name is that of a file, which would be read in the named one's place: "file name
// longer than 31 characters: CUT would be read in its place". Both empty otherwise.
struct KeptName {
  std::string name, warning, refusal;
};
KeptName keep_file_name(const std::string& name, std::size_t width, std::string_view file, int line);

// Whether a text is UTF-16 (or UTF-32): a byte-order mark of one, or NUL bytes among its
// first characters as every ASCII character of such a file has. No reader takes it for
// the text it holds.
bool wide_text(std::string_view text);

// The whole of a text file as TextFile reads it (no byte-order mark), every line end a
// line feed: 0 or the errno of the failed open or read.
int read_text_file(const std::string& name, std::string& content);
// The same with the file's bytes as they stand (its line ends, a byte-order mark), for a
// file rewritten in part.
int read_file_bytes(const std::string& name, std::string& content);

}  // namespace common

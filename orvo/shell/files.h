// File-name dialogues, files, directories and the time stamp of the run's clock.
#pragma once
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/textfile.h"
#include "kernels/stamp.h"
#include "orvo/shell/context.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// The suite's text file; the file routines below open and close it with their messages.
using common::TextFile;

// Ask for a file name (mode other than 'w') or propose the given one ('w'), and have it
// confirmed. A typed name with a blank inside, of more than 252 characters or empty is
// refused and asked again. typed, when given: whether the name was typed here rather
// than the one proposed. 0 with the name, 1 left.
[[nodiscard]] int fildia(Context& ctx, std::string& name, char mode, bool* typed = nullptr);

// The kinds of file orvo writes under a name it proposes. A default answer replaces an
// existing file only when orvo wrote it as that kind of output; any: the name is the
// user's own, and any file of it is asked about as the user's.
enum class Output { any, data, results, log_book, edge_table };
// Whether the file of that name is one orvo wrote as that kind of output: a data file
// (its stamp line, then the label line after 22 lines), a results file or fit report (a
// dashed line, then "fit of:" on line 5), a log book (its name and stamp, then an empty
// line), an edge-fit table (a data file's head whose label line is a "# " line). Only a
// file is looked into: a FIFO or a device is never opened, and a link is no output.
bool own_output(const std::string& name, Output kind);
// Whether a regular file of that name begins as orvo's data files do ("# " first), for
// names proposed beside data files; nothing but a file is opened.
bool holds_data_header(const std::string& name);

// Existence test; with mode 'd' and an existing file, the overwrite dialogue, in which
// a new name may be chosen. A link stands there as itself (one that leads nowhere too):
// it is replaced by the file only on "y", never written through. A file that was read
// only in part is overwritten only on "y", and so is one that orvo did not write as the
// kind of output, unless the user typed its name (named, or a name typed in the
// dialogue). asked, when given, gets what the test found, for filopn. 0 go on (write to
// name), 1 left.
[[nodiscard]] int filinq(Context& ctx, std::string& name, char mode, bool& exists, common::FileId* asked = nullptr,
                         Output kind = Output::any, bool named = false);
// Open and close with the one-line messages of a failure. 0 or 1. The name is opened
// whole: one holding a blank, one of more than 252 characters to read, or one to write
// whose last part exceeds MAX_WRITTEN_NAME is refused with a message. A file written
// never goes through a link at its name: a link that filinq's question found and the
// user chose to replace is replaced by the file, any other is refused. A write after
// filinq's question takes what it found (asked): a file made, replaced or rewritten
// since is left as it is, and the open or the close fails.
// A file to read that is no file (a FIFO, a device, a socket) is refused before it is
// opened, since its open or its reads could wait without end.
[[nodiscard]] int filopn(Context& ctx, TextFile& f, const std::string& name, std::string& status,
                         const common::FileId* asked = nullptr);
[[nodiscard]] int filcls(Context& ctx, TextFile& f, std::string& status);

// The data directory: show the working directory, and the dialogue that changes it.
void gtpath(Context& ctx);
// Left ("STPATH: exit") at an escape word; a directory that cannot be entered is said.
Outcome stpath(Context& ctx);
std::string current_directory();
bool change_directory(const std::string& dir);

// timdat of the context's clock.
void timdat(Context& ctx, std::string& time, std::string& date);

// Stays in the home directory while it lives; back in the data directory afterwards,
// however the scope is left.
class HomeVisit {
 public:
  explicit HomeVisit(Context& ctx);
  ~HomeVisit();
  HomeVisit(const HomeVisit&) = delete;
  HomeVisit& operator=(const HomeVisit&) = delete;

 private:
  Context& ctx_;
};

// A name as the file routines take it: from its first character that is not a blank up
// to the blank after it, uncut.
std::string file_name(std::string_view field);
// A name as a 256-character field, blank-padded, and whole where it is longer (one made
// from a name with a directory part): a cut name is another file.
std::string name_field(std::string_view name);
// The longest name, after its last "/", of a file orvo writes: the file system's limit
// less the ".part" of the temporary that the file is written under until it is whole.
constexpr std::size_t MAX_WRITTEN_NAME = NAME_MAX - 5;
// Whether a file of that name can be written: its last part within MAX_WRITTEN_NAME.
bool fits_written(std::string_view name);
// A data file's name as its reader splits it: the type is its last three characters,
// and the stored name drops them with their point only where the name ends so. A name
// without that point is stored whole, so that a name derived from it never falls on
// another file (cu_10k_chi gives cu_10k_chi and chi, not the file cu_10k.chi).
struct DataName {
  std::string stem, type;
};
DataName split_data_name(const std::string& name);

// A file a command read: taken whole, or with rows or columns left out, in which case
// filinq asks before a default answer writes over it.
void read_taken(Context& ctx, const std::string& name, bool whole = true);
bool read_only_in_part(const Context& ctx, const std::string& name);

// A routine's message on a file it could not open or close, followed by that file's name.
std::string naming(std::string_view message, std::string_view name);
bool file_exists(const std::string& name);
// Whether something of that name stands there, followed through links, that is neither a
// file nor a directory: nothing orvo reads is opened then.
bool no_file_at(const std::string& name);
// An input opened "old", refused at once (ENXIO) where no_file_at holds: no open waits on
// a FIFO.
[[nodiscard]] int open_input(TextFile& f, const std::string& name);
// orvo's own files (orvo.help, McMaster.dat), looked for in the current directory, the
// home directory where they are read: where nothing stands at the name there, an
// installed orvo takes the one installed beside it, DIR/share/orvo/NAME for DIR/bin/orvo.
// Else the name itself, so that a missing file is told as before.
std::string own_file(const std::string& name);

}  // namespace orvo

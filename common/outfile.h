// Output files that are replaced whole or not at all.
#pragma once
#include <sys/types.h>

#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// A file as a question about it found it: none of that name, or the one standing there
// (a link followed), told apart from a file made, replaced or rewritten later.
struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtime_ns = 0;
  bool link = false;  // link_id: the name is a symbolic link, this is the link itself
  friend bool operator==(const FileId&, const FileId&) = default;
};
FileId file_id(const std::string& name);
// The same without following a link: a symbolic link at the name (one that leads
// nowhere too) is itself what stands there.
FileId link_id(const std::string& name);

// What an output does with a symbolic link at its name. It never writes through one:
// the link itself is replaced by the file at the commit, and what it leads to (a file, a
// directory, a FIFO, nothing) is left as it is; with refuse the open fails with ELOOP
// (so that the user can be asked first), and a link put there before the commit is
// replaced all the same.
enum class Links { replace, refuse };

// Bytes go to a temporary file beside the target (the target's name and ".part", or, when
// that name is taken, ".1.part", ".2.part", ...), made new: no existing file or link of
// that name is followed or written. commit() flushes it, syncs it to the disk (see
// set_output_sync), closes it and renames it over the target. Until then an existing
// file of that name stays as it was; a file that is never committed, or whose writing
// failed, is removed. A target that is a directory or a file that may not be written is
// refused at open(), as opening it would be, and so is one that is no file at all (a
// FIFO, a device, a socket: ENXIO), which a reader may be waiting on and which is not
// ours to replace; a symbolic link at the name is replaced (see Links), and counts as a
// file there for an exclusive open (EEXIST). A write that the user was asked about
// replaces only the file the question found: open(asked) takes the target as it stood
// then, and a file made, replaced or rewritten since is left as it is (EEXIST).
class OutputFile {
 public:
  // who: the routine or program that a stop's message names.
  explicit OutputFile(std::string name, std::string who = {}, Links links = Links::replace);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // 0 or the errno; exclusive: the target must not exist yet (EEXIST), nor when committed.
  int open(bool exclusive = false);
  // 0 or the errno; the target must still be what `asked` found, and be so when committed:
  // no file (as exclusive), or that same file unchanged.
  int open(const FileId& asked);
  // false once a write has failed (the failure is kept for commit()).
  bool write(std::string_view bytes);
  bool line(std::string_view text);
  // What was written so far into the temporary, where a reader can follow it; false as
  // write().
  bool flush();
  // 0 or the errno of the first failure of a write, the sync, the close or the rename.
  int commit();
  // The temporary removed, the target left as it was.
  void discard();
  // The same, stopping the run (RunStop) on a failure:
  // "<who>: open file error <errno> <name>" and "<who>: output error <name>: <reason>".
  void open_or_stop(bool exclusive = false);
  void commit_or_stop();

  const std::string& name() const { return name_; }
  bool is_open() const { return fd_ >= 0; }
  // The errno of the first failure so far, 0 while none.
  int error() const { return error_; }

 private:
  bool drain();
  int create_temporary();

  std::string name_, tmp_, who_, buf_;
  int fd_ = -1;
  int error_ = 0;
  bool exclusive_ = false;
  Links links_ = Links::replace;
  std::optional<FileId> asked_;  // the file a question found there, when one was asked
  bool tracked_ = false;
};

// Whether outputs committed from now on are synced to the disk before they take their
// names (the default); a program whose outputs follow each other closely may sync only
// some of them.
void set_output_sync(bool on);
bool output_sync();

// The messages of a failed output, as OutputFile's stops give them.
std::string open_error_message(std::string_view who, const std::string& name, int err);
std::string output_error_message(std::string_view who, const std::string& name, int err);

// Opens an output that is written in place (a log as the run goes, a table rows are
// added to, a file rewritten over its old bytes): open(2)'s flags (O_WRONLY, O_CREAT,
// O_TRUNC, O_APPEND), its descriptor in fd. Only a file is opened, never through a link:
// a link at the name is replaced by a new file where the open may make one (O_CREAT),
// and refused (ELOOP) where it may not, since the file would lose what it holds. Anything
// else of that name is refused at once, EISDIR for a directory, ENXIO for the rest (a
// FIFO would hold the open until someone reads it), and nothing that stands there makes
// the open wait. 0 or the errno.
int open_in_place(const std::string& name, int flags, int& fd);

// Adds text at the end of an existing file, whole: a failure (or a stop by a signal)
// leaves the file as it was. A link at the name is refused (ELOOP). 0 or the errno.
int append_whole(const std::string& name, std::string_view text);

// The names a program gives its outputs, as its writers make them: whether a name is one
// of them. A start's repair touches only those and their temporaries.
using OutputNames = std::function<bool(std::string_view name)>;
// Names given as patterns: each a name as it stands, in which '#' stands for one digit 1
// to 9 (a phase, set or spectrum number) and '*' for one or more digits (a cycle).
OutputNames output_patterns(std::vector<std::string> patterns);
// Whether tmp is a temporary of the output name, as OutputFile names them.
bool is_temporary_of(std::string_view tmp, std::string_view name);

// While one is alive, committed outputs wait, finished, under their temporary names;
// commit() gives them their names together, one after the other in the order they were
// committed, with no signal between. Those never given their names are removed. A file
// each replaces is swapped out under its temporary's name until all have theirs, so that
// a rename that fails puts back the ones before it (where the file system can swap two
// names; where it cannot, one that replaced a file keeps its name, the file it replaced
// being gone). With a program named, the group keeps a record of its outputs,
// ".<program>.group", for the program's next start (repair_held): it names each output as
// it is held, so that a kill before the commit leaves the next start the temporaries to
// remove, and, synced before its first rename, what it is about to do; it removes the
// record when done (so does a signal that ends the process, after the temporaries): a
// kill between two renames leaves it for repair_held.
//
// The record is replaced whole each time (written as ".<program>.group.part" and renamed),
// so that one whole list always stands. Its format, version 2, in bytes:
//   held outputs of <program>, version 2\n
//   <number of entries>\n
//   one line per output: <new> <old> <length of tmp> <length of name> <tmp> <name>\n
//   end\n
// where <new> is the link_id of the finished temporary and <old> that of what stood at
// the name before, each as six numbers "<exists 0/1> <device> <inode> <size> <time in ns>
// <link 0/1>"; the names are written as they stand, their lengths telling where they end.
class HeldOutputs {
 public:
  explicit HeldOutputs(std::string program = {});
  // A group that holds only what is committed inside a Use of it (orvo holds a command's
  // saves, not its fit's reports): outputs committed outside one take their names at once.
  struct Aside {};
  explicit HeldOutputs(Aside);
  class Use {
   public:
    explicit Use(HeldOutputs& group);
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    ~Use();

   private:
    HeldOutputs* outer_;
  };
  HeldOutputs(const HeldOutputs&) = delete;
  HeldOutputs& operator=(const HeldOutputs&) = delete;
  ~HeldOutputs();
  // 0 or the errno of the first rename that failed (its name in failed; the record's
  // name when it could not be written); then every file stands as before the call, the
  // outputs under their temporary names until the object goes, but for those that
  // replaced a file they could not keep, which keep their names.
  int commit(std::string& failed);
  void commit_or_stop(std::string_view who);

 private:
  friend class OutputFile;
  struct Held {
    std::string tmp, name;
    bool exclusive;
    std::optional<FileId> asked;
  };
  static HeldOutputs* current();
  void hold(const std::string& tmp, const std::string& name, bool exclusive, const std::optional<FileId>& asked);
  void forget(const std::string& name);
  int write_record(bool sync);
  void drop_record();
  std::list<Held> held_;
  HeldOutputs* outer_;
  std::string program_, record_;
  bool recorded_ = false;     // the record stands and is removed when the object goes
  bool keep_record_ = false;  // a file could not be put back: the next start repairs it
  bool aside_ = false;        // current only inside a Use
};

// The record of a program's group in the working directory: ".<program>.group".
std::string held_record_name(std::string_view program);

// What a start, holding the program's run lock and before anything else, found and did.
// First the record of a group that a kill stopped while it took its names, or while its
// outputs waited for them: every renamed output put back to the file it replaced
// (undone), or, where one of them cannot be (it was replaced outright), the rest renamed
// too (finished), or, where no name had changed or every one had, only its temporaries
// removed; then the record removed. It is acted on only where it is a plain file of the user who runs the
// program, written by that program in this version, naming only the program's outputs
// and their temporaries, and where each file it would touch is what it says and a plain
// file of that user; anything else is refused before any file is touched. Then the
// temporaries of the program's outputs in the working directory that a killed run left
// (and the record's own), plain files of that user, are removed.
struct HeldRepair {
  enum class Found {
    nothing,  // no record (temporaries may still have been removed)
    undone,
    finished,
    complete,   // every output had its name, its old file gone: nothing was left to do
    unwritten,  // no name had changed: every file is as it was
    refused,    // what: the record and why; no file touched
    failed,     // a rename or a removal failed (error, at): the record stays
  };
  Found found = Found::nothing;
  std::vector<std::string> names;    // the group's outputs
  std::vector<std::string> removed;  // the temporaries removed
  std::string what;                  // refused: the record, the entry and what is wrong with them
  std::string check;                 // refused: what to check before removing the record
  std::string at;                    // failed: the record, the entry and the file
  int error = 0;
};
[[nodiscard]] HeldRepair repair_held(std::string_view program, const OutputNames& outputs);

// The lines a start shows (and logs) of its repair: "<program>: a run killed while its
// outputs took their names was undone: every file is the last run's again (a b)", "...
// was finished: every file is that run's (a b)", "<program>: a run killed after its
// outputs took their names left every file as that run's (a b)", "<program>: a run killed
// before its outputs took their names left every file as it was (a b)", then
// "<program>: temporaries a killed run left were removed (a.part b.part)"; for refused
// and failed, the one line of a start that stops ("...: nothing written ...").
std::vector<std::string> held_repair_message(std::string_view program, const HeldRepair& r);

}  // namespace common

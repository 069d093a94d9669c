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

class HeldOutputs;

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

// Bytes go to a temporary file beside the target, the target's name and ".part", made new
// (O_EXCL, O_NOFOLLOW): whatever stands at that name already (a link, a second name of
// another file, another user's file, a temporary a killed run left, which a program's
// start removes) is neither followed, written nor removed, and the open fails with
// EEXIST, in_the_way() naming it. commit() flushes it, syncs it to the disk (see
// set_output_sync), closes it and renames it over the target, once the temporary's name
// still holds the file written (else EEXIST and in_the_way() again: a name swapped since
// never takes the target's). Until then an existing file of that name stays as it was; a
// file that is never committed, or whose writing failed, is removed. A target that is a
// directory or a file that may not be written is refused at open(), as opening it would
// be, and so is one that is no file at all (a FIFO, a device, a socket: ENXIO), which a
// reader may be waiting on and which is not ours to replace; a symbolic link at the name
// is replaced (see Links), and counts as a file there for an exclusive open (EEXIST). A
// file of several links at the name is replaced as any file is: its other names keep
// what they held. A write that the user was asked about replaces only the file the
// question found: open(asked) takes the target as it stood then, and a file made,
// replaced or rewritten since is left as it is (EEXIST).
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
  // "<who>: open file error <errno> <name>", "<who>: output error <name>: <reason>", or,
  // where the temporary's name was the cause, in_the_way_message's line.
  void open_or_stop(bool exclusive = false);
  void commit_or_stop();

  const std::string& name() const { return name_; }
  bool is_open() const { return fd_ >= 0; }
  // The errno of the first failure so far, 0 while none.
  int error() const { return error_; }
  // The temporary's name when what stood there, or took its place, failed the output.
  const std::string& in_the_way() const { return in_the_way_; }

 private:
  int create_temporary();
  bool drain();

  std::string name_, tmp_, who_, buf_, in_the_way_;
  int fd_ = -1;
  int error_ = 0;
  bool exclusive_ = false;
  Links links_ = Links::replace;
  std::optional<FileId> asked_;  // the file a question found there, when one was asked
  bool tracked_ = false;
};

// A file written as the run goes through the descriptor it holds (a run log, which a
// user follows while the run lasts): made as the temporary OutputFile makes, exclusively,
// and given its name with the group of held outputs current at its open, when that group
// takes its names (or at once where none is), then written on through the same
// descriptor, never opened again by name. At that rename the temporary's name must still
// hold the file the descriptor writes (EEXIST and in_the_way() else). One that never
// takes its name is removed when it is closed.
class LiveFile {
 public:
  explicit LiveFile(std::string name);
  LiveFile(const LiveFile&) = delete;
  LiveFile& operator=(const LiveFile&) = delete;
  ~LiveFile();
  // 0 or the errno: the target refused as OutputFile refuses it, or the temporary's name
  // taken (EEXIST, in_the_way()).
  int open();
  // Takes its name now, alone, when it has not yet; 0 or the errno.
  int take_name();
  // Closes it, synced to the disk with sync; one without its name is removed. 0 or the
  // errno of the sync or the close.
  int close(bool sync);
  int fd() const { return fd_; }
  bool named() const { return fd_ >= 0 && tmp_.empty(); }
  const std::string& name() const { return name_; }
  const std::string& in_the_way() const { return in_the_way_; }

 private:
  friend class HeldOutputs;
  std::string name_, tmp_, in_the_way_;
  int fd_ = -1;
  HeldOutputs* group_ = nullptr;
};

// Whether outputs committed from now on are synced to the disk before they take their
// names (the default); a program whose outputs follow each other closely may sync only
// some of them.
void set_output_sync(bool on);
bool output_sync();

// The messages of a failed output, as OutputFile's stops give them.
std::string open_error_message(std::string_view who, const std::string& name, int err);
std::string output_error_message(std::string_view who, const std::string& name, int err);
// The line of an output failed by what stands at its temporary's name tmp, said as it
// stands now: "<who>: rmc.cyc.part is in the way of rmc.cyc (a symbolic link): rmc.cyc not
// written; remove rmc.cyc.part after checking what made it"; replaced: the temporary was
// put in another's place while it was written ("... was replaced while rmc.cyc was
// written (now a file of 2 links) ..."), or removed. For a group's record (.<program>.group)
// it says no output was written.
std::string in_the_way_message(std::string_view who, const std::string& tmp, const std::string& name,
                               bool replaced = false);

// Opens an output that is written in place (a file rewritten over its old bytes, one rows
// are added to): open(2)'s flags (O_WRONLY, O_CREAT, O_TRUNC, O_APPEND), its descriptor in
// fd. Only a file of one link is opened, never through a link: a symbolic link or a file
// of several links at the name is replaced by a new file where the open may make one
// (O_CREAT), what it leads to or its other names keeping what they held, and refused
// (ELOOP, EMLINK) where it may not, since the file would lose what it holds. Anything else
// of that name is refused at once, EISDIR for a directory, ENXIO for the rest (a FIFO
// would hold the open until someone reads it), and nothing that stands there makes the
// open wait. 0 or the errno.
int open_in_place(const std::string& name, int flags, int& fd);

// Adds text at the end of an existing file, whole: a failure (or a stop by a signal)
// leaves the file as it was. A symbolic link at the name is refused (ELOOP); a file of
// several links is written new, its bytes and the text, and renamed over the name, so that
// its other names keep what they held. 0 or the errno.
int append_whole(const std::string& name, std::string_view text);

// The names a program gives its outputs, as its writers make them: whether a name is one
// of them. A start's repair touches only those and their temporaries.
using OutputNames = std::function<bool(std::string_view name)>;
// Names given as patterns: each a name as it stands, in which '#' stands for one digit 1
// to 9 (a phase, set or spectrum number) and '*' for one or more digits (a cycle).
OutputNames output_patterns(std::vector<std::string> patterns);
// Whether tmp is the temporary of the output name, as OutputFile names it: name ".part".
bool is_temporary_of(std::string_view tmp, std::string_view name);

// While one is alive, committed outputs wait, finished, under their temporary names;
// commit() gives them their names together, one after the other in the order they were
// committed, with no signal between, each once its temporary's name still holds the file
// written. Those never given their names are removed. A file each replaces is swapped out
// under its temporary's name until all have theirs, so that a rename that fails puts back
// the ones before it (where the file system can swap two names; where it cannot, one that
// replaced a file keeps its name, the file it replaced being gone). A LiveFile opened
// while the group is current takes its name with it; a file the group removes (remove())
// goes out under its temporary's name likewise, and is put back so. With a program named,
// the group keeps a record of its outputs, ".<program>.group", for the program's next
// start (repair_held): it names each output as it is held, so that a kill before the
// commit leaves the next start the temporaries to remove, and, before its first rename
// (synced as the outputs are, set_output_sync), what it is about to do, the live files
// included; it removes the record when done (so does a signal that ends the process,
// after the temporaries): a kill between two renames leaves it for repair_held.
//
// The record is replaced whole each time (written as ".<program>.group.part", made new as
// any temporary, and renamed), so that one whole list always stands. Its format, version
// 3, in bytes:
//   held outputs of <program>, version 3\n
//   <number of entries>\n
//   one line per output: <new> <old> <length of tmp> <length of name> <tmp> <name>\n
//   end\n
// where <new> is the link_id of the finished temporary and <old> that of what stood at
// the name before, each as six numbers "<exists 0/1> <device> <inode> <size> <time in ns>
// <link 0/1>"; a <new> of "0 0 0 0 0 0" is a file the group removes, which waits under
// tmp until the group is done. The names are written as they stand, their lengths
// telling where they end.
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
  // The file at name, a plain file or symbolic link of the user that no output of the
  // group replaces, goes when the group takes its names.
  void remove(const std::string& name);
  // Whether an output of that name waits in the group.
  bool holds(std::string_view name) const;
  // 0 or the errno of the first rename that failed (its name in failed; the record's
  // name when it could not be written); then every file stands as before the call, the
  // outputs under their temporary names until the object goes, but for those that
  // replaced a file they could not keep, which keep their names. in_the_way() names the
  // temporary when that was the cause.
  int commit(std::string& failed);
  void commit_or_stop(std::string_view who);
  const std::string& in_the_way() const { return in_the_way_; }
  // Whether a group is current: an output committed now waits in it.
  static bool active();

 private:
  friend class OutputFile;
  friend class LiveFile;
  enum class Kind { whole, removal, live };  // in the order the commit names them
  struct Held {
    std::string tmp, name;
    bool exclusive;
    std::optional<FileId> asked;
    FileId made;  // the finished temporary as its descriptor saw it (whole)
    Kind kind = Kind::whole;
    LiveFile* live = nullptr;
  };
  static HeldOutputs* current();
  void hold(const std::string& tmp, const std::string& name, bool exclusive, const std::optional<FileId>& asked,
            const FileId& made);
  void hold_live(LiveFile& f);
  void drop_live(LiveFile& f);
  void forget(const std::string& name);
  int write_record(bool committing);
  void drop_record();
  std::list<Held> held_;
  HeldOutputs* outer_;
  std::string program_, record_, in_the_way_;
  bool recorded_ = false;     // the record stands and is removed when the object goes
  bool keep_record_ = false;  // a file could not be put back: the next start repairs it
  bool aside_ = false;        // current only inside a Use
  bool replaced_ = false;     // in_the_way_ was put in the place of a temporary written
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

// The files of the command that runs: its saves wait until it is taken, and a command not
// taken says which of its files are not written and which stand.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "common/outfile.h"
#include "orvo/shell/context.h"
#include "orvo/shell/outcome.h"

namespace orvo {

// One command of the loop, or one import of the sub-menu. The files its saves write (the
// data files it offers to save, the edge fit's table) wait in a group of its own, under
// their temporary names, until the command is taken; what it writes at once (its fits'
// results and data files, orvo.pref) stands as soon as it is written. For the life of the
// object it is the context's current command; one made inside another (an import of "in")
// hands what it wrote to the outer one when it goes.
class CommandFiles {
 public:
  CommandFiles(Context& ctx, std::string name);
  CommandFiles(const CommandFiles&) = delete;
  CommandFiles& operator=(const CommandFiles&) = delete;
  ~CommandFiles();

  // The command taken: its saves take their names together. False when one cannot (said,
  // "<name>: output error <file>: <reason>"): none of them is written then.
  [[nodiscard]] bool commit();
  // The command not taken: its saves go, and one line each names those not written and
  // those that stand: "\"an\" was left: its saves are not written: ksp.ad2", "\"e0\"
  // failed: the files it wrote stand: pre.e00.res".
  void give_back(Outcome o);
  // A file the command wrote (filcls): held when inside a HeldSave, else standing.
  void written(const std::string& name);

  const std::vector<std::string>& held() const { return held_; }
  const std::vector<std::string>& standing() const { return standing_; }

 private:
  friend class HeldSave;
  friend class SavesAtOnce;
  Context& ctx_;
  CommandFiles* outer_;
  std::string name_;
  common::HeldOutputs group_{common::HeldOutputs::Aside{}};
  bool holding_ = false;  // inside a HeldSave
  bool at_once_ = false;  // inside a SavesAtOnce
  bool done_ = false;     // committed or given back
  std::vector<std::string> held_, dropped_, standing_;
};

// A save of the command that runs: it waits in the command's group until the command is
// taken (written at once without a command, or inside SavesAtOnce).
class HeldSave {
 public:
  explicit HeldSave(Context& ctx);
  HeldSave(const HeldSave&) = delete;
  HeldSave& operator=(const HeldSave&) = delete;
  ~HeldSave();

 private:
  CommandFiles* files_ = nullptr;
  bool was_holding_ = false;
  std::optional<common::HeldOutputs::Use> use_;
};

// The saves inside it take their names at once: the fit dialogue's data file stands with
// the report it belongs to.
class SavesAtOnce {
 public:
  explicit SavesAtOnce(Context& ctx);
  SavesAtOnce(const SavesAtOnce&) = delete;
  SavesAtOnce& operator=(const SavesAtOnce&) = delete;
  ~SavesAtOnce();

 private:
  CommandFiles* files_;
  bool was_ = false;
};

}  // namespace orvo

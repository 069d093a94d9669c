// The orvo program: its records, the keyword table and the command loop.
#pragma once
#include <functional>
#include <string>

#include "kernels/dataset.h"
#include "orvo/exafs/state.h"
#include "orvo/fit/state.h"
#include "orvo/import/state.h"
#include "orvo/shell/context.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/undo.h"

namespace orvo {

// Everything one run keeps between commands; a fresh value is a fresh run.
struct OrvoState {
  DataSet ds;
  UndoBuffer undo_buffer;
  std::string command = std::string(80, ' ');
  int cut = 0;  // prompt cut length, kept from one pass to the next
  FitState fit;
  ImportState import;
  FftState forward;
  BftState back;
  SpliceState splice;
};

// Everything a command may change, taken before it runs and given back when it is not
// taken: the program's records (the set and its undo copy, the fit's, the imports' and the
// transforms' states), the fit settings, the reader's version and the home directory (the
// working directory aside: it is where the user went with "pa"). One for the run, taken
// over again for each command, so that no copy allocates.
class CommandMark {
 public:
  void take(const Context& ctx, const OrvoState& m);
  void restore(Context& ctx, OrvoState& m) const;

 private:
  OrvoState state_;
  FitCon fitcon_;
  float version_ = 0.0f;
  bool version_known_ = false;
  std::string home_;
};

using CommandCall = std::function<Outcome(Context&, OrvoState&)>;

// One command as the loop runs it, m.command naming it: the undo copy first where copy
// says so, then the call. Only a command that returns taken keeps what it changed, and its
// saves then take their names (a save that cannot makes it failed); any other outcome gives
// back all that mark holds, and the command's saves are not written, which a line says, as
// another says which files it wrote stand. The end of the input inside it gives back the
// same, says so and passes on (common::InputEnded). Returns the command's outcome.
[[nodiscard]] Outcome run_command(Context& ctx, OrvoState& m, CommandMark& mark, bool copy, const CommandCall& call);

// The whole run, from the banner to "end" or the end of input. Returns the exit status.
int run_orvo(Context& ctx);

}  // namespace orvo

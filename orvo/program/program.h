// The orvo program: its records, the keyword table and the command loop.
#pragma once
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

// The whole run, from the banner to "end" or the end of input. Returns the exit status.
int run_orvo(Context& ctx);

}  // namespace orvo

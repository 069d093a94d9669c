// orvo's main program: start-up, the keyword menu and the command loop.
#pragma once
#include "orvo/shell/context.h"
#include "orvo/shell/dataset.h"
#include "orvo/shell/undo.h"

namespace orvo {

struct MainState {
  DataSet ds;
  UndoBuffer undo_buffer;
  std::string command = std::string(80, ' ');
  int cut = 0;  // prompt cut length, kept from one pass to the next
};

// The whole run, from the banner to "end" or the end of input. Returns the exit status.
int run_orvo(Context& ctx);

// Pieces of the start-up, also used by "ini".
void reset(DataSet& ds, UndoBuffer& ub);
void read_preferences(Context& ctx);
void write_menu(common::Console& con);
std::string prompt_text(const DataSet& ds, int cut);
int prompt_cut(const DataSet& ds);

}  // namespace orvo

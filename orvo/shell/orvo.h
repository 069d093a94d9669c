// orvo's start-up services: the reset of a data set, the preferences file, the keyword
// menu and the prompt. The command loop itself belongs to the program.
#pragma once
#include "kernels/dataset.h"
#include "orvo/shell/context.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/undo.h"

namespace orvo {

// Pieces of the start-up, also used by "ini".
void reset(DataSet& ds, UndoBuffer& ub);
void read_preferences(Context& ctx);
void write_menu(common::Console& con);
std::string prompt_text(const DataSet& ds, int cut);
int prompt_cut(const DataSet& ds);

}  // namespace orvo

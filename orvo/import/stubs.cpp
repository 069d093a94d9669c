/*
 * Stands in for the import command: prints an exit line, leaving the set untouched.
 */
#include "orvo/import/import.h"

namespace orvo {

void dinput(Context& ctx, DataSet&) { ctx.con.line("DINPUT: exit"); }

}  // namespace orvo

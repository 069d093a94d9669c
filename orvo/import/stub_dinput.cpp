// Placeholder until the command is built: it only reports that it was left.
#include "orvo/import/import.h"

namespace orvo {

void dinput(Context& ctx, DataSet&) { ctx.con.line("DINPUT: exit"); }

}  // namespace orvo

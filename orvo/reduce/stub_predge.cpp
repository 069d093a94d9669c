// Placeholder until the command is built: it only reports that it was left.
#include "orvo/reduce/reduce.h"

namespace orvo {

void predge(Context& ctx, DataSet&) { ctx.con.line("PREDGE: exit"); }

}  // namespace orvo

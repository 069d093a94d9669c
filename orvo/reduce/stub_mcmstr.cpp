// Placeholder until the command is built: it only reports that it was left.
#include "orvo/reduce/reduce.h"

namespace orvo {

void mcmstr(Context& ctx, DataSet&) { ctx.con.line("MCMSTR: exit"); }

}  // namespace orvo

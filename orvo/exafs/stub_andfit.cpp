// Placeholder until the command is built: it only reports that it was left.
#include "orvo/exafs/exafs.h"

namespace orvo {

void andfit(Context& ctx, DataSet&) { ctx.con.line("ANDFIT: exit"); }

}  // namespace orvo

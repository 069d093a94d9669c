// Placeholder until the command is built: it only reports that it was left.
#include "orvo/exafs/exafs.h"

namespace orvo {

void nudfit(Context& ctx, DataSet&) { ctx.con.line("NUDFIT: exit"); }

}  // namespace orvo

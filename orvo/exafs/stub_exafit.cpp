// Placeholder until the command is built: it only reports that it was left.
#include "orvo/exafs/exafs.h"

namespace orvo {

void exafit(Context& ctx, DataSet&) { ctx.con.line("EXAFIT: exit"); }

}  // namespace orvo

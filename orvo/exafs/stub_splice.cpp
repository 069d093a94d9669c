// Placeholder until the command is built: it only reports that it was left.
#include "orvo/exafs/exafs.h"

namespace orvo {

void splice(Context& ctx, DataSet&) { ctx.con.line("SPLICE: exit"); }

}  // namespace orvo

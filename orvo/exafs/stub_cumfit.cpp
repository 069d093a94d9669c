// Placeholder until the command is built: it only reports that it was left.
#include "orvo/exafs/exafs.h"

namespace orvo {

void cumfit(Context& ctx, DataSet&) { ctx.con.line("CUMFIT: exit"); }

}  // namespace orvo

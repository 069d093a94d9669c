// Placeholder until the command is built: it only reports that it was left.
#include "orvo/exafs/exafs.h"

namespace orvo {

void feffin(Context& ctx, DataSet&) { ctx.con.line("FEFFIN: exit"); }

}  // namespace orvo

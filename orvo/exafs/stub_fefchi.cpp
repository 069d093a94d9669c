// Placeholder until the command is built: it only reports that it was left.
#include "orvo/exafs/exafs.h"

namespace orvo {

void fefchi(Context& ctx, DataSet&) { ctx.con.line("FEFCHI: exit"); }

}  // namespace orvo

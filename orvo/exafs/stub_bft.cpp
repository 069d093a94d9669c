// Placeholder until the command is built: it only reports that it was left.
#include "orvo/exafs/exafs.h"

namespace orvo {

void bft(Context& ctx, DataSet&) { ctx.con.line("BFT: exit"); }

}  // namespace orvo

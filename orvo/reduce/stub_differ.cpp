// Placeholder until the command is built: it only reports that it was left.
#include "orvo/reduce/reduce.h"

namespace orvo {

void differ(Context& ctx, DataSet&) { ctx.con.line("DIFFER: exit"); }

}  // namespace orvo

// Placeholder until the command is built: it only reports that it was left.
#include "orvo/reduce/reduce.h"

namespace orvo {

void averag(Context& ctx, DataSet&) { ctx.con.line("AVERAG: exit"); }

}  // namespace orvo

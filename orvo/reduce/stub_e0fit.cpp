// Placeholder until the command is built: it only reports that it was left.
#include "orvo/reduce/reduce.h"

namespace orvo {

void e0fit(Context& ctx, DataSet&) { ctx.con.line("EOFIT: exit"); }

}  // namespace orvo

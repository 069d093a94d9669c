// Placeholder until the command is built: it only reports that it was left.
#include "orvo/exafs/exafs.h"

namespace orvo {

void fft(Context& ctx, DataSet&, char) { ctx.con.line("FFT: exit"); }

}  // namespace orvo

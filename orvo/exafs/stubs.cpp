/*
 * Gives eleven commands a body that prints one exit line on the context's console and returns. The
 * data set is an unnamed parameter, as is the character of fft, so no command here reads or
 * changes either.
 */
#include "orvo/exafs/exafs.h"

namespace orvo {

void fft(Context& ctx, DataSet&, char) { ctx.con.line("FFT: exit"); }
void bft(Context& ctx, DataSet&) { ctx.con.line("BFT: exit"); }
void exafit(Context& ctx, DataSet&) { ctx.con.line("EXAFIT: exit"); }
void genfit(Context& ctx, DataSet&) { ctx.con.line("GENFIT: exit"); }
void mfpfit(Context& ctx, DataSet&) { ctx.con.line("MFPFIT: exit"); }
void nudfit(Context& ctx, DataSet&) { ctx.con.line("NUDFIT: exit"); }
void andfit(Context& ctx, DataSet&) { ctx.con.line("ANDFIT: exit"); }
void cumfit(Context& ctx, DataSet&) { ctx.con.line("CUMFIT: exit"); }
void splice(Context& ctx, DataSet&) { ctx.con.line("SPLICE: exit"); }
void feffin(Context& ctx, DataSet&) { ctx.con.line("FEFFIN: exit"); }
void fefchi(Context& ctx, DataSet&) { ctx.con.line("FEFCHI: exit"); }

}  // namespace orvo

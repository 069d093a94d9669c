/*
 * Stands in for ten reduction commands, each of which writes one line and leaves the data set
 * alone.
 */
#include "orvo/reduce/reduce.h"

namespace orvo {

void dgltch(Context& ctx, DataSet&) { ctx.con.line("DGLTCH: exit"); }
void predge(Context& ctx, DataSet&) { ctx.con.line("PREDGE: exit"); }
// The word shown has a letter O where the function name has a zero, so a search for one misses the
// other.
void e0fit(Context& ctx, DataSet&) { ctx.con.line("EOFIT: exit"); }
void ksmth(Context& ctx, DataSet&) { ctx.con.line("KSMTH: exit"); }
void averag(Context& ctx, DataSet&) { ctx.con.line("AVERAG: exit"); }
void differ(Context& ctx, DataSet&) { ctx.con.line("DIFFER: exit"); }
void binavg(Context& ctx, DataSet&) { ctx.con.line("BINAVG: exit"); }
void backgr(Context& ctx, DataSet&) { ctx.con.line("BACKGR: exit"); }
void norxan(Context& ctx, DataSet&) { ctx.con.line("NORXAN: exit"); }
void mcmstr(Context& ctx, DataSet&) { ctx.con.line("MCMSTR: exit"); }

}  // namespace orvo

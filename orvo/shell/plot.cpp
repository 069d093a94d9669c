#include "orvo/shell/plot.h"

#include "common/format.h"
#include "common/text.h"
#include "orvo/shell/files.h"

namespace orvo {

void kgraph(Context& ctx, int npts, const float* x, const float* y, const float* u,
            const float* v, const float* err, const std::array<std::string, 5>& lab) {
  HomeVisit home(ctx);
  TextFile f;
  if (f.open("gorvo", "unknown") != 0) {
    ctx.con.line("KGRAPH ERROR: cannot write gorvo in " + ctx.paths.home_directory);
    return;
  }
  std::string head = "# ";
  for (int i = 0; i < 5; ++i) head += common::pad(lab[i], LABEL_LEN) + (i < 4 ? "\t" : "");
  bool ok = f.write_line(head);
  for (int i = 0; i < npts && ok; ++i) {
    const float row[5] = {x[i], y[i], u[i], v[i], err[i]};
    std::string s;
    for (int c = 0; c < 5; ++c) s += common::g13(row[c]) + (c < 4 ? "\t" : "");
    ok = f.write_line(s);
  }
  if (f.close() != 0 || !ok) {
    ctx.con.line("KGRAPH ERROR: cannot write gorvo in " + ctx.paths.home_directory);
    return;
  }
  if (!file_exists("gnuorvo")) {
    TextFile g;
    if (g.open("gnuorvo", "new") != 0 ||
        !g.write_line(" plot 'gorvo' u 1:2 w p,'gorvo' u 1:3 w l") || g.close() != 0) {
      ctx.con.line("KGRAPH ERROR: cannot write gnuorvo in " + ctx.paths.home_directory);
      return;
    }
  }
  // A constant command in the home directory: no user text reaches the shell here.
  ctx.run_shell("gnuplot -persist < gnuorvo");
}

void kgraph(Context& ctx, const DataSet& ds) {
  kgraph(ctx, ds.npts, ds.x.data(), ds.y.data(), ds.u.data(), ds.v.data(), ds.err.data(), ds.lab);
}

}  // namespace orvo

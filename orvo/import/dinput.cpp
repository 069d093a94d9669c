// The import sub-menu "orvo/input> ".
#include "common/text.h"
#include "orvo/exafs/exafs.h"
#include "orvo/import/import.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/files.h"
#include "orvo/shell/history.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::same_field;

namespace {

// The last answer: on entry it still holds the word that left the menu before.
struct MenuState {
  std::string answer;
};

struct Reader {
  const char* key;
  void (*run)(Context&, DataSet&);
  const char* type;
  bool feff;  // the FEFF imports: their labels and four columns
};

const Reader READERS[] = {
    {"ha", hasylb, "hsb", false}, {"fe", feffin, "fef", true}, {"mu", hasylm, "hsm", false},
    {"a1", hasa1, "ha1", false},  {"ge", generl, "dat", false}, {"my", myform, "myf", false},
    {"mm", mmform, "mum", false}, {"se", sereme, "srm", false}, {"ma", fefchi, "ffc", true},
};

void show_menu(Context& ctx) {
  auto& con = ctx.con;
  con.line();
  con.line("import raw data");
  con.line("choose from the following formats:");
  con.line();
  con.line("(ge)neral,        (ha)sylab, (mu)ltiple hasylab,");
  con.line("(a1) hasylab,     (my) format ");
  con.line("                  (mm) multiple myformat files");
  con.line("(se)lect, rebin and merge multiple myformat files");
  con.line();
  con.line("(fe)ff (chi.dat), (ma)ke chi from feff####.dat");
  con.line("(gr)aphics");
  con.line();
  con.line("set (pa)th,                                (end)");
  con.line();
  con.prompt("orvo/input> ");
}

void dispatch(Context& ctx, DataSet& ds, const std::string& answer) {
  if (same_field(answer, "pa")) {
    gtpath(ctx);
    stpath(ctx);
  } else {
    for (const Reader& r : READERS) {
      if (!same_field(answer, r.key)) continue;
      r.run(ctx, ds);
      if (r.feff) {
        ds.ncol = 4;
        ds.set_labels("k*A", "chi(feff)", "magnitude", "phase");
        ds.set_label(5, "");
      }
      ds.set_type(r.type);
      break;
    }
  }
  if (!answer.empty() && answer[0] == '!') shell(ctx, answer);
  if (same_field(answer, "gr")) {
    kgraph(ctx, ds);
    fpause(ctx, "graphics!");
  }
}

}  // namespace

void dinput(Context& ctx, DataSet& ds) {
  auto& state = ctx.state<MenuState>();
  ds.set_type("raw");
  for (;;) {
    // Line 20 stays blank: it clears the import records of lines 3 and 4 before each action.
    ds.history(slot::import_record) = ds.history(slot::blank);
    ds.history(slot::deglitch) = ds.history(slot::blank);
    dispatch(ctx, ds, state.answer);
    show_menu(ctx);
    state.answer = ctx.con.read(80);
    if (dia(ctx, state.answer)) {
      ctx.con.line();
      return;
    }
  }
}

}  // namespace orvo

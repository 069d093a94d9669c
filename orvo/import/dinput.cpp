// The import sub-menu "orvo/input> ".
#include "common/text.h"
#include "kernels/history.h"
#include "orvo/exafs/exafs.h"
#include "orvo/import/import.h"
#include "orvo/shell/command_files.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/datafile.h"
#include "orvo/shell/files.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::same_field;

namespace {

struct Reader {
  const char* key;
  Outcome (*run)(Context&, ImportState&, DataSet&);
  const char* type;
  bool feff;  // the FEFF imports: their labels and four columns
};

const Reader READERS[] = {
    {"ha", [](Context& c, ImportState& s, DataSet& d) { return hasylb(c, s.hasylab, d); }, "hsb", false},
    {"fe", [](Context& c, ImportState&, DataSet& d) { return feffin(c, d); }, "fef", true},
    {"mu", [](Context& c, ImportState& s, DataSet& d) { return hasylm(c, s.hasylab_average, d); }, "hsm", false},
    {"a1", [](Context& c, ImportState& s, DataSet& d) { return hasa1(c, s.a1, d); }, "ha1", false},
    {"ge", [](Context& c, ImportState& s, DataSet& d) { return generl(c, s.general, d); }, "dat", false},
    {"my", [](Context& c, ImportState& s, DataSet& d) { return myform(c, s.personal, d); }, "myf", false},
    {"mm", [](Context& c, ImportState& s, DataSet& d) { return mmform(c, s.mm, d); }, "mum", false},
    {"se", [](Context& c, ImportState& s, DataSet& d) { return sereme(c, s.merge, d); }, "srm", false},
    {"ma", [](Context& c, ImportState&, DataSet& d) { return fefchi(c, d); }, "ffc", true},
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

// Whether an import of one visit to the sub-menu was taken.
struct Visit {
  bool taken = false;
};

void dispatch(Context& ctx, ImportState& st, DataSet& ds, const std::string& answer, Visit& visit,
              ImportState& before) {
  if (same_field(answer, "pa")) {
    gtpath(ctx);
    // Left or not, the path counts for nothing in the outcome of "in".
    (void)stpath(ctx);
  } else {
    for (const Reader& r : READERS) {
      if (!same_field(answer, r.key)) continue;
      // Imported into a copy: an import refused or left by the user leaves the set as it
      // was, with its name, type, labels and records, and the readers' settings too. Line
      // 20 stays blank: it clears the copy's import records of lines 3 and 4.
      DataSet in = ds;
      in.history(slot::import_record) = in.history(slot::blank);
      in.history(slot::deglitch) = in.history(slot::blank);
      before = st;
      // Its saves take their names once it is taken; those of one not taken are not written.
      CommandFiles files(ctx, r.key);
      const Outcome outcome = r.run(ctx, st, in);
      if (outcome != Outcome::taken || !files.commit()) {
        st = before;
        files.give_back(outcome == Outcome::taken ? Outcome::failed : outcome);
        break;
      }
      visit.taken = true;
      const std::string stem = ds.stem;
      ds = std::move(in);
      // A set that holds no data keeps the name it had unless a file of the new name
      // exists: the prompt names no file that was not read. A set that holds data keeps
      // its name, also one it was saved under, which names no file without its type.
      if (ds.stem != stem && !holds_data(ds) && !file_exists(file_name(ds.stem))) ds.set_stem(stem);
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

Outcome dinput(Context& ctx, ImportState& st, DataSet& ds) {
  ds.set_type("raw");
  Visit visit;
  ImportState before;
  for (;;) {
    dispatch(ctx, st, ds, st.menu_answer, visit, before);
    show_menu(ctx);
    st.menu_answer = ctx.con.read(80);
    if (dia(ctx, st.menu_answer)) {
      ctx.con.line();
      // The sub-menu's end is the end of "in": left, unless an import was taken (the
      // refusals of the others are behind it), so that a visit without one leaves the set
      // as it was before "in".
      return visit.taken ? Outcome::taken : Outcome::left;
    }
  }
}

}  // namespace orvo

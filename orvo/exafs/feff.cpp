/*
 * Shared steps of the two FEFF imports. An import opens its file, confirms the title, reads rows
 * through next_row until the end or a refusal, and finishes in show_and_save. Row faults are
 * worded by refused_row, whose line numbers rely on the offset set in rest_of_file.
 */
#include "orvo/exafs/feff.h"

#include <algorithm>
#include <cmath>

#include "common/textfile.h"

#include "kernels/exafs_numerics.h"
#include "kernels/history.h"
#include "orvo/exafs/dialog.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/datafile.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/plot.h"

namespace orvo {

FeffOpen open_feff_file(Context& ctx, DataSet& ds, TextFile& f) {
  ds.clear_columns();
  std::string name = ds.stem;
  if (fildia(ctx, name, 'r') != 0) return FeffOpen::left;
  // Stored before the file is opened, so a caller's error line built from ds.stem names the file
  // that was tried.
  ds.set_stem(name);
  std::string status = "old";
  return filopn(ctx, f, name, status) == 0 ? FeffOpen::open : FeffOpen::failed;
}

bool confirm_title(Context& ctx, std::string& title) {
  std::string a;
  for (;;) {
    ctx.con.line(title);
    ctx.con.line();
    ctx.con.line("do you want to change this title [n] ?");
    if (!read_answer(ctx, a)) return false;
    if (!is_answer(a, "y")) return true;
    ctx.con.line("title: ");
    title = ctx.con.read(TITLE_LEN);
  }
}

Outcome show_and_save(Context& ctx, DataSet& ds, const std::string& record, const char* type) {
  ds.set_labels("k*A\x81", "chi(feff)", "magnitude", "phase");
  ds.set_label(5, "0");
  kgraph(ctx, ds);
  fpause(ctx, "graphics!");
  // Set before the question, so the record stays with the set even when saving is declined; type
  // and column count change only for a save.
  ds.set_history(slot::import_record, record);
  ctx.con.line("save data [y] ?");
  std::string a;
  if (!read_answer(ctx, a)) return Outcome::left;
  if (is_answer(a, "n")) return Outcome::taken;
  ds.set_type(type);
  ds.ncol = 4;
  return wridat(ctx, ds) == Outcome::left ? Outcome::left : Outcome::taken;
}

common::FreeRecords rest_of_file(TextFile& f) {
  const int first = f.line_number() + 1;
  return common::FreeRecords(f.read_rest(), first);
}

RowRead next_row(common::FreeRecords& in, const std::vector<common::FreeItem>& items) {
  switch (in.read(items)) {
    case common::RecordStatus::ok:
      return RowRead::row;
    case common::RecordStatus::end:
      return RowRead::end;
    default:
      return RowRead::refused;
  }
}

bool begins_with_number(std::string_view line) {
  const std::size_t at = line.find_first_not_of(" \t");
  // The common:: prefix matters: without it the function would call itself.
  return at != std::string_view::npos && common::begins_with_number(line.substr(at));
}

std::string refused_row(const DataSet& ds, const common::FreeRecords& in, const std::string& why) {
  return file_name(ds.stem) + ", line " + std::to_string(in.line()) + ": " + (why.empty() ? in.fault() : why);
}

void end_data_before(Context& ctx, const DataSet& ds, const std::string& why) {
  ctx.con.line("WARNING: " + why + ", the data end before it");
  read_taken(ctx, ds.stem, false);
}

void warn_open_end(Context& ctx, const DataSet& ds, const TextFile& f) {
  // FEFF's own files: read, their last row doubted.
  if (f.ends_open()) {
    ctx.con.line(common::open_end_warning(file_name(ds.stem)));
    read_taken(ctx, ds.stem, false);
  }
}

// On an error y0 keeps its old value, which in path_chi is the previous grid point's.
void terp(common::Console& con, const double* xt, const double* yt, int n, double x0, double& y0) {
  if (!lint_table(xt, yt, n, x0, y0)) con.line("TERP: error");
}

// Callers go upwards and pass the neighbour already moved, so the phase stays continuous: 6.5 next
// to 0.2 becomes about 0.217.
void pijump(common::Console& con, double& ph, double old) {
  if (!nearest_turn(ph, old)) con.line("PIJUMP error");
}

}  // namespace orvo

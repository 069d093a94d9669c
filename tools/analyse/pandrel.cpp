// pandrel: the atoms of a configuration within a sphere around one chosen atom, sorted
// by distance and centred on it, as the atom list for FEFF.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iostream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/input_items.h"
#include "common/outfile.h"
#include "common/program.h"
#include "common/text.h"
#include "common/textfile.h"
#include "rmc/calc/reflections.h"
#include "rmc/input/coofile.h"

namespace tools::pandrel {

// Its outputs, named once for their writers and for the frame (common::ProgramFrame::outputs).
constexpr const char* kOutput = "feff.rmc";

using Slot = rmc::IndexedAtom;

struct Answers {
  std::string file;
  float srad = 0.0f, xc = 0.0f, yc = 0.0f, zc = 0.0f, search = 0.0f;
  int ic = 0;
};

struct Centre {
  bool found = false;
  int nc = 0, tc = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

[[noreturn]] void stop(const std::string& why) { throw common::RunStop{"pandrel: " + why}; }

// An answer that is not the numbers asked for, or one whose values lie outside their
// items' ranges (NaN and infinities among them), is asked for again, saying why; the end
// of input ends the run. entries: the item of each value, in order.
template <class... T>
void ask(common::Console& con, const std::string& question, std::initializer_list<const common::InputItem*> entries,
         T&... v) {
  for (;;) {
    con.line(question);
    const std::vector<common::FreeItem> items{&v...};
    if (con.read_free(items) != common::FreeStatus::ok) {
      con.line(common::refusal(con.last_answer(), items));
      continue;
    }
    common::TokenFault f;
    std::size_t k = 0;
    for (const common::InputItem* item : entries) {
      if ((f = common::check_answer(*item, con.last_answer(), items, k++))) break;
    }
    if (!f) return;
    con.line(f.text());
  }
}

Answers dialogue(common::Console& con) {
  namespace items = common::items;
  Answers a;
  con.line("select and convert rmc coordinates to feff input ");
  con.line();
  con.line("input filname: ");
  a.file = common::rtrim(con.read(128));
  con.line();
  ask(con, "sphere radius: ", {&items::pan_radius}, a.srad);
  con.line();
  ask(con, "central atom coordinate (x,y,z),itype:",
      {&items::pan_centre, &items::pan_centre, &items::pan_centre, &items::pan_type}, a.xc, a.yc, a.zc, a.ic);
  ask(con, "central atom search box:", {&items::pan_box}, a.search);
  con.line();
  return a;
}

// Slots 1..natom by row index, natom the highest index read; the first atom of the wanted
// type inside the search box, in file order, becomes the centre and gets type 0.
rmc::IndexedRows read_config(common::Console& con, const Answers& ans, Centre& c) {
  std::string text;
  if (const int rc = common::read_text_file(ans.file, text); rc != 0)
    throw common::RunStop{common::open_error_message("pandrel", ans.file, rc)};
  const float xsu = ans.xc + ans.search, xsl = ans.xc - ans.search;
  const float ysu = ans.yc + ans.search, ysl = ans.yc - ans.search;
  const float zsu = ans.zc + ans.search, zsl = ans.zc - ans.search;
  rmc::IndexedRows rows =
      rmc::read_indexed_rows(std::move(text), rmc::kMaxConfigAtoms, [&](int index, rmc::IndexedAtom& s) {
        if (!c.found && s.type == ans.ic && xsl <= s.x && s.x <= xsu && ysl <= s.y && s.y <= ysu && zsl <= s.z &&
            s.z <= zsu) {
          c = Centre{true, index, s.type, s.x, s.y, s.z};
          s.type = 0;
        }
      });
  for (int row : rows.skipped) con.line(rmc::skipped_row_warning(ans.file, row));
  if (!rows.error.empty()) stop("input error in " + ans.file + ": " + rows.error);
  return rows;
}

int run(common::Console& con) {
  Answers ans = dialogue(con);
  Centre c;
  const rmc::IndexedRows rows = read_config(con, ans, c);
  const int natom = rows.natom();
  con.free_line(common::FreeLine() << "read number of atoms: " << natom);
  con.line();
  if (!c.found && natom == 0) stop("no central atom found: " + ans.file + " holds no atom");
  if (!c.found) {
    auto num = [](float v) { return common::trim(common::g13(v)); };
    stop("no central atom found in " + ans.file + ": no atom of type " + std::to_string(ans.ic) + " within " +
         num(ans.search) + " A of " + num(ans.xc) + " " + num(ans.yc) + " " + num(ans.zc) + " along each axis");
  }
  con.line("central atom: ");
  con.free_line(common::FreeLine() << c.nc << c.x << c.y << c.z << c.tc);

  std::vector<Slot> sphere;
  std::vector<float> dist;
  for (int i = 1; i <= natom; ++i) {
    const Slot& s = rows.slots[static_cast<std::size_t>(i)];
    // A slot no row names holds no atom (it would read as an absorber at the origin).
    if (!s.filled) continue;
    const float dx = s.x - c.x, dy = s.y - c.y, dz = s.z - c.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d <= ans.srad) {
      sphere.push_back(s);
      dist.push_back(d);
    }
  }
  const int nsphere = static_cast<int>(sphere.size());
  std::vector<int> list(sphere.size());
  rmc::index_sort(nsphere, nsphere, dist, list);
  con.free_line(common::FreeLine() << "lattice points: " << nsphere);
  con.free_line(common::FreeLine() << "in sphere of radius: " << ans.srad);
  con.line();
  con.line("sorted by distance from central atom");
  con.line("output coordinates in feff format to \"feff.rmc\"");
  con.line("and transform to have center at origin");
  con.line();

  common::OutputFile out(kOutput, "pandrel");
  out.open_or_stop();
  for (int k = 0; k < nsphere; ++k) {
    const std::size_t l = static_cast<std::size_t>(list[static_cast<std::size_t>(k)] - 1);
    const Slot& s = sphere[l];
    out.line(" " + common::g13(s.x - c.x) + " " + common::g13(s.y - c.y) + " " + common::g13(s.z - c.z) + " " +
             common::fmt_i(s.type, 2) + " " + common::g13(dist[l]));
  }
  out.commit_or_stop();
  return 0;
}

}  // namespace tools::pandrel

namespace {

const char* const HELP =
    "pandrel: a FEFF atom list around a chosen atom of a configuration; driven by its\n"
    "prompts (no arguments). It reads the configuration file it asks for and writes\n"
    "feff.rmc: the atoms within the sphere, centred on the atom found, sorted by distance.\n"
    "See README.md, section \"The tools\".\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = common::option_exit(argc, argv, HELP, std::cout, std::cerr)) return *status;
  common::Console con(std::cin, std::cout);
  return common::run_program(con, common::tool_frame("pandrel", common::output_patterns({tools::pandrel::kOutput})),
                             [&] { return tools::pandrel::run(con); });
}

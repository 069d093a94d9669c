// cylinder: cuts a z-axis cylinder out of a configuration, terminates the atoms of one
// type in its surface shell, and shakes the cylinder's atoms by a width per type.
#include <algorithm>
#include <cmath>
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
#include "rmc/input/coofile.h"
#include "rmc/input/random.h"

namespace tools::cylinder {

// Its outputs, named once for their writers and for the frame (common::ProgramFrame::outputs).
constexpr const char* kCylinder = "cylinder.coo";
constexpr const char* kMatrix = "matrix.coo";

constexpr int kMaxTypes = 16;
constexpr int kWarmup = 100000;
constexpr float kA = 0.57735026f;
// Far beyond what any distance that can move an atom needs (about half the draws pass).
constexpr long kMaxAttempts = 1000000;

using Atom = rmc::IndexedAtom;

struct Answers {
  std::string file;
  float r = 0.0f, h = 0.0f, d = 0.0f, dist = 0.0f;
  int t = 0, b = 0, ntyp = 0;
  float u[kMaxTypes + 1] = {};  // u[1..16]
};

[[noreturn]] void stop(const std::string& why) { throw common::RunStop{"cylinder: " + why}; }

// An answer that is not a number, or a value outside its item's range, is asked for
// again, saying why; the end of input ends the run.
template <class T>
T ask(common::Console& con, const std::string& question, const common::InputItem& item) {
  for (;;) {
    con.line(question);
    T v{};
    if (con.read_items(v) != common::FreeStatus::ok) {
      con.line(common::refusal(con.last_answer(), {&v}));
      continue;
    }
    const common::TokenFault f = common::check_answer(item, con.last_answer(), {&v});
    if (!f) return v;
    con.line(f.text());
  }
}

Answers dialogue(common::Console& con) {
  namespace items = common::items;
  Answers a;
  con.line("generation of coordinates inside a cylinder");
  con.line("add terminating atoms to selected atom types");
  con.line();
  con.line("input filname: ");
  a.file = common::rtrim(con.read(128));
  con.line();
  a.r = ask<float>(con, "cylinder radius (in a and b direction: ", items::cyl_radius);
  con.line();
  a.h = ask<float>(con, "cylinder height (in c direction): ", items::cyl_height);
  con.line();
  a.d = ask<float>(con, "thickness of termination shell: ", items::cyl_shell);
  a.t = ask<int>(con, "terminate atom type: ", items::cyl_types);
  a.b = ask<int>(con, "by atom type: ", items::cyl_types);
  a.dist = ask<float>(con, "at a distance of: ", items::cyl_distance);
  a.ntyp = ask<int>(con, "number of types of atoms: ", items::cyl_ntyp);
  for (;;) {
    con.line("root mean square displacement of atom types: ");
    if (a.ntyp == 0) {
      con.read();
      break;
    }
    std::vector<common::FreeItem> widths;
    for (int i = 1; i <= a.ntyp; ++i) widths.emplace_back(&a.u[i]);
    if (con.read_free(widths) != common::FreeStatus::ok) {
      con.line(common::refusal(con.last_answer(), widths));
      continue;
    }
    const common::TokenFault f = common::check_answers(items::cyl_width, con.last_answer(), widths, "type");
    if (!f) break;
    con.line(f.text());
  }
  con.line();
  return a;
}

// Slots 1..natom by row index; a slot that no row names holds no atom.
rmc::IndexedRows read_config(common::Console& con, const std::string& name) {
  // A mistyped name, an empty file or a directory would replace both files by empty ones.
  std::string text;
  if (const int rc = common::read_text_file(name, text); rc != 0)
    throw common::RunStop{common::open_error_message("cylinder", name, rc)};
  rmc::IndexedRows rows = rmc::read_indexed_rows(std::move(text), rmc::kMaxConfigAtoms);
  for (int row : rows.skipped) con.line(rmc::skipped_row_warning(name, row));
  if (!rows.error.empty()) stop("input error in " + name + ": " + rows.error);
  if (rows.natom() < 1) stop("no atoms in " + name);
  return rows;
}

float length(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// A distance that cannot move the atom outward even straight along its radius would
// make the drawing below endless.
bool can_move_outward(const Atom& a, float dist) {
  if (!(dist != 0.0f)) return false;
  const float r = length(a.x, a.y, a.z);
  if (r == 0.0f) return true;
  const float s = std::fabs(dist) / r;
  return length(a.x + a.x * s, a.y + a.y * s, a.z + a.z * s) > r;
}

Atom terminating_atom(rmc::RandomStream& rs, int& seed, const Atom& a, const Answers& ans, int index) {
  if (!can_move_outward(a, ans.dist))
    stop("the terminating distance cannot move atom " + std::to_string(index) + " away from the origin");
  const float ra = length(a.x, a.y, a.z);
  for (long attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const float wx = (2.0f * rmc::random_uniform(rs, seed) - 1.0f) * kA;
    const float wy = (2.0f * rmc::random_uniform(rs, seed) - 1.0f) * kA;
    const float wz = (2.0f * rmc::random_uniform(rs, seed) - 1.0f) * kA;
    const float n = length(wx, wy, wz);
    Atom p{true, ans.b, (wx * ans.dist) / n + a.x, (wy * ans.dist) / n + a.y, (wz * ans.dist) / n + a.z};
    if (length(p.x, p.y, p.z) > ra) return p;
  }
  stop("no outward direction found for the terminating atom of atom " + std::to_string(index));
}

float width(const Answers& a, int type) { return type >= 1 && type <= kMaxTypes ? a.u[type] : 0.0f; }

std::string coo_row(std::size_t j, const Atom& a) {
  return rmc::coo_row(static_cast<int>(j), a.type, a.x, a.y, a.z, 0.0f, 1.0f);
}

int run(common::Console& con) {
  rmc::RandomStream rs;
  int seed = -1;
  for (int i = 0; i < kWarmup; ++i) rmc::random_uniform(rs, seed);

  Answers ans = dialogue(con);
  const float hh = std::fabs(ans.h * 0.5f);
  const rmc::IndexedRows rows = read_config(con, ans.file);
  const int natom = rows.natom();
  con.free_line(common::FreeLine() << "read number of atoms: " << natom);

  std::vector<Atom> cyl, matrix;
  int ncyl[4] = {}, nmat[4] = {}, nterm = 0;
  for (int i = 1; i <= natom; ++i) {
    const Atom& a = rows.slots[static_cast<std::size_t>(i)];
    // A type-0 atom at the origin would be no atom of the run.
    if (!a.filled) continue;
    const float rho = std::sqrt(a.x * a.x + a.y * a.y);
    const float az = std::fabs(a.z);
    const bool counted = a.type >= 1 && a.type <= 3;
    if (az > hh || rho > ans.r) {
      matrix.push_back(a);
      if (counted) ++nmat[a.type];
    } else if (az > hh - ans.d || rho > ans.r - ans.d) {
      if (a.type != ans.t) continue;
      cyl.push_back(a);
      if (a.type == 3)
        ++ncyl[3];
      else
        con.line("error in atom assignment in shell");
      cyl.push_back(terminating_atom(rs, seed, a, ans, i));
      ++nterm;
    } else {
      cyl.push_back(a);
      if (counted) ++ncyl[a.type];
    }
  }

  using common::FreeLine;
  con.free_line(FreeLine() << "generated lattice points in cylinder: " << static_cast<int>(cyl.size()));
  con.free_line(FreeLine() << "cylinder radius: " << ans.r);
  con.free_line(FreeLine() << "cylinder height: " << ans.h);
  con.free_line(FreeLine() << "shell thickness: " << ans.d);
  for (int t = 1; t <= 3; ++t)
    con.free_line(FreeLine() << "number of atoms of type " + std::to_string(t) + ":   " << ncyl[t]);
  con.free_line(FreeLine() << "number of terminating atoms: " << nterm);
  con.line();
  con.free_line(FreeLine() << "generated lattice points in matrix: " << static_cast<int>(matrix.size()));
  for (int t = 1; t <= 3; ++t)
    con.free_line(FreeLine() << "number of atoms of type " + std::to_string(t) + ": " << nmat[t]);
  con.line("output atom coordinates to cylinder.coo");

  // Every row is made before either file is opened: a displacement or a terminating atom
  // beyond the 4-byte range stops the run with both files as they were.
  for (std::size_t j = 0; j < cyl.size(); ++j) {
    Atom& a = cyl[j];
    const float u = width(ans, a.type);
    a.x += rmc::random_gaussian(rs, seed) * u;
    a.y += rmc::random_gaussian(rs, seed) * u;
    a.z += rmc::random_gaussian(rs, seed) * u;
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z))
      stop("row " + std::to_string(j + 1) + " of cylinder.coo is too large for 4-byte reals");
  }
  common::OutputFile cfile(kCylinder, "cylinder"), mfile(kMatrix, "cylinder");
  cfile.open_or_stop();
  for (std::size_t j = 0; j < cyl.size(); ++j) cfile.line(coo_row(j + 1, cyl[j]));
  mfile.open_or_stop();
  for (std::size_t j = 0; j < matrix.size(); ++j) mfile.line(coo_row(j + 1, matrix[j]));
  cfile.commit_or_stop();
  mfile.commit_or_stop();
  return 0;
}

}  // namespace tools::cylinder

namespace {

const char* const HELP =
    "cylinder: cuts a cylinder along z with a terminating shell out of a configuration;\n"
    "driven by its prompts (no arguments). It reads the configuration file it asks for\n"
    "and writes cylinder.coo (the cylinder with its terminating atoms) and matrix.coo\n"
    "(the atoms outside).\n"
    "See README.md, section \"The tools\".\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = common::option_exit(argc, argv, HELP, std::cout, std::cerr)) return *status;
  common::Console con(std::cin, std::cout);
  return common::run_program(
      con,
      common::tool_frame("cylinder", common::output_patterns({tools::cylinder::kCylinder, tools::cylinder::kMatrix})),
      [&] { return tools::cylinder::run(con); });
}

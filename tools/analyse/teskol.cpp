// teskol: bonds in a configuration, written as PDB and MacMolecule files for viewers.
#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/input_items.h"
#include "common/outfile.h"
#include "common/program.h"
#include "common/text.h"
#include "common/textfile.h"
#include "rmc/input/constants.h"
#include "rmc/input/coofile.h"
#include "tools/analyse/cell/cell.h"

namespace tools::teskol {

constexpr int kMaxTypes = 4;
constexpr int kMaxBonds = 4;
constexpr int kMaxPartners = 12;
constexpr float kFace = 0.5f;

// Its outputs, named once for their writers and for the frame (common::ProgramFrame::outputs):
// the base name of teskol.par, up to its first blank, with each ending, the whole cut to
// the width.
struct Output {
  const char* ending;
  std::size_t width;
};
constexpr Output kMacMolecule{".mcm", 31}, kPdb{".pdb", 30};

bool is_output(std::string_view name) {
  for (const Output& out : {kMacMolecule, kPdb}) {
    const std::string_view ending = out.ending;
    if (name.size() <= ending.size() || name.size() > out.width || !name.ends_with(ending)) continue;
    const std::string_view base = name.substr(0, name.size() - ending.size());
    if (base.find(' ') == std::string_view::npos && !common::has_control_character(base)) return true;
  }
  return false;
}

struct Bond {
  int t1 = 0, t2 = 0;
  float rmin = 0.0f, rmax = 0.0f;
};

struct Params {
  std::string config, base_name, base, title;
  std::string mcm, pdb;  // the outputs' names
  cell::Box box;
  int ntyp = 0;
  std::vector<Bond> bonds;
  float dcut = 0.0f;
  bool periodic = false;
  char mode = ' ';
  float r = 0.0f, centre[3] = {}, corner1[3] = {}, corner2[3] = {};
  std::vector<std::string> symbols;          // 2 characters per type
  std::vector<std::array<float, 5>> values;  // p1..p5 per type
  bool open_end = false;                     // teskol.par's last line has no line end
};

struct Atoms {
  std::vector<int> index, type;
  std::vector<float> x, y, z, rms;
  std::vector<std::array<float, 3>> frac;
  std::vector<int> selection;              // 0-based rows, row order
  std::vector<std::vector<int>> partners;  // per row, 0-based rows in the order found
  int overflow = 0;
};

[[noreturn]] void stop(const std::string& why) { throw common::RunStop{"teskol: " + why}; }

Params inpar(common::Console& con) {
  // Lines and free-format reads take turns: the file is read once, its line ends as
  // TextFile leaves them.
  common::TextFile file;
  if (const int rc = file.open("teskol.par", "old"); rc != 0)
    throw common::RunStop{common::open_error_message("teskol", "teskol.par", rc)};
  common::FreeReads par(file.read_rest());
  Params p;
  p.open_end = file.ends_open();
  std::string line;
  auto text = [&](const char* what, std::size_t n) {
    if (!par.text_line(line)) stop(std::string("end of file in teskol.par before the ") + what);
    return common::pad(line, n);
  };
  // Each group of values stands on a line of its own: one cut short would take the next
  // line's values for its own.
  auto want = [&](common::FreeStatus st, const std::string& what) {
    if (st == common::FreeStatus::end_of_file) stop("end of file in teskol.par before " + what);
    if (st != common::FreeStatus::ok)
      stop("input error in teskol.par: line " + std::to_string(par.line()) + ": " + par.fault());
    if (par.more_numbers()) con.line(common::more_items_warning("teskol.par", par.line()));
  };
  text("header", 1);
  text("header", 1);
  // Names are kept to 31 characters: a longer one is cut with a warning, and refused when
  // the cut name is that of another file, which would be read in its place.
  (void)text("configuration name", 1);
  const common::KeptName config = common::keep_file_name(common::rtrim(line), 31, "teskol.par", par.line());
  if (!config.warning.empty()) con.line(config.warning);
  if (!config.refusal.empty())
    stop("input error in teskol.par: line " + std::to_string(par.line()) + ": " + config.refusal);
  p.config = common::rtrim(config.name);
  p.base_name = text("output base name", 31);
  const std::string typed_base = common::rtrim(line).substr(0, line.find(' '));
  const int base_line = par.line();
  p.title = text("title", 80);
  // A value of the line read last against its entry: the line and the token as written.
  namespace items = common::items;
  auto check = [&](const std::vector<common::FreeItem>& row, std::size_t k, const common::InputItem& item, double v,
                   const char* name = "", common::GivenBounds given = {}) {
    if (const common::TokenFault f =
            common::check_item(item, v, common::row_token(par.line_text(), row, k), name, given))
      stop("input error in teskol.par: line " + std::to_string(par.line()) + ": " + f.text());
  };
  // A box the values do not describe would show in the PDB's CRYST1 record as it stands.
  want(par.read_row_items(p.box.a, p.box.b, p.box.c), "a b c");
  for (auto [k, edge, name] : {std::tuple{0, p.box.a, "a"}, {1, p.box.b, "b"}, {2, p.box.c, "c"}})
    check({&p.box.a, &p.box.b, &p.box.c}, static_cast<std::size_t>(k), items::tes_edge, edge, name);
  want(par.read_row_items(p.box.alpha, p.box.beta, p.box.gamma), "alpha beta gamma");
  for (auto [k, angle, name] :
       {std::tuple{0, p.box.alpha, "alpha"}, {1, p.box.beta, "beta"}, {2, p.box.gamma, "gamma"}})
    check({&p.box.alpha, &p.box.beta, &p.box.gamma}, static_cast<std::size_t>(k), items::tes_angle, angle, name);
  want(par.read_row_items(p.box.na, p.box.nb, p.box.nc), "na nb nc");
  for (auto [k, count, name] : {std::tuple{0, p.box.na, "na"}, {1, p.box.nb, "nb"}, {2, p.box.nc, "nc"}})
    check({&p.box.na, &p.box.nb, &p.box.nc}, static_cast<std::size_t>(k), items::tes_cells, count, name);
  want(par.read_row_items(p.ntyp), "ntyp");
  // The symbol and display tables hold 4 types and the bond table 4 definitions.
  static_assert(kMaxTypes == 4 && kMaxBonds == 4);
  check({&p.ntyp}, 0, items::tes_types, p.ntyp);
  int nbond = 0;
  want(par.read_row_items(nbond), "nbond");
  check({&nbond}, 0, items::tes_bonds, nbond);
  p.bonds.resize(static_cast<std::size_t>(nbond));
  for (Bond& b : p.bonds) {
    want(par.read_row_items(b.t1, b.t2, b.rmin, b.rmax), "t1 t2 rmin rmax");
    // A bond of no type of the run, or of no distance, draws nothing.
    const std::vector<common::FreeItem> row{&b.t1, &b.t2, &b.rmin, &b.rmax};
    check(row, 0, items::tes_bond_type, b.t1, "", {NAN, static_cast<double>(p.ntyp)});
    check(row, 1, items::tes_bond_type, b.t2, "", {NAN, static_cast<double>(p.ntyp)});
    check(row, 2, items::tes_bond_short, b.rmin);
    check(row, 3, items::tes_bond_long, b.rmax, "", {b.rmin, NAN});
  }
  want(par.read_row_items(p.dcut), "dcut");
  want(par.read_row_items(p.periodic), "the periodic flag (T or F)");
  p.mode = text("selection mode", 1)[0];
  want(par.read_row_items(p.r, p.centre[0], p.centre[1], p.centre[2]), "r xc yc zc");
  want(par.read_row_items(p.corner1[0], p.corner1[1], p.corner1[2]), "corner 1");
  want(par.read_row_items(p.corner2[0], p.corner2[1], p.corner2[2]), "corner 2");
  for (int k = 0; k < p.ntyp; ++k) p.symbols.push_back(text("element symbols", 2));
  p.values.resize(static_cast<std::size_t>(p.ntyp));
  for (std::size_t k = 0; k < p.values.size(); ++k) {
    auto& v = p.values[k];
    want(par.read_row_items(v[0], v[1], v[2], v[3], v[4]), "p1 p2 p3 p4 p5 of type " + std::to_string(k + 1));
  }
  // The base is the name up to its first blank; a name without one is taken whole.
  p.base = p.base_name.substr(0, p.base_name.find(' '));
  if (p.base.empty()) stop("the output base name in teskol.par is empty");
  // A NUL would end a name early (both outputs then go to one file), a tab or a line
  // feed would make a name nobody typed.
  if (common::has_control_character(p.config))
    stop("input error in teskol.par: the configuration name holds a control character");
  if (common::has_control_character(p.base))
    stop("input error in teskol.par: the output base name holds a control character");
  // The outputs' names are kept to 31 and 30 characters: a base too long for them is cut
  // and keeps its extension, and a name written otherwise than typed is said.
  const std::string where = "WARNING: teskol.par, line " + std::to_string(base_line) + ": ";
  for (auto [out, name] : {std::pair{kMacMolecule, &p.mcm}, {kPdb, &p.pdb}}) {
    *name = p.base.substr(0, out.width - 4) + out.ending;
    if (typed_base.size() + 4 > out.width)
      con.line(where + "output file name cut to " + std::to_string(out.width) + " characters: " + typed_base +
               out.ending + " is written as " + *name);
  }
  if (const std::string field = common::rtrim(p.base_name); field.size() > p.base.size())
    con.line(where + "output base name cut at its first blank: " + field + " is written as " + p.mcm + " and " + p.pdb);
  return p;
}

Atoms incoo(const Params& p) {
  Atoms a;
  // A mistyped name, an empty file or a directory would replace both files by their
  // heads alone.
  std::string text;
  if (const int rc = common::read_text_file(p.config, text); rc != 0)
    throw common::RunStop{common::open_error_message("teskol", p.config, rc)};
  rmc::CooRows rows(std::move(text));
  // Each type indexes the symbol and display tables.
  for (rmc::CooRow row; rows.next(row, common::items::coo_teskol_type, {NAN, static_cast<double>(p.ntyp)});) {
    if (const std::string e = rmc::coo_limit_error(a.index.size(), p.config); !e.empty()) stop(e);
    a.index.push_back(row.index);
    a.type.push_back(row.type);
    a.x.push_back(row.x);
    a.y.push_back(row.y);
    a.z.push_back(row.z);
    a.rms.push_back(row.rms);
  }
  if (!rows.error().empty()) stop("input error in " + p.config + ": " + rows.error());
  if (a.index.empty()) stop("no atoms in " + p.config);
  return a;
}

void select(common::Console& con, const Params& p, const cell::SingleCellMatrices& m, Atoms& a) {
  float c[3], lo[3], hi[3];
  cell::tranoc(p.centre[0], p.centre[1], p.centre[2], m.hinv, c[0], c[1], c[2]);
  cell::tranoc(p.corner1[0], p.corner1[1], p.corner1[2], m.hinv, lo[0], lo[1], lo[2]);
  cell::tranoc(p.corner2[0], p.corner2[1], p.corner2[2], m.hinv, hi[0], hi[1], hi[2]);
  for (std::size_t i = 0; i < a.frac.size(); ++i) {
    const float* f = a.frac[i].data();
    bool take = true;
    if (p.mode == 's') {
      take = p.r >= cell::distan(f, c, m.g, p.periodic ? 1 : 0);
    } else if (p.mode == 'b') {
      for (int k = 2; k >= 0; --k) take = take && lo[k] <= f[k] && f[k] <= hi[k];
    }
    if (take) a.selection.push_back(static_cast<int>(i));
  }
  con.free_line(common::FreeLine() << "number of selected atoms: " << static_cast<int>(a.selection.size()));
}

// In 8 bytes: a range below the smallest normal 4-byte real has a reciprocal beyond the
// largest, and one of nearly 2 x 3.4e38 does not fit 4 bytes at all; the scaled values,
// 0 to 1, always do.
void temper(Atoms& a) {
  double big = -1e35, small = 1e35;
  for (int i : a.selection) {
    big = std::max(big, static_cast<double>(a.rms[static_cast<std::size_t>(i)]));
    small = std::min(small, static_cast<double>(a.rms[static_cast<std::size_t>(i)]));
  }
  const double range = big - small;
  const double factor = range != 0.0 ? 1.0 / range : 0.0;
  for (int i : a.selection) {
    float& r = a.rms[static_cast<std::size_t>(i)];
    float t = static_cast<float>((r - small) * factor);
    if (t <= 0.05f) t = 0.05f;
    r = t;
  }
}

// The first definition (in either order of the two types) that fits, 1-based; 0 for none.
int chckbp(const std::vector<Bond>& bonds, int ta, int tb) {
  for (std::size_t k = 0; k < bonds.size(); ++k)
    if ((ta == bonds[k].t1 && tb == bonds[k].t2) || (ta == bonds[k].t2 && tb == bonds[k].t1))
      return static_cast<int>(k) + 1;
  return 0;
}

void anacnn(common::Console& con, const Params& p, const cell::SingleCellMatrices& m, Atoms& a) {
  const int flag = p.periodic ? 1 : 0;
  const std::size_t n = a.selection.size();
  a.partners.assign(a.frac.size(), {});
  a.overflow = 0;
  // Whether each selected atom lies within dcut of the face at -0.5 (0) or +0.5 (1) of
  // each axis: the distances depend on one atom only.
  std::vector<std::array<std::array<bool, 2>, 3>> near(n);
  for (std::size_t s = 0; s < n; ++s) {
    const auto& f = a.frac[static_cast<std::size_t>(a.selection[s])];
    for (int ax = 0; ax < 3; ++ax)
      for (int side = 0; side < 2; ++side) {
        float q[3] = {f[0], f[1], f[2]};
        q[ax] = side == 0 ? -kFace : kFace;
        near[s][static_cast<std::size_t>(ax)][static_cast<std::size_t>(side)] =
            p.dcut >= cell::distan(f.data(), q, m.g, flag);
      }
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const int ra = a.selection[i];
    std::vector<int>& list = a.partners[static_cast<std::size_t>(ra)];
    for (std::size_t j = i + 1; j < n; ++j) {
      const int rb = a.selection[j];
      const int k = chckbp(p.bonds, a.type[static_cast<std::size_t>(ra)], a.type[static_cast<std::size_t>(rb)]);
      if (k == 0) continue;
      bool straddles = false;
      for (int ax = 0; ax < 3 && !straddles; ++ax)
        for (int side = 0; side < 2 && !straddles; ++side)
          straddles = near[i][static_cast<std::size_t>(ax)][static_cast<std::size_t>(side)] &&
                      near[j][static_cast<std::size_t>(ax)][static_cast<std::size_t>(1 - side)];
      if (straddles) continue;
      const float d = cell::distan(a.frac[static_cast<std::size_t>(ra)].data(),
                                   a.frac[static_cast<std::size_t>(rb)].data(), m.g, flag);
      const Bond& b = p.bonds[static_cast<std::size_t>(k - 1)];
      if (!(b.rmin <= d && d <= b.rmax)) continue;
      if (list.size() == kMaxPartners) {
        ++a.overflow;
        break;
      }
      list.push_back(rb);
    }
  }
  if (a.overflow > 0) con.free_line(common::FreeLine() << "overflow in connectivity matrix " << a.overflow);
}

// Every number a PDB record shows must fit its columns, or the record would hold
// asterisks: the display values (f5.3), the coordinates (f8.3) and the row numbers (i5) of
// the selected atoms, and the index column (i5) that the MacMolecule file shows. Checked
// before either file is written.
void check_fields(const Params& p, const Atoms& a) {
  auto fits = [](const std::string& field) { return field.find('*') == std::string::npos; };
  const cell::Box& b = p.box;
  for (auto [edge, name] : {std::pair{b.a * static_cast<float>(b.na), "a"},
                            {b.b * static_cast<float>(b.nb), "b"},
                            {b.c * static_cast<float>(b.nc), "c"}})
    if (!fits(common::fmt_f(edge, 9, 3)))
      stop(std::string("the box edge along ") + name + " (" + common::trim(common::g13(edge)) +
           ") does not fit its PDB field (9 columns, 3 decimals)");
  const int first_values = 17 + static_cast<int>(p.bonds.size()) + p.ntyp;  // teskol.par line of type 1's values
  for (int k = 0; k < p.ntyp; ++k)
    for (int j : {0, 2, 3, 4}) {
      const float v = p.values[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)];
      if (!fits(common::fmt_f(v, 5, 3)))
        stop("display value p" + std::to_string(j + 1) + " of type " + std::to_string(k + 1) + " (" +
             common::trim(common::g13(v)) + ", teskol.par line " + std::to_string(first_values + k) +
             ") does not fit its PDB field (5 columns, 3 decimals)");
    }
  for (int i : a.selection) {
    const std::size_t r = static_cast<std::size_t>(i);
    const std::string where = "row " + std::to_string(i + 1) + " of " + p.config;
    for (float v : {a.x[r], a.y[r], a.z[r]})
      if (!fits(common::fmt_f(v, 8, 3)))
        stop("coordinate " + common::trim(common::g13(v)) + " in " + where +
             " does not fit its PDB field (8 columns, 3 decimals)");
    if (!fits(common::fmt_i(i + 1, 5))) stop("the number of " + where + " does not fit the PDB's 5 columns");
    if (!fits(common::fmt_i(a.index[r], 5)))
      stop("the index " + std::to_string(a.index[r]) + " in " + where +
           " does not fit the MacMolecule file's 5 columns");
  }
}

char letter(const Params& p, int type) { return p.symbols[static_cast<std::size_t>(type - 1)][0]; }

void outmcm(const Params& p, const Atoms& a) {
  common::OutputFile f(p.mcm, "teskol");
  f.open_or_stop();
  using common::g13;
  f.line(";" + p.title);
  f.line(";");
  f.line("2(" + g13(0.5f) + "," + g13(0.5f) + "," + g13(0.5f) + ")");
  f.line("BS");
  for (int k = 1; k <= p.ntyp; ++k) {
    const auto& v = p.values[static_cast<std::size_t>(k - 1)];
    f.line(std::string(1, letter(p, k)) + " = " + g13(v[0]) + "," + g13(v[1]) + "(" + g13(v[2]) + "," + g13(v[3]) +
           "," + g13(v[4]) + ")");
  }
  for (int i : a.selection) {
    const std::size_t r = static_cast<std::size_t>(i);
    f.line(std::string(1, letter(p, a.type[r])) + common::fmt_i(a.index[r], 5) + " : " + g13(a.x[r]) + " " +
           g13(a.y[r]) + " " + g13(a.z[r]) + " ");
  }
  for (int i : a.selection) {
    const std::size_t r = static_cast<std::size_t>(i);
    for (int q : a.partners[r]) {
      const std::size_t s = static_cast<std::size_t>(q);
      f.line(std::string(1, letter(p, a.type[r])) + common::fmt_i(a.index[r], 5) + "," + letter(p, a.type[s]) +
             common::fmt_i(a.index[s], 5));
    }
  }
  f.commit_or_stop();
}

// Residue number (columns 23-26) and insertion code (27) of the atom of a row. Every atom
// is a residue of its own: atoms of one element share a name, and a reader that keys
// atoms by residue and name would merge them otherwise. Past 9999 the numbers start
// again with insertion codes A, B, ...
std::string residue(int row) {
  const int wrap = (row - 1) / 9999;
  return common::fmt_i((row - 1) % 9999 + 1, 4) + (wrap == 0 ? ' ' : static_cast<char>('A' + wrap - 1));
}

void oupdb(const Params& p, const Atoms& a) {
  common::OutputFile f(p.pdb, "teskol");
  f.open_or_stop();
  using common::fmt_f;
  f.line("HEADER " + p.title.substr(0, 60) + std::string(13, ' '));
  // The whole box as the cell: without it a reader takes a cell of 1 A for the periodic box.
  const cell::Box& b = p.box;
  f.line("CRYST1" + fmt_f(b.a * static_cast<float>(b.na), 9, 3) + fmt_f(b.b * static_cast<float>(b.nb), 9, 3) +
         fmt_f(b.c * static_cast<float>(b.nc), 9, 3) + fmt_f(b.alpha, 7, 2) + fmt_f(b.beta, 7, 2) +
         fmt_f(b.gamma, 7, 2) + " " + common::pad("P 1", 11) + common::fmt_i(1, 4));
  for (int k = 1; k <= p.ntyp; ++k) {
    const auto& v = p.values[static_cast<std::size_t>(k - 1)];
    f.line("COLO #######" + p.symbols[static_cast<std::size_t>(k - 1)] + "################ " + fmt_f(v[2], 5, 3) +
           "  " + fmt_f(v[3], 5, 3) + "   " + fmt_f(v[4], 5, 3) + "     " + fmt_f(v[0], 5, 3));
  }
  for (int i : a.selection) {
    const std::size_t r = static_cast<std::size_t>(i);
    const std::string& symbol = p.symbols[static_cast<std::size_t>(a.type[r] - 1)];
    f.line("ATOM  " + common::fmt_i(i + 1, 5) + " " + symbol + "   UNK  " + residue(i + 1) + "   " +
           fmt_f(a.x[r], 8, 3) + fmt_f(a.y[r], 8, 3) + fmt_f(a.z[r], 8, 3) + fmt_f(1.0f, 6, 2) + fmt_f(a.rms[r], 6, 2) +
           std::string(10, ' ') + common::rjust(common::trim(symbol), 2));
  }
  // A record holds the atom and 11 partners; a twelfth goes into a second record for the
  // same atom rather than onto a bare continuation line. The serial stands in columns
  // 7-11 and the partners in the 5-column fields after it, where PDB readers look.
  for (int i : a.selection) {
    const auto& list = a.partners[static_cast<std::size_t>(i)];
    for (std::size_t first = 0; first < list.size(); first += kMaxPartners - 1) {
      std::string rec = "CONECT" + common::fmt_i(i + 1, 5);
      for (std::size_t k = first; k < std::min(list.size(), first + kMaxPartners - 1); ++k)
        rec += common::fmt_i(list[k] + 1, 5);
      f.line(rec);
    }
  }
  f.commit_or_stop();
}

int run(common::Console& con) {
  rmc::Const constants;
  rmc::set_const(constants);
  const std::string version = common::pad("teskol 11/26/14zv", 80);
  con.line("program to analyse atomic coordinates for");
  con.line("connectivities and write PDB and MacMolecule files");
  con.line(std::string("by the orvo developers, ") + __DATE__);
  con.line("version: " + version);

  const Params p = inpar(con);
  if (p.open_end) con.line(common::open_end_warning("teskol.par"));
  con.line("input parameters");
  cell::SingleCellMatrices m;
  cell::makehm(p.box, m.volume, m.h);
  cell::makehi(p.box, m.volume, m.hinv);
  cell::makegm(m.h, m.g);
  // A box without volume would fill both files with infinities or NaN.
  if (!cell::has_volume(p.box, m.volume))
    stop("the cell has no volume (below 1e-4 of a*b*c); check edges, cell counts and angles");
  con.line("created transformation matrices");

  Atoms a = incoo(p);
  con.free_line(common::FreeLine() << "input coordinates: " << static_cast<int>(a.index.size()));
  a.frac.resize(a.index.size());
  for (std::size_t i = 0; i < a.frac.size(); ++i)
    cell::tranoc(a.x[i], a.y[i], a.z[i], m.hinv, a.frac[i][0], a.frac[i][1], a.frac[i][2]);
  con.line("transformed coordinates");
  select(con, p, m, a);
  con.line("calculate \"temperature\" from rmsd values");
  temper(a);
  anacnn(con, p, m, a);
  con.line("analysed connectivities");
  check_fields(p, a);
  outmcm(p, a);
  con.line("output coordinates in MacMolecule format");
  oupdb(p, a);
  con.line("output coordinates in PDB format");
  return 0;
}

}  // namespace tools::teskol

namespace {

const char* const HELP =
    "teskol: finds the bonds of a configuration and writes it for molecule viewers; no\n"
    "arguments and no questions. It reads teskol.par and the configuration named there,\n"
    "and writes <base>.pdb and <base>.mcm, with the base name given in teskol.par.\n"
    "See README.md, section \"The tools\".\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = common::option_exit(argc, argv, HELP, std::cout, std::cerr)) return *status;
  common::Console con(std::cin, std::cout);
  return common::run_program(con, common::tool_frame("teskol", tools::teskol::is_output),
                             [&] { return tools::teskol::run(con); });
}

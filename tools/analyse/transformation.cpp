// transformation: a configuration between Cartesian and fractional coordinates, and
// between the suite's row layout (x) and the 26-line-header triple layout (a).
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/constants.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/input_items.h"
#include "common/outfile.h"
#include "common/program.h"
#include "common/text.h"
#include "common/textfile.h"
#include "rmc/input/coofile.h"
#include "tools/analyse/cell/cell.h"

namespace tools::transformation {

// Its outputs, named once for their writers and for the frame (common::ProgramFrame::outputs).
constexpr const char* kOrthogonal = "transfo.ort";
constexpr const char* kConfiguration = "transfo.coo";

constexpr int kHeaderLines = 26;  // layout a
using common::kPi;

struct Params {
  std::string config;
  char input_mode = ' ', trans_mode = ' ', output_mode = ' ';
  std::string mode_words[3];  // lines 2, 3 and 4 up to their first blank, as written
  int nt1 = 0, nt2 = 0;
  cell::Box box;                // angles in degrees as read
  bool open_end = false;        // transfo.par's last line has no line end
  std::vector<int> more_items;  // lines of transfo.par that go on with numbers
};

struct Atom {
  int type = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float u = 0.0f, v = 0.0f, w = 0.0f;
};

[[noreturn]] void stop(const std::string& why) { throw common::RunStop{"transformation: " + why}; }

// Volume and cell matrix of the box, the angles in radians.
void makehm(const cell::Box& box_rad, float& volume, cell::Matrix& h) { cell::makehm_rad(box_rad, volume, h); }
// Inverse cell matrix, the angles in radians, with the volume makehm returned.
void makehi(const cell::Box& box_rad, float volume, cell::Matrix& hinv) { cell::makehi_rad(box_rad, volume, hinv); }

Params read_params() {
  common::TextFile file;
  if (const int rc = file.open("transfo.par", "old"); rc != 0)
    throw common::RunStop{common::open_error_message("transformation", "transfo.par", rc)};
  Params p;
  std::string line;
  auto want_line = [&](const char* what) {
    if (!file.read_line(line)) stop(std::string("end of file in transfo.par before the ") + what);
  };
  want_line("configuration name");
  p.config = common::rtrim(line);
  // A NUL would end the name early and read another file.
  if (common::has_control_character(p.config))
    stop("input error in transfo.par: the configuration name holds a control character");
  char* modes[] = {&p.input_mode, &p.trans_mode, &p.output_mode};
  for (int k = 0; k < 3; ++k) {
    want_line("mode letters");
    *modes[k] = line.empty() ? ' ' : line[0];
    p.mode_words[k] = common::cut_at_blank(line);
  }
  // Each line holds its values: one cut short would take the next line's for its own.
  common::FreeReads par(file.read_rest(), 5);
  auto want = [&](common::FreeStatus st, const char* what) {
    if (st == common::FreeStatus::end_of_file) stop(std::string("end of file in transfo.par before ") + what);
    if (st == common::FreeStatus::error)
      stop("input error in transfo.par: line " + std::to_string(par.line()) + ": " + par.fault());
    if (par.more_numbers()) p.more_items.push_back(par.line());
  };
  // A box the values do not describe would convert the coordinates in a mirrored or
  // folded cell. Item k of the line read last against its entry.
  auto in_range = [&](const std::vector<common::FreeItem>& row, std::size_t k, const common::InputItem& item, double v,
                      const char* name) {
    if (const common::TokenFault f = common::check_item(item, v, common::row_token(par.line_text(), row, k), name))
      stop("input error in transfo.par: line " + std::to_string(par.line()) + ": " + f.text());
  };
  namespace items = common::items;
  auto edge = [&](float& v, const char* name) {
    want(par.read_row_items(v), name);
    in_range({&v}, 0, items::tra_edge, v, name);
  };
  auto count = [&](int& v, const char* name) {
    want(par.read_row_items(v), name);
    in_range({&v}, 0, items::tra_cells, v, name);
  };
  auto angle = [&](float& v, const char* name) {
    want(par.read_row_items(v), name);
    in_range({&v}, 0, items::tra_angle, v, name);
  };
  want(par.read_row_items(p.nt1, p.nt2), "nt1 nt2");
  // The counts of a layout-a configuration give its atoms their types.
  if (p.input_mode == 'a') {
    in_range({&p.nt1, &p.nt2}, 0, items::tra_counts, p.nt1, "nt1");
    in_range({&p.nt1, &p.nt2}, 1, items::tra_counts, p.nt2, "nt2");
  }
  edge(p.box.a, "a");
  edge(p.box.b, "b");
  edge(p.box.c, "c");
  count(p.box.na, "hn");
  count(p.box.nb, "kn");
  count(p.box.nc, "ln");
  angle(p.box.alpha, "alpha");
  angle(p.box.beta, "beta");
  angle(p.box.gamma, "gamma");
  p.open_end = file.ends_open();
  return p;
}

void echo_params(common::Console& con, const Params& p) {
  using common::FreeLine;
  con.line();
  con.line("INPUT");
  con.line();
  con.line(std::string("input mode:          ") + p.input_mode);
  con.line(std::string("transformation mode: ") + p.trans_mode);
  con.line(std::string("output mode:         ") + p.output_mode);
  con.line();
  con.free_line(FreeLine() << "alatt= " << p.box.a);
  con.free_line(FreeLine() << "blatt= " << p.box.b);
  con.free_line(FreeLine() << "clatt= " << p.box.c);
  con.free_line(FreeLine() << "hn " << p.box.na);
  con.free_line(FreeLine() << "kn " << p.box.nb);
  con.free_line(FreeLine() << "ln " << p.box.nc);
  con.free_line(FreeLine() << "alpha= " << p.box.alpha);
  con.free_line(FreeLine() << "beta= " << p.box.beta);
  con.free_line(FreeLine() << "gamma= " << p.box.gamma);
  con.line();
}

// A mode letter the program does not know would read no atoms and write empty files over
// the last good ones: it stops the run before anything is read.
void check_modes(const Params& p) {
  const common::InputItem* modes[] = {&common::items::tra_input, &common::items::tra_transform,
                                      &common::items::tra_output};
  const char letters[] = {p.input_mode, p.trans_mode, p.output_mode};
  for (int k = 0; k < 3; ++k)
    if (const common::TokenFault f = common::check_letter(*modes[k], letters[k], p.mode_words[k]))
      stop("input error in transfo.par: line " + std::to_string(k + 2) + ": " + f.text());
}

std::vector<Atom> read_config(common::Console& con, const Params& p) {
  std::vector<Atom> atoms;
  common::TextFile file;
  if (const int rc = file.open(p.config, "old"); rc != 0)
    throw common::RunStop{common::open_error_message("transformation", p.config, rc)};
  if (p.input_mode == 'a') {
    std::string skip;
    for (int i = 0; i < kHeaderLines; ++i)
      if (!file.read_line(skip)) stop("end of file in the header of " + p.config);
  }
  const bool cartesian = p.trans_mode == 'c';
  // Takes an atom's type and its three coordinates as the modes give them.
  auto take = [&](int type, float c0, float c1, float c2) {
    if (const std::string e = rmc::coo_limit_error(atoms.size(), p.config); !e.empty()) stop(e);
    Atom a;
    a.type = type;
    if (cartesian) {
      a.x = c0, a.y = c1, a.z = c2;
    } else if (p.input_mode == 'a') {
      a.u = 0.5f * c0, a.v = 0.5f * c1, a.w = 0.5f * c2;
    } else {
      a.u = c0, a.v = c1, a.w = c2;
    }
    atoms.push_back(a);
  };
  if (p.input_mode == 'x') {
    std::string text = file.read_rest();
    rmc::CooRows rows(std::move(text), file.ends_open());
    for (rmc::CooRow row; rows.next(row, common::items::coo_tool_type);) {
      take(row.type, row.x, row.y, row.z);
    }
    if (!rows.error().empty()) stop("input error in " + p.config + ": " + rows.error());
  } else {
    // The triple layout comes from elsewhere: its rows in free format, its last row doubted.
    common::FreeRecords in(file.read_rest(), kHeaderLines + 1);
    float c[3];
    for (common::RecordStatus st; (st = in.read_items(c[0], c[1], c[2])) != common::RecordStatus::end;) {
      if (st != common::RecordStatus::ok)
        stop("input error in " + p.config + ": line " + std::to_string(in.line()) + ": " + in.fault());
      take(static_cast<int>(atoms.size()) < p.nt1 ? 1 : 2, c[0], c[1], c[2]);
    }
    if (file.ends_open()) con.line(common::open_end_warning(p.config));
  }
  // No atoms would write empty files over the last good ones.
  if (atoms.empty()) stop("no atoms in " + p.config);
  return atoms;
}

std::string row_x(std::size_t i, const Atom& a, float p, float q, float r) {
  std::string s = common::fmt_i(static_cast<long long>(i), 6) + " " + common::fmt_i(a.type, 2);
  for (float v : {p, q, r, 0.0f}) s += " " + common::g13(v);
  return s;
}

std::string row_a(float p, float q, float r) { return (common::FreeLine() << p << q << r).str(); }

std::string frac_a(const Atom& a) { return row_a(2.0f * a.u, 2.0f * a.v, 2.0f * a.w); }
std::string cart_a(const Atom& a) { return row_a(a.x, a.y, a.z); }

void write_output(common::Console& con, const Params& p, const std::vector<Atom>& atoms) {
  con.line();
  con.line("OUTPUT");
  common::OutputFile ort(kOrthogonal, "transformation"), coo(kConfiguration, "transformation");
  ort.open_or_stop();
  coo.open_or_stop();
  if (p.output_mode == 'x') {
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      const Atom& a = atoms[i];
      ort.line(row_x(i + 1, a, a.u, a.v, a.w));
      coo.line(row_x(i + 1, a, a.x, a.y, a.z));
    }
  } else if (p.input_mode == 'a') {
    for (const Atom& a : atoms) ort.line(frac_a(a));
    for (const Atom& a : atoms) coo.line(cart_a(a));
  } else {
    for (int t = 1; t <= 2; ++t) {
      int count = 0;
      for (const Atom& a : atoms)
        if (a.type == t) ort.line(frac_a(a)), ++count;
      con.free_line(common::FreeLine() << "number of atoms of type " + std::to_string(t) + ": " << count);
    }
    for (int t = 1; t <= 2; ++t)
      for (const Atom& a : atoms)
        if (a.type == t) coo.line(cart_a(a));
  }
  ort.commit_or_stop();
  coo.commit_or_stop();
}

int run(common::Console& con) {
  con.line("transformation of coordinates");
  con.line();
  Params p = read_params();
  if (p.open_end) con.line(common::open_end_warning("transfo.par"));
  for (int line : p.more_items) con.line(common::more_items_warning("transfo.par", line));
  echo_params(con, p);
  check_modes(p);
  std::vector<Atom> atoms = read_config(con, p);
  const int n = static_cast<int>(atoms.size());
  con.free_line(common::FreeLine() << "input atom coordinates: " << n);
  if (p.input_mode == 'a' && static_cast<long long>(p.nt1) + p.nt2 != n)
    throw common::RunStop{
        (common::FreeLine() << "number of atoms inconsistent: " << p.nt1 + p.nt2 << " /= " << n).str().substr(1)};

  cell::Box rad = p.box;
  rad.alpha = (kPi * p.box.alpha) / 180.0f;
  rad.beta = (kPi * p.box.beta) / 180.0f;
  rad.gamma = (kPi * p.box.gamma) / 180.0f;
  con.line("TRANSFORMATION  11/28/14ZV");
  con.line();
  con.line("create transformation matrices");
  con.line();
  float volume = 0.0f;
  cell::Matrix h, hinv;
  transformation::makehm(rad, volume, h);
  transformation::makehi(rad, volume, hinv);
  con.free_line(common::FreeLine() << "volume:  " << volume);
  // A box without volume would fill both files with infinities or NaN.
  if (!cell::has_volume(rad, volume))
    stop("the cell has no volume (below 1e-4 of a*b*c); check edges, cell counts and angles");
  con.free_line(common::FreeLine() << "density: " << static_cast<float>(n) / volume);

  for (std::size_t i = 0; i < atoms.size(); ++i) {
    Atom& a = atoms[i];
    if (p.trans_mode == 'c')
      cell::tranco(a.x, a.y, a.z, hinv, a.u, a.v, a.w);
    else
      cell::tranco(a.u, a.v, a.w, h, a.x, a.y, a.z);
    // Layout a stores the fractional coordinates doubled.
    const float d = p.output_mode == 'a' ? 2.0f : 1.0f;
    bool finite = true;
    for (float v : {a.x, a.y, a.z, d * a.u, d * a.v, d * a.w}) finite = finite && std::isfinite(v);
    if (!finite)
      stop("the coordinates of row " + std::to_string(i + 1) + " of " + p.config +
           " are too large for 4-byte reals in this cell");
  }
  write_output(con, p, atoms);
  return 0;
}

}  // namespace tools::transformation

namespace {

const char* const HELP =
    "transformation: converts a configuration between Cartesian and fractional\n"
    "coordinates; no arguments and no questions. It reads transfo.par and the\n"
    "configuration named there, and writes transfo.ort (fractional) and transfo.coo\n"
    "(Cartesian).\n"
    "See README.md, section \"The tools\".\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = common::option_exit(argc, argv, HELP, std::cout, std::cerr)) return *status;
  common::Console con(std::cin, std::cout);
  return common::run_program(
      con,
      common::tool_frame("transformation", common::output_patterns({tools::transformation::kOrthogonal,
                                                                    tools::transformation::kConfiguration})),
      [&] { return tools::transformation::run(con); });
}

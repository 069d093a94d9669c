// HOLMIDRAN: a starting parameter file for PLOVEN's Rietveld mode from unit-cell files.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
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
#include "rmc/input/ucell.h"

namespace tools::holmidran {

struct Site {
  int type = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Param {
  const char* name;
  float value, min, max, step;
};

// Every row's limits contain its start value, so that giving a row a step lets the
// fitter move it: the peak-position corrections and Caglioti V may take either sign,
// U and W are not negative.
constexpr Param kPattern[] = {
    {"intensity_scale", 100.0f, 0.01f, 1000.0f, 0.01f},
    {"offset", 0.0f, -1000.0f, 1000.0f, 0.0f},
    {"sample", 0.0f, -1000.0f, 1000.0f, 0.0f},
    {"transparency", 0.0f, -1000.0f, 1000.0f, 0.0f},
    {"u_cagliotti", 0.0f, 0.0f, 1000.0f, 0.0f},
    {"v_cagliotti", 0.0f, -1000.0f, 1000.0f, 0.0f},
    {"w_cagliotti", 0.0f, 0.0f, 1000.0f, 0.0f},
    {"backgr0", 10.0f, 0.01f, 100.0f, 0.01f},
    {"backgr1", 0.0f, -100.0f, 100.0f, 0.01f},
    {"backgr2", 0.0f, -100.0f, 100.0f, 0.01f},
    {"backgr3", 0.0f, -100.0f, 100.0f, 0.01f},
    {"backgr4", 0.0f, -10.0f, 10.0f, 0.01f},
    {"backgr5", 0.0f, -10.0f, 10.0f, 0.01f},
    {"backgr6", 0.0f, -10.0f, 10.0f, 0.01f},
    {"backgr7", 0.0f, -10.0f, 10.0f, 0.01f},
    {"backgr8", 0.0f, -10.0f, 10.0f, 0.01f},
    {"backgr9", 0.0f, -1.0f, 1.0f, 0.01f},
    {"backgr10", 0.0f, -1.0f, 1.0f, 0.01f},
    {"backgr11", 0.0f, -1.0f, 1.0f, 0.01f},
    {"backgrpos", 30.0f, 5.0f, 180.0f, 0.01f},
};

// The cell starts at 5 A and 90 degrees for the user to type the cell over it: its limits
// hold any cell of 1 to 100 A (a cubic 10.6 A among them) and any angle a cell may have.
constexpr Param kPhase[] = {
    {"phasefraction", 1.0f, 0.01f, 1.0f, 0.0f},   {"columnlength(A)", 100.0f, 1.0f, 10000.0f, 0.0f},
    {"microstrain", 0.001f, 0.0001f, 0.1f, 0.0f}, {"alatt(A)", 5.0f, 1.0f, 100.0f, 0.0f},
    {"blatt(A)", 5.0f, 1.0f, 100.0f, 0.0f},       {"clatt(A)", 5.0f, 1.0f, 100.0f, 0.0f},
    {"alpha(deg)", 90.0f, 0.01f, 180.0f, 0.0f},   {"beta(deg)", 90.0f, 0.01f, 180.0f, 0.0f},
    {"gamma(deg)", 90.0f, 0.01f, 180.0f, 0.0f},
};

[[noreturn]] void stop(const std::string& why) { throw common::RunStop{"holmidran: " + why}; }

constexpr const char* kOutput = "rie.par.0";
// The parameter rows, numbered without a gap over the whole file; a failed write stops
// the run at once.
class Rows {
 public:
  explicit Rows(common::OutputFile& out) : out_(out) {}
  void line(const std::string& text) {
    if (!out_.line(text)) stop(std::string("output error ") + kOutput);
  }
  void write(std::string_view name, float value, float min, float max, float step) {
    std::string row = " " + common::fmt_i(++index_, 6);
    for (float v : {value, min, max, step}) row += " " + common::g13(v);
    row += " " + common::fmt_i(0, 6) + " " + common::g13(0.0) + " " + common::g13(0.0);
    line(row.append(name));
  }
  void write(const Param& p) { write(p.name, p.value, p.min, p.max, p.step); }

 private:
  common::OutputFile& out_;
  int index_ = 0;
};

// The site records of a unit-cell file, one a line, as PLOVEN reads them: type and x, y,
// z; the occupancy after them is held to the number rule but not used.
std::vector<Site> read_sites(common::Console& con, const std::string& name) {
  std::string text;
  if (const int rc = common::read_text_file(name, text); rc != 0)
    throw common::RunStop{common::open_error_message("holmidran", name, rc)};
  const bool open_end = common::ends_open(text);
  std::vector<Site> sites;
  int number = 0;
  for (const std::string_view line : common::text_lines(text)) {
    ++number;
    if (common::blank_line(line)) continue;
    Site s;
    float occ = 1.0f;  // read with the site, not used
    // Also a site that lost a coordinate: it would take it from the next one.
    const common::RowRead r = rmc::read_site_row(line, s.type, s.x, s.y, s.z, occ);
    if (!r.ok()) stop("input error in " + name + ": line " + std::to_string(number) + ": " + r.fault.text());
    // Types count from 1 in every file of PLOVEN.
    if (const common::TokenFault f =
            common::check_item(common::items::uc_type, s.type, common::row_token(line, {&s.type}, 0)))
      stop("input error in " + name + ": line " + std::to_string(number) + ": " + f.text());
    if (r.more_numbers) con.line(common::more_items_warning(name, number));
    sites.push_back(s);
  }
  // A phase without sites has no structure to refine.
  if (sites.empty()) stop("no sites in " + name);
  if (open_end) con.line(common::open_end_warning(name));
  return sites;
}

// The site number, left-justified in three characters; longer numbers keep all digits so
// that no two sites share a name.
std::string suffix(std::size_t k) {
  return common::pad(std::to_string(k), std::max<std::size_t>(3, std::to_string(k).size()));
}

// A count within its item's range; anything else is asked again.
int ask_count(common::Console& con, const char* question, const common::InputItem& item) {
  for (;;) {
    con.line(question);
    int v = 0;
    if (con.read_items(v) != common::FreeStatus::ok)
      stop("input error at the terminal: " + common::refusal(con.last_answer(), {&v}));
    const common::TokenFault f = common::check_answer(item, con.last_answer(), {&v});
    if (!f) return v;
    con.line(f.text());
  }
}

int run(common::Console& con) {
  con.line("HOLMIDRAN");
  con.line();
  con.line("generate rie.par file for ploven ");
  con.line();
  con.line("input data from rmc.uc");
  con.line("output data to rie.par.0");
  con.line();
  const int npat = ask_count(con, "number of diffractograms: ", common::items::hol_patterns);
  const int nphase = ask_count(con, "number of crystallographic phases: ", common::items::hol_phases);
  con.line();
  std::vector<std::string> names;
  for (int p = 1; p <= nphase; ++p) {
    con.free_line(common::FreeLine() << "filename of rmc.uc file for phase " << p);
    names.push_back(common::rtrim(con.read(256)));
    con.line();
  }
  // Every unit cell is read before the file is opened, so that no input error leaves a
  // file half written.
  std::vector<std::vector<Site>> cells;
  for (int p = 1; p <= nphase; ++p) {
    const std::string& name = names[static_cast<std::size_t>(p - 1)];
    con.line(common::pad(name, 256));
    cells.push_back(read_sites(con, name));
    con.free_line(common::FreeLine() << "number of sites in phase " << p << " : "
                                     << static_cast<int>(cells.back().size()));
  }

  common::OutputFile out(kOutput, "holmidran");
  out.open_or_stop();
  Rows rows(out);
  rows.line((common::FreeLine() << 1000 << " ngmcyc").str());
  rows.line((common::FreeLine() << 10 << 100 << 10 << " ncycs, ncyce, ncycex").str());
  rows.line((common::FreeLine() << 100 << " gnadjst").str());
  rows.line((common::FreeLine() << 0.01f << " gacratio").str());
  rows.line((common::FreeLine() << 0.01f << " gadjst").str());
  rows.line((common::FreeLine() << 10.0f << " atmov").str());
  rows.line((common::FreeLine() << "# ").str());
  for (int d = 0; d < npat; ++d)
    for (const Param& p : kPattern) rows.write(p);
  for (const std::vector<Site>& sites : cells) {
    for (const Param& q : kPhase) rows.write(q);
    const float nsit = static_cast<float>(sites.size());
    rows.write("nsit", nsit, nsit, nsit, 0.0f);
    for (std::size_t k = 0; k < sites.size(); ++k) {
      const Site& s = sites[k];
      const std::string sfx = suffix(k + 1);
      // Type and site count are no parameters to fit: their limits are the value itself.
      const float type = static_cast<float>(s.type);
      rows.write("atomtype" + sfx, type, type, type, 0.0f);
      rows.write("occ" + sfx, 1.0f, 0.0f, 1.0f, 0.0f);
      rows.write("xuc" + sfx, s.x, std::min(0.0f, s.x), std::max(1.0f, s.x), 0.0f);
      rows.write("yuc" + sfx, s.y, std::min(0.0f, s.y), std::max(1.0f, s.y), 0.0f);
      rows.write("zuc" + sfx, s.z, std::min(0.0f, s.z), std::max(1.0f, s.z), 0.0f);
      rows.write("umsq" + sfx, 0.002f, 0.0f, 1.0f, 0.0f);
    }
  }
  out.commit_or_stop();
  return 0;
}

}  // namespace tools::holmidran

namespace {

const char* const HELP =
    "holmidran: a starting Rietveld parameter file for PLOVEN; driven by its prompts\n"
    "(no arguments). It reads the unit-cell files it asks for, one per phase, and writes\n"
    "rie.par.0 (edit it and rename it rie.par).\n"
    "See README.md, section \"The tools\".\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = common::option_exit(argc, argv, HELP, std::cout, std::cerr)) return *status;
  common::Console con(std::cin, std::cout);
  return common::run_program(con, common::tool_frame("holmidran", common::output_patterns({tools::holmidran::kOutput})),
                             [&] { return tools::holmidran::run(con); });
}

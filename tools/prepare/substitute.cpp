// substitute: type 2 becomes type 3 and a random share of type 1 becomes type 2.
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

namespace tools::substitute {

// Its outputs, named once for their writers and for the frame (common::ProgramFrame::outputs).
constexpr const char* kOutput = "random.coo";

constexpr int kWarmup = 1000000;

struct Atom {
  int type = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

[[noreturn]] void stop(const std::string& why) { throw common::RunStop{"substitute: " + why}; }

// An answer that is not a number, or a fraction outside 0 to 1 (beyond it, an infinity
// too, it would substitute all atoms or none as if that had been asked), is asked for
// again, saying why; the end of input ends the run.
float ask_fraction(common::Console& con, const std::string& question) {
  for (;;) {
    con.line(question);
    float v = 0.0f;
    if (con.read_items(v) != common::FreeStatus::ok) {
      con.line(common::refusal(con.last_answer(), {&v}));
      continue;
    }
    const common::TokenFault f = common::check_answer(common::items::sub_fraction, con.last_answer(), {&v});
    if (!f) return v;
    con.line(f.text());
  }
}

std::vector<Atom> read_config(const std::string& name) {
  std::vector<Atom> atoms;
  // A mistyped name, an empty file or a directory would replace random.coo by an empty file.
  std::string text;
  if (const int rc = common::read_text_file(name, text); rc != 0)
    throw common::RunStop{common::open_error_message("substitute", name, rc)};
  rmc::CooRows rows(std::move(text));
  for (rmc::CooRow row; rows.next(row, common::items::coo_tool_type);) {
    if (const std::string e = rmc::coo_limit_error(atoms.size(), name); !e.empty()) stop(e);
    atoms.push_back({row.type, row.x, row.y, row.z});
  }
  if (!rows.error().empty()) stop("input error in " + name + ": " + rows.error());
  if (atoms.empty()) stop("no atoms in " + name);
  return atoms;
}

int run(common::Console& con) {
  rmc::RandomStream rs;
  int seed = -1;
  for (int i = 0; i < kWarmup; ++i) rmc::random_uniform(rs, seed);

  con.line("random substituion of atom type 1");
  con.line();
  con.line("filename: ");
  const std::string name = common::rtrim(con.read(80));
  con.line();
  const float fraction = ask_fraction(con, "fraction of atoms type 1 to substitute: ");

  std::vector<Atom> atoms = read_config(name);
  con.free_line(common::FreeLine() << "number of atoms: " << static_cast<int>(atoms.size()));

  int substituted = 0;
  for (Atom& a : atoms) {
    if (a.type == 2) {
      a.type = 3;
    } else if (a.type == 1) {
      if (rmc::random_uniform(rs, seed) < fraction) {
        a.type = 2;
        ++substituted;
      }
    }
  }
  con.free_line(common::FreeLine() << " number of atoms substituted: " << substituted);

  common::OutputFile out(kOutput, "substitute");
  out.open_or_stop();
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const Atom& a = atoms[i];
    out.line(rmc::coo_row(static_cast<int>(i + 1), a.type, a.x, a.y, a.z, 0.0f, 1.0f));
  }
  out.commit_or_stop();
  return 0;
}

}  // namespace tools::substitute

namespace {

const char* const HELP =
    "substitute: random substitution of atom types in a configuration; driven by its\n"
    "prompts (no arguments). It reads the configuration file it asks for and writes\n"
    "random.coo: every atom of type 2 becomes type 3, and each atom of type 1 becomes\n"
    "type 2 with the probability asked for.\n"
    "See README.md, section \"The tools\".\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = common::option_exit(argc, argv, HELP, std::cout, std::cerr)) return *status;
  common::Console con(std::cin, std::cout);
  return common::run_program(con,
                             common::tool_frame("substitute", common::output_patterns({tools::substitute::kOutput})),
                             [&] { return tools::substitute::run(con); });
}

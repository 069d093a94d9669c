// FORSANDE: the list of FEFF path files per RMC atom type ("rmc.the") from a FEFF run.
#include <cctype>
#include <cmath>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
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

namespace tools::forsande {

// Its outputs, named once for their writers and for the frame (common::ProgramFrame::outputs).
constexpr const char* kOutput = "rmc.the";

struct Assigned {
  std::string file;  // 12 characters, as in files.dat
  int type = 0;
};

struct Potential {
  int index = 0, z = 0;
  std::string label;  // 2 characters
  int type = 0;
  std::vector<Assigned> files;
};

// Longest prefix whose names still fit the reader's 256-character field.
constexpr std::size_t kMaxPrefix = 242;
// The list's type field has two columns.
constexpr std::size_t kMaxPotentials = 99;

[[noreturn]] void stop(const std::string& why) { throw common::RunStop{"forsande: " + why}; }

// The whole of an input file, its line ends as TextFile leaves them: lines and
// free-format reads take turns on it. FEFF's files are read whatever their last line,
// which is doubted on the screen when it has no line end.
std::string open_input(common::Console& con, const std::string& name) {
  common::TextFile f;
  if (const int rc = f.open(name, "old"); rc != 0)
    throw common::RunStop{common::open_error_message("forsande", name, rc)};
  std::string text = f.read_rest();
  if (f.ends_open()) con.line(common::open_end_warning(name));
  return text;
}

using NextLine = std::function<bool(std::string&)>;

NextLine lines_of(std::istream& in) {
  return [&in](std::string& line) { return static_cast<bool>(std::getline(in, line)); };
}
NextLine lines_of(common::FreeReads& in) {
  return [&in](std::string& line) { return in.text_line(line); };
}

// Reads up to and including the dashed line (second character "-").
void skip_to_dashes(const NextLine& next, const std::string& name) {
  for (std::string line; next(line);)
    if (line.size() >= 2 && line[1] == '-') return;
  stop("input error in " + name + ": no dashed line");
}

void skip_lines(const NextLine& next, int n, const std::string& name) {
  std::string line;
  for (int i = 0; i < n; ++i)
    if (!next(line)) stop("input error in " + name + ": ends early");
}

// What a line of the POTENTIALS block is: the next card ends the block (a word of
// letters: ATOMS, END, ..), FEFF's comment (a "*" first) is passed over as FEFF passes
// it, and anything else stands where a record does and is read as one (nan, a minus
// sign that is no ASCII one, a "#" line), so that a record that does not read is refused
// rather than taken for the end of the block.
enum class BlockLine { record, comment, card };
BlockLine block_line(std::string_view line) {
  const std::size_t at = line.find_first_not_of(" \t\r\v\f");
  const char c = line[at];
  if (c == '*') return BlockLine::comment;
  if (!std::isalpha(static_cast<unsigned char>(c))) return BlockLine::record;
  std::string head(line.substr(at, 3));
  for (char& h : head) h = static_cast<char>(std::tolower(static_cast<unsigned char>(h)));
  return head == "nan" || head == "inf" ? BlockLine::record : BlockLine::card;
}

// Why a potential record, two integers and a label on its line, is refused; else empty.
// A record read on into the next line took that one's numbers for its own, and one that
// ended the block at a bad number dropped every potential from there on. FEFF's columns
// after the label are held to the rule as far as they begin like numbers.
std::string record_fault(const std::string& line, int record, Potential& p, std::string& label) {
  const common::RowRead r = common::read_row(line, {&p.index, &p.z, &label}, 2, common::kAnyColumns);
  if (!r.ok()) return r.fault.text();
  return r.present < 3 ? "potential record " + std::to_string(record) + " has no label" : "";
}

// FEFF's card as FEFF reads it: a keyword in any column and any case (FEFF 8 writes it in
// column 1, FEFF 6 after a blank).
bool potentials_card(std::string_view line) {
  const std::size_t at = line.find_first_not_of(" \t\r\v\f");
  if (at == std::string_view::npos) return false;
  std::string word(line.substr(at, 10));
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word == "POTENTIALS";
}

std::vector<Potential> read_potentials(common::Console& con) {
  std::istringstream in(open_input(con, "feff.inp"));
  std::string line;
  int number = 0;
  for (;;) {
    if (!std::getline(in, line)) stop("input error in feff.inp: no POTENTIALS card");
    ++number;
    if (potentials_card(line)) break;
  }
  std::vector<Potential> table;
  int records = 0;
  // FEFF's heading comment follows the card, but a file may begin with the potentials
  // there: the line after the card is passed over only where it holds no record.
  bool heading = true;
  // Each record is a line of its own; blank lines are passed over.
  while (std::getline(in, line)) {
    ++number;
    if (std::exchange(heading, false)) {
      const std::size_t at = line.find_first_not_of(" \t\r\v\f");
      if (at == std::string::npos || !common::begins_with_number(std::string_view(line).substr(at))) continue;
    }
    if (common::blank_line(line)) continue;
    const BlockLine kind = block_line(line);
    if (kind == BlockLine::comment) continue;
    if (kind == BlockLine::card) break;
    Potential p;
    std::string label;
    if (const std::string why = record_fault(line, ++records, p, label); !why.empty())
      stop("input error in feff.inp: line " + std::to_string(number) + ": " + why);
    if (p.index == 0) continue;
    p.label = common::pad(label, 2);
    table.push_back(p);
  }
  if (heading) stop("input error in feff.inp: ends early");
  if (table.size() > kMaxPotentials)
    stop("input error in feff.inp: " + std::to_string(table.size()) + " potentials: rmc.the's types hold " +
         std::to_string(kMaxPotentials));
  return table;
}

// What the list takes from a path file: its legs and the label of its first scatterer.
struct PathHead {
  int legs = 0;
  std::string label;  // 2 characters
};

PathHead path_head(common::Console& con, const std::string& name) {
  common::FreeReads in(open_input(con, name));
  skip_to_dashes(lines_of(in), name);
  const std::string where = "input error in " + name + ": line ";
  PathHead h;
  // The line after the dashes as PLOVEN reads it: nleg, deg, reff, rs and the edge.
  float deg, reff, rs, edge;
  const std::vector<common::FreeItem> head{&h.legs, &deg, &reff, &rs, &edge};
  common::FreeStatus st = in.read_row(head, head.size(), common::kAnyColumns);
  if (st == common::FreeStatus::end_of_file) stop("input error in " + name + ": ends early");
  if (st == common::FreeStatus::error) stop(where + std::to_string(in.line()) + ": " + in.fault());
  if (const common::TokenFault f =
          common::check_item(common::items::feff_nleg, h.legs, common::row_token(in.line_text(), head, 0)))
    stop(where + std::to_string(in.line()) + ": " + f.text());
  skip_lines(lines_of(in), 2, name);
  float x, y, z;
  int ipot, iz;
  std::string label;
  // The row is read on its line alone: one cut short would take the next line's numbers.
  st = in.read_row({&x, &y, &z, &ipot, &iz, &label}, 5);
  if (st == common::FreeStatus::end_of_file) stop("input error in " + name + ": no first scattering atom");
  if (st == common::FreeStatus::error) stop(where + std::to_string(in.line()) + ": " + in.fault());
  if (label.empty()) stop(where + std::to_string(in.line()) + ": the first scattering atom has no label");
  h.label = common::pad(label, 2);
  return h;
}

void assign_paths(common::Console& con, std::vector<Potential>& table) {
  std::istringstream in(open_input(con, "files.dat"));
  skip_to_dashes(lines_of(in), "files.dat");
  skip_lines(lines_of(in), 1, "files.dat");
  for (std::string line; std::getline(in, line);) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;  // a blank line names no file
    const std::string file = common::column(line, 2, 12);
    // The name goes into rmc.the as it stands: a NUL or a line end there breaks the list.
    const std::string name = common::rtrim(file);
    if (common::has_control_character(name))
      stop("input error in files.dat: a path file name holds a control character");
    const PathHead h = path_head(con, name);
    // PLOVEN takes every path of the list for the pair of the absorber and its scatterer.
    if (h.legs > 2) {
      con.line("WARNING: " + name + " is a path of " + std::to_string(h.legs) +
               " legs, left out of rmc.the: it holds no single-scattering pair");
      continue;
    }
    bool listed = false;
    for (Potential& p : table)
      if (p.label == h.label) {
        p.files.push_back({file, p.type});
        listed = true;
      }
    if (!listed)
      con.line("WARNING: " + name + ": its first scatterer, " + common::rtrim(h.label) +
               ", matches no potential of feff.inp: left out of rmc.the");
  }
}

int run(common::Console& con) {
  for (const char* s :
       {"FORSANDE 01/30/26 zv", "", "make file \"rmc.the\" from feff files:", "  feff.inp, files.dat and feff#####.dat",
        "", "  atom types are distinguised by element label ", "  input from feff.inp which you may need to edit",
        "  since feff does not distinguish different", "  scatterer types of the same element", ""})
    con.line(s);

  std::vector<Potential> table = read_potentials(con);
  const int n = static_cast<int>(table.size());
  con.free_line(common::FreeLine() << "number of scatterers: " << n);
  con.line();
  con.line("sort scatterers:");
  con.line();
  // The list is written type by type from 1 to the count of potentials: a type beyond
  // them would list nothing.
  for (Potential& p : table) {
    for (;;) {
      con.free_line(common::FreeLine() << "order number for scatterer (atom type in rmc.coo) " << p.index << p.z << " "
                                       << p.label << " : ");
      if (con.read_items(p.type) != common::FreeStatus::ok)
        stop("read error at the terminal: an integer type is wanted");
      const common::TokenFault f =
          common::check_answer(common::items::for_type, con.last_answer(), {&p.type}, 0,
                               "of potential " + std::to_string(p.index), {NAN, static_cast<double>(n)});
      if (!f) break;
      con.line(f.text());
    }
  }
  assign_paths(con, table);

  con.line();
  con.line("path (../directory e.g.) for feff files in rmc.the ? ");
  const std::string answer = con.read(256);
  const std::size_t blank = answer.find(' ');
  if (blank == std::string::npos || blank > kMaxPrefix) {
    con.line("name of rmc.the-path is too long");
    stop("prefix refused, rmc.the not written");
  }
  // The prefix is only text in the list: nothing expands or runs it.
  const std::string prefix = answer.substr(0, blank);
  con.line("path used:  \"" + prefix + "\" ");

  common::OutputFile out(kOutput, "forsande");
  out.open_or_stop();
  for (int t = 1; t <= n; ++t)
    for (const Potential& p : table)
      if (p.type == t)
        for (const Assigned& a : p.files) out.line(common::fmt_i(a.type, 2) + "  " + prefix + "/" + a.file);
  out.commit_or_stop();

  con.line("please check your result in file \"rmc.the\" ,");
  con.line(" rename it to rmc.the.#, # = 1,2 for absorber type");
  con.line(" and place it into the same folder as rmc.par");
  con.line();
  return 0;
}

}  // namespace tools::forsande

namespace {

const char* const HELP =
    "forsande: the FEFF path list of an absorber for PLOVEN; run it in a finished FEFF\n"
    "directory (no arguments). It reads feff.inp, files.dat and the head of each path file\n"
    "that files.dat names, asks the RMC atom type of each potential and a directory\n"
    "prefix, and writes rmc.the (rename it rmc.the.<absorber number>).\n"
    "See README.md, section \"The tools\".\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = common::option_exit(argc, argv, HELP, std::cout, std::cerr)) return *status;
  common::Console con(std::cin, std::cout);
  return common::run_program(con, common::tool_frame("forsande", common::output_patterns({tools::forsande::kOutput})),
                             [&] { return tools::forsande::run(con); });
}

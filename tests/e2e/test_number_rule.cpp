// One rule for the numbers of every file the suite reads, run through each program: a
// decimal comma (in a plain number, in E notation, after a whole number, before the last
// item of a line), NaN, an infinity and an overflow are refused naming the file (where
// the message does not imply it), the line and the token, and so is a row short of its
// numbers, a token that does not read as a number at all, and a comment line in a table; a file of a kind the suite
// writes is refused when its last line has no line end, any other input is read and warned of; a file with CRLF line
// ends, or a carriage return alone, reads as the plain one; a comment after a line's values changes nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/textfile.h"
#include "e2e/example_files.h"
#include "kernels/datafile.h"
#include "orvo/import/import_fixtures.h"
#include "rmc/f1.h"
#include "support/e2e.h"
#include "support/tempdir.h"

using namespace testing_support;

namespace {

// A word of a line of the file: its line and its place among the blank-separated words.
struct Spot {
  int line = 0;  // 0: the file has none
  int item = 0;
};
// A row cut after its first keep words, and why it is then refused.
struct Cut {
  int line = 0;  // 0: the file has none to cut
  int keep = 0;
  std::string why;
};
// The places of the cases beyond the number changed: an integer item ("1,5" reads as the
// two items 1 and 5 there), an item with another after it on its line, a row to cut.
struct More {
  Spot whole;
  Spot early;
  Cut cut;
};
// How a reader takes the number changed and the lines around it: whether it stands where a
// whole number is read, and whether its line is a row of a table, where a comment line and
// a blank line are put before it. A blank line is passed over, or refused for blank_why
// where every line of the table is a row by its place; a comment line is refused (by the
// reader that sees it first), or passed over by a table whose rows are found by a key.
struct Rows {
  bool whole = false;
  bool table = true;
  std::string blank_why;
  bool comment_passes = false;
  std::function<std::string(int line, const std::string& why)> comment_refused;
};

struct Reader {
  std::string what;
  std::function<void()> files;      // the inputs of a good run, into the working directory
  std::function<ProgramRun()> run;  // the program with its answers
  std::string file;                 // the file every case changes
  int line = 0;                     // where the number changed stands (0: a file without one)
  int item = 0;                     // which blank-separated word of that line it is
  // The screen text of the number refused, for the reason the rule gives.
  std::function<std::string(int line, const std::string& why)> refused;
  bool written = false;    // a kind the suite writes itself: refused when cut
  std::string cut;         // the screen text of that refusal
  std::string log;         // the run log, which holds the same texts
  bool stops = true;       // a refusal ends the run non-zero (orvo goes on)
  std::string good;        // a screen text of every good run, CRLF included
  std::string output;      // a file the CRLF copy writes as the plain one does
  bool failed_log = true;  // a failed run writes its log too (voskira keeps the old one)
  More more = {};
  Rows rows = {};
};

std::string warning(const std::string& file) {
  return " WARNING: " + file + ": the last line has no line end: if the file was cut, its last row is wrong\n";
}

// The word at (line, item) of the file replaced by value, right-justified in the word's
// width (taking blanks before it when the value is longer), so that a fixed-column field
// keeps its columns.
void replace_number(const Reader& r, Spot at_spot, const std::string& value) {
  std::vector<std::string> lines = split_lines(read_file(r.file));
  ASSERT_LE(static_cast<std::size_t>(at_spot.line), lines.size()) << r.what;
  std::string& l = lines[static_cast<std::size_t>(at_spot.line - 1)];
  std::size_t at = 0, end = 0;
  for (int k = 0; k < at_spot.item; ++k) {
    at = l.find_first_not_of(" \t", end);
    ASSERT_NE(at, std::string::npos) << r.what;
    end = std::min(l.find_first_of(" \t", at), l.size());
  }
  while (value.size() > end - at && at > 1 && l[at - 1] == ' ' && l[at - 2] == ' ') --at;
  std::string v = value;
  if (v.size() < end - at) v.insert(0, end - at - v.size(), ' ');
  l.replace(at, end - at, v);
  std::string text;
  for (const std::string& s : lines) text += s + "\n";
  write_file(r.file, text);
}

// The line cut after its first keep words.
void cut_row(const Reader& r, const Cut& cut) {
  std::vector<std::string> lines = split_lines(read_file(r.file));
  ASSERT_LE(static_cast<std::size_t>(cut.line), lines.size()) << r.what;
  std::string& l = lines[static_cast<std::size_t>(cut.line - 1)];
  std::size_t end = 0;
  for (int k = 0; k < cut.keep; ++k) {
    const std::size_t at = l.find_first_not_of(" \t", end);
    ASSERT_NE(at, std::string::npos) << r.what;
    end = std::min(l.find_first_of(" \t", at), l.size());
  }
  l.erase(end);
  std::string text;
  for (const std::string& s : lines) text += s + "\n";
  write_file(r.file, text);
}

// The word at (line, item) of the file, as written.
std::string word_at(const Reader& r, Spot at_spot) {
  std::istringstream words(split_lines(read_file(r.file)).at(static_cast<std::size_t>(at_spot.line - 1)));
  std::string w;
  for (int k = 0; k < at_spot.item; ++k) words >> w;
  return w;
}

// The same number with a Fortran D exponent: "8981.5" as "8981.5D0", "0.1E-02" as "0.1D-02".
std::string d_exponent(std::string number) {
  const std::size_t e = number.find_first_of("eE");
  if (e == std::string::npos) return number + "D0";
  number[e] = 'D';
  return number;
}

// A line put into the file before line `line`.
void insert_line(const Reader& r, int line, const std::string& text) {
  std::vector<std::string> lines = split_lines(read_file(r.file));
  lines.insert(lines.begin() + (line - 1), text);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  write_file(r.file, all);
}

// Every line end of the file replaced by another: CRLF, or a carriage return alone.
void to_line_ends(const std::string& file, const std::string& end) {
  std::string text;
  for (char c : read_file(file)) text += c == '\n' ? end : std::string(1, c);
  write_file(file, text);
}

void without_last_line_end(const std::string& file) {
  std::string text = read_file(file);
  ASSERT_EQ(text.back(), '\n');
  text.pop_back();
  write_file(file, text);
}

void expect_text(const Reader& r, const ProgramRun& run, const std::string& text, const std::string& what) {
  EXPECT_NE(run.screen.find(text), std::string::npos) << r.what << ", " << what << ": " << text << "\n" << run.screen;
  if (!r.log.empty() && (run.status == 0 || r.failed_log)) {
    EXPECT_NE(read_file(r.log).find(text), std::string::npos) << r.what << ", " << what << ": " << text;
  }
}

// PLOVEN on fixture F1 (and F3 for the Rietveld files).
ProgramRun ploven() { return run_program(PLOVEN_BIN, ""); }
std::vector<std::string> f1_with(int line, const std::string& text) {
  auto par = rmc_test::f1_par();
  par[static_cast<std::size_t>(line - 1)] = text;
  return par;
}
void f3_files() {
  for (const char* f : {"rmc.par", "rie.par", "rmc.aff.1", "cu.xrd"})
    copy_in(std::string("tests/rmc/fixtures/f3/") + f);
}

// A line of PLOVEN's free-format messages: the text and a blank, then the line number as I12.
std::string at_line(const std::string& head, int line) { return head + " " + common::fmt_i(line, 12); }

ProgramRun example(const char* program, const std::string& answers_file) {
  return run_program(program, answers_file.empty() ? "" : read_file(answers_file));
}

// orvo in a home directory of its own files: the data directory question, the command
// lines, then the ends of any question left.
ProgramRun orvo(const std::string& commands) { return run_orvo("\n" + commands + "end\nend\nend\n"); }
void orvo_home() {
  for (const char* f : {"orvo.help", "McMaster.dat", "orvo.pref"}) copy_in(std::string("examples/orvo/") + f);
}

const std::string kChiDat =
    "# FEFF chi.dat for a test\n#  k chi mag phase\n       k          chi          mag           ph\n"
    "  0.0000   0.1000   0.2000   0.3000\n  0.0500   0.1100   0.2100   0.3100\n"
    "  0.1000   0.1200   0.2200   0.3200\n  0.1500   0.1300   0.2300   0.3300\n";

// A pre-edge spectrum of a Victoreen background and an edge step at 9000 eV.
void write_victoreen(const std::string& name) {
  kernels::DataSet ds;
  ds.npts = 301;
  for (int i = 0; i < ds.npts; ++i) {
    const float e = 8700.0f + 2.0f * static_cast<float>(i), l = 12398.6f / e;
    ds.x[i] = e;
    ds.y[i] = 0.5f * l * l * l - 0.1f * l * l * l * l + 1.0f / (1.0f + std::exp(-(e - 9000.0f) / 3.0f));
    ds.err[i] = 0.001f;
  }
  ds.set_labels("E/eV", "ln(I0/I)", "0", "0");
  std::string text = "# 14:30: 7  3/ 3/26  " + common::pad(name, kernels::STEM_LEN) + "\n";
  text += "# " + common::pad("pre-edge test spectrum", kernels::TITLE_LEN) + "\n";
  text += "# " + kernels::version_line() + "\n";
  for (int i = 1; i < kernels::NHIST; ++i) text += "# " + common::pad("", kernels::HIST_LEN) + "\n";
  text += kernels::label_line(ds) + "\n";
  for (int i = 0; i < ds.npts; ++i) text += kernels::data_row(ds.x[i], ds.y[i], ds.u[i], ds.v[i], ds.err[i]) + "\n";
  write_file(name, text);
}

std::vector<Reader> readers() {
  using example_files::copy_folder;
  const std::string cut_tail = ": the last line has no line end: the file is cut\n";
  std::vector<Reader> r;
  // PLOVEN
  r.push_back({"rmc.par", [] { rmc_test::f1_files(); }, ploven, "rmc.par", 6, 1,
               // A pre-scan that reads the line first names itself.
               [](int line, const std::string& why) {
                 return at_line(": input error in line:", line) + " of rmc.par: " + why + "\n";
               },
               false, "", "rmc.log", true, "", "rmc.spe.ini.1"});
  r.push_back({"a measured spectrum", [] { rmc_test::f1_files(); }, ploven, "cu.chi", 100, 2,
               [](int line, const std::string& why) {
                 return at_line(" inexp error: input error in line:", line) + " of cu.chi: " + why + "\n";
               },
               false, "", "rmc.log", true, "", "rmc.spe.ini.1"});
  r.push_back({"rmc.ucc.1", [] { rmc_test::f1_files(); }, ploven, "rmc.ucc.1", 2, 2,
               [](int line, const std::string& why) {
                 return at_line(" INUCC ERROR: wrong format in line:", line) + " of rmc.ucc.1: " + why + "\n";
               },
               false, "", "rmc.log", true, "", "rmc.coo.ini.1"});
  r.push_back({"rmc.con",
               [] {
                 rmc_test::f1_files(f1_with(21, "T"));
                 write_file("rmc.con", "1 2.2 3.0 10 1\n1 3.2 3.8 5 1\n");
               },
               ploven, "rmc.con", 2, 2,
               [](int line, const std::string& why) {
                 return at_line(" incst: input error in line:", line) + " of rmc.con: " + why + "\n";
               },
               false, "", "rmc.log", true, "", "rmc.spe.ini.1"});
  r.push_back({"rmc.the.1", [] { rmc_test::f1_files(); }, ploven, "rmc.the.1", 0, 0,
               [](int line, const std::string& why) {
                 return at_line(" ff2chi: input error in line:", line) + " of rmc.the.1: " + why + "\n";
               },
               true, at_line(" ff2chi: input error in line:", 1) + " of rmc.the.1" + cut_tail, "rmc.log", true, "",
               "rmc.spe.ini.1"});
  r.push_back({"a FEFF path file", [] { rmc_test::f1_files(); }, ploven, "feff0000.dat", 15, 3,
               [](int line, const std::string& why) {
                 return " ERROR while reading theoretical data file feff0000.dat: k-table row" +
                        common::fmt_i(line - 12, 12) + " (line " + std::to_string(line) + "): " + why + "\n";
               },
               false, "", "rmc.log", true, "", "rmc.spe.ini.1"});
  r.push_back({"axs.par", [] { rmc_test::f1_files(); }, ploven, "axs.par", 8, 2,
               [](int line, const std::string& why) {
                 return " gmcin: input error in axs.par, parameter row " + std::to_string(line - 7) + ", line " +
                        std::to_string(line) + ": " + why + "\n";
               },
               true, " gmcin: input error in axs.par" + cut_tail, "rmc.log", true, "", "rmc.spe.ini.1"});
  r.push_back({"rmc.coo.1",
               [] {
                 rmc_test::f1_files(f1_with(5, "r"));
                 copy_in("tests/rmc/fixtures/f1/lowest.coo.1", "rmc.coo.1");
               },
               ploven, "rmc.coo.1", 3, 3,
               [](int line, const std::string& why) {
                 return at_line(" INCOO: input error in line:", line) + " of rmc.coo.1: " + why + "\n";
               },
               true, at_line(" INCOO: input error in line:", 256) + " of rmc.coo.1" + cut_tail, "rmc.log", true, "",
               "rmc.spe.ini.1"});
  r.push_back({"rie.par", f3_files, ploven, "rie.par", 8, 2,
               [](int line, const std::string& why) {
                 return " INRIET: input error in parameter row" + common::fmt_i(line - 7, 12) + " (line " +
                        std::to_string(line) + " of rie.par): " + why + "\n";
               },
               true, " INRIET: input error in rie.par" + cut_tail, "rmc.log", true, "", "rmc.rie.ini.1"});
  r.push_back({"rmc.aff.1", f3_files, ploven, "rmc.aff.1", 1, 4,
               [](int line, const std::string& why) {
                 return " INAFF: input error in line:" + common::fmt_i(line, 12) + " of rmc.aff.1: " + why + "\n";
               },
               false, "", "rmc.log", true, "", "rmc.rie.ini.1"});
  // The X-ray example in the Debye mode, on a smaller box for two cycles.
  r.push_back({"deb.par",
               [] {
                 for (const char* f : {"cu_blurred.sq", "deb.par", "rmc.aff.1", "rmc.ucc.1"})
                   copy_in(std::string("examples/ploven/xray/") + f);
                 auto par = split_lines(read_file(source_file("examples/ploven/xray/rmc.par")));
                 const std::vector<std::pair<int, std::string>> edits = {
                     {4, "1 x d 0"}, {9, "2"}, {10, "2"}, {11, "2"}, {18, "3.5 3.5"}, {22, "2"}, {23, "1"}};
                 for (const auto& [n, text] : edits) par.at(static_cast<std::size_t>(n - 1)) = text;
                 rmc_test::write_par(par);
               },
               ploven, "deb.par", 8, 2,
               [](int line, const std::string& why) {
                 return " gmcin: input error in deb.par, " +
                        (line <= 7 ? "" : "parameter row " + std::to_string(line - 7) + ", ") + "line " +
                        std::to_string(line) + ": " + why + "\n";
               },
               true, " gmcin: input error in deb.par" + cut_tail, "rmc.log", true, "", "rmc.sca.ini.1"});
  // VOSKIRA
  auto voskira = [] { return run_program(VOSKIRA_BIN, ""); };
  r.push_back({"voskira.par", [] { copy_folder("examples/tools/voskira"); }, voskira, "voskira.par", 11, 1,
               [](int line, const std::string& why) {
                 return " inpar: input error in line: " + std::to_string(line) + " of voskira.par: " + why + "\n";
               },
               false, "", "voskira.log", true, "", "rmc.spe.sim.1", false});
  r.push_back({"VOSKIRA's rmc.pdf", [] { copy_folder("examples/tools/voskira"); }, voskira, "rmc.pdf", 10, 2,
               [](int line, const std::string& why) {
                 return " inpdf: input error in row" + common::fmt_i(line, 12) + " of rmc.pdf (line" +
                        common::fmt_i(line, 12) + "): " + why + "\n";
               },
               true, " inpdf: input error in line" + common::fmt_i(66, 12) + " of rmc.pdf" + cut_tail, "voskira.log",
               true, "", "rmc.spe.sim.1", false});
  r.push_back({"VOSKIRA's measured spectrum", [] { copy_folder("examples/tools/voskira"); }, voskira,
               "cu_metal_rt.xdi.chi", 30, 2,
               [](int line, const std::string& why) {
                 return at_line(" inexp error: input error in line:", line) + " of cu_metal_rt.xdi.chi: " + why + "\n";
               },
               false, "", "voskira.log", true, "", "rmc.spe.sim.1", false});
  // The tools, on their examples
  const auto tool = [](const char* program, const std::string& folder) {
    return [program, folder] { return example(program, folder.empty() ? "" : "answers"); };
  };
  auto in_folder = [](const std::string& folder) { return [folder] { copy_folder("examples/tools/" + folder); }; };
  auto message = [](const std::string& head) {
    return [head](int line, const std::string& why) {
      const std::size_t at = head.find('#');
      return " " + head.substr(0, at) + std::to_string(line) + head.substr(at + 1) + why + "\n";
    };
  };
  r.push_back({"dulmet's tables", in_folder("dulmet"), tool(DULMET_BIN, "dulmet"), "rmc.pdf", 10, 2,
               message("dulmet: input error in rmc.pdf, line #: "), true,
               " dulmet: input error in rmc.pdf, line 66" + cut_tail, "", true, "", "dulmet.res"});
  r.push_back({"quimbrel's table", in_folder("quimbrel"), tool(QUIMBREL_BIN, "quimbrel"), "rmc.pdf", 10, 2,
               message("inpdf: input error in rmc.pdf, line #: "), true,
               " inpdf: input error in rmc.pdf, line 60" + cut_tail, "", true, "", "gtot.pdf"});
  r.push_back({"lorvane's spectrum table", in_folder("lorvane"), tool(LORVANE_BIN, "lorvane"), "rmc.spe.1", 3, 2,
               message("lorvane: input error in rmc.spe.1, line #: "), true,
               " lorvane: input error in rmc.spe.1, line 336" + cut_tail, "", true,
               " input          336 ploven data of type n\n", ""});
  r.push_back({"lorvane's reference set", in_folder("lorvane"), tool(LORVANE_BIN, "lorvane"), "feff0001.dat.ffc", 30, 2,
               message("lorvane: input error in feff0001.dat.ffc, line #: "), true,
               " lorvane: input error in feff0001.dat.ffc, line 424" + cut_tail, "", true,
               " number of ffc data:          401\n", ""});
  r.push_back({"transfo.par", in_folder("transformation"), tool(TRANSFORMATION_BIN, ""), "transfo.par", 6, 1,
               message("transformation: input error in transfo.par: line #: "), false, "", "", true, "",
               "transfo.ort"});
  r.push_back({"transformation's configuration", in_folder("transformation"), tool(TRANSFORMATION_BIN, ""), "cu.coo", 3,
               3, message("transformation: input error in cu.coo: line #: "), true,
               " transformation: input error in cu.coo: line 32" + cut_tail, "", true, "", "transfo.ort"});
  r.push_back({"a unit-cell file", in_folder("holmidran"), tool(HOLMIDRAN_BIN, "holmidran"), "rmc.uc.1", 2, 2,
               message("holmidran: input error in rmc.uc.1: line #: "), false, "", "", true, "", "rie.par.0"});
  r.push_back({"teskol.par", in_folder("teskol"), tool(TESKOL_BIN, ""), "teskol.par", 6, 1,
               message("teskol: input error in teskol.par: line #: "), false, "", "", true, "", "cu.mcm"});
  r.push_back({"teskol's configuration", in_folder("teskol"), tool(TESKOL_BIN, ""), "cu.coo", 3, 3,
               message("teskol: input error in cu.coo: line #: "), true,
               " teskol: input error in cu.coo: line 32" + cut_tail, "", true, "", "cu.mcm"});
  r.push_back({"reb.par", in_folder("rebin"), tool(REBIN_BIN, ""), "reb.par", 3, 2,
               message("rebin: input error in reb.par: line #: "), false, "", "", true, "", "reb.dat"});
  r.push_back({"rebin's data", in_folder("rebin"), tool(REBIN_BIN, ""), "cu_10k.xmu", 40, 2,
               message("rebin: input error in cu_10k.xmu: line #: "), false, "", "", true, "", "reb.dat"});
  r.push_back({"cylinder's configuration", in_folder("cylinder"), tool(CYLINDER_BIN, "cylinder"), "cu.coo", 3, 3,
               message("cylinder: input error in cu.coo: line #: "), true,
               " cylinder: input error in cu.coo: line 32" + cut_tail, "", true, "", "cylinder.coo"});
  r.push_back({"substitute's configuration", in_folder("substitute"), tool(SUBSTITUTE_BIN, "substitute"), "cu.coo", 3,
               3, message("substitute: input error in cu.coo: line #: "), true,
               " substitute: input error in cu.coo: line 32" + cut_tail, "", true, "", "random.coo"});
  r.push_back({"pandrel's configuration", in_folder("pandrel"), tool(PANDREL_BIN, "pandrel"), "cu.coo", 3, 3,
               message("pandrel: input error in cu.coo: line #: "), true,
               " pandrel: input error in cu.coo: line 32" + cut_tail, "", true, "", "feff.rmc"});
  r.push_back({"FORSANDE's path files", in_folder("forsande"), tool(FORSANDE_BIN, "forsande"), "feff0002.dat", 11, 1,
               message("forsande: input error in feff0002.dat: line #: "), false, "", "", true, "", "rmc.the"});
  r.push_back({"FORSANDE's feff.inp", in_folder("forsande"), tool(FORSANDE_BIN, "forsande"), "feff.inp", 8, 1,
               message("forsande: input error in feff.inp: line #: "), false, "", "", true, "", "rmc.the"});
  // FORSANDE takes only the names of files.dat: a cut last line is read and warned of.
  r.push_back({"FORSANDE's files.dat", in_folder("forsande"), tool(FORSANDE_BIN, "forsande"), "files.dat", 0, 0,
               nullptr, false, "", "", true, "", "rmc.the"});
  // The triple layout comes from elsewhere: a cut last line is read and warned of.
  r.push_back({"transformation's triple layout",
               [] {
                 copy_folder("examples/tools/transformation");
                 write_file("transfo.par", "cu.a\na\nc\nx\n2 2\n3.603\n3.603\n3.603\n1\n1\n1\n90.0\n90.0\n90.0\n");
                 std::string a;
                 for (int k = 1; k <= 26; ++k) a += "header line " + std::to_string(k) + "\n";
                 write_file("cu.a", a + "  0.000000  0.000000  0.000000\n  1.801500  1.801500  0.000000\n"
                                        "  1.801500  0.000000  1.801500\n  0.000000  1.801500  1.801500\n");
               },
               tool(TRANSFORMATION_BIN, ""), "cu.a", 28, 2, message("transformation: input error in cu.a: line #: "),
               false, "", "", true, "", "transfo.ort"});
  // orvo: a refused row ends the data (or the reading), and orvo goes on.
  const std::string my = "in\nmy\n\ncu_metal_rt.xdi\n\n\n\nn\nend\n";
  r.push_back({"orvo's personal format",
               [] {
                 orvo_home();
                 copy_in("examples/orvo/cu_metal_rt.xdi");
               },
               [my] { return orvo(my); }, "cu_metal_rt.xdi", 27, 2,
               [](int line, const std::string& why) {
                 return " WARNING: cu_metal_rt.xdi, line " + std::to_string(line) + ": " + why +
                        ", the data end before it\n";
               },
               false, "", "", false, " number of data is:          408\n", ""});
  const std::string ha = "in\nha\nr.dat\n\n\n\n\nn\nend\n";
  r.push_back({"orvo's HASYLAB files",
               [] {
                 orvo_home();
                 fixtures::write_hasylab("r.dat", fixtures::Hasylab{}, 40, 9950.0, 2.0, 8979.0);
               },
               [ha] { return orvo(ha); }, "r.dat", 12, 2,
               // A header line is refused; a row ends the data before it, as in every import.
               [](int line, const std::string& why) {
                 return line < 10 ? " HASYLB ERROR: r.dat, line " + std::to_string(line) + ": " + why + "\n"
                                  : " WARNING: r.dat, line " + std::to_string(line) + ": " + why +
                                        ", the data end before it\n";
               },
               false, "", "", false, " number of data is:           40\n", ""});
  // A list of file names holds no number: a cut last name is read and warned of.
  const std::string mm = "in\nmm\n\nlist\n\nY\n\nn\nend\n";
  r.push_back({"orvo's list files",
               [] {
                 orvo_home();
                 fixtures::write_pref("      1      1", "      4", "e r t d ");
                 for (const char* f : {"a.dat", "b.dat"}) fixtures::write_scan(f, 1, 300, 8900.0, 0.5, 8979.0);
                 fixtures::write_list("list", {"a.dat", "b.dat"});
               },
               [mm] { return orvo(mm); }, "list", 0, 0, nullptr, false, "", "", false,
               " read            2. data set from: b.dat", ""});
  const std::string re = "re\nfeff0001.dat.ffc\n\n\n";
  r.push_back(
      {"orvo's column data files",
       [] {
         orvo_home();
         copy_in("examples/tools/lorvane/feff0001.dat.ffc");
       },
       [re] { return orvo(re); }, "feff0001.dat.ffc", 25, 2,
       [](int line, const std::string& why) {
         return why.starts_with("not a finite")
                    ? " WARNING: feff0001.dat.ffc, line " + std::to_string(line) + ": " + why + ": row skipped\n"
                    : " READAT ERROR: wrong file format: feff0001.dat.ffc, line " + std::to_string(line) + ": " + why +
                          "\n";
       },
       true, " READAT ERROR: feff0001.dat.ffc, line 424" + cut_tail, "", false, " number of data:          401\n", ""});
  const std::string fe = "in\nfe\nchi.dat\n\n\n\n\nn\nend\n";
  r.push_back({"orvo's FEFF chi.dat",
               [] {
                 orvo_home();
                 write_file("chi.dat", kChiDat);
               },
               [fe] { return orvo(fe); }, "chi.dat", 5, 2,
               [](int line, const std::string& why) {
                 return " WARNING: chi.dat, line " + std::to_string(line) + ": " + why + ", the data end before it\n";
               },
               false, "", "", false, " number of data:            4\n", ""});
  const std::string ma = "in\nma\nfeff0001.dat\n\n\n\n\n\n\n\n\n\n\n\nend\n";
  r.push_back({"orvo's FEFF path files",
               [] {
                 orvo_home();
                 copy_in("examples/orvo/feff0001.dat");
               },
               [ma] { return orvo(ma); }, "feff0001.dat", 20, 3,
               // The numbers after the dashed line are refused; a row of the k table ends
               // the table before it.
               [](int line, const std::string& why) {
                 return line < 13 ? " FEFCHI: feff0001.dat, line " + std::to_string(line) + ": " + why + "\n"
                                  : " WARNING: feff0001.dat, line " + std::to_string(line) + ": " + why +
                                        ", the data end before it\n";
               },
               false, "", "", false, " open: feff0001.dat.ffc\n", ""});
  const std::string mc = "re\nfeff0001.dat.ffc\n\n\nmc\ncu\nk\n\n8.979 14.581 -1.1838 -0.41385 0.031209\nend\n";
  r.push_back({"orvo's McMaster table",
               [] {
                 orvo_home();
                 copy_in("examples/tools/lorvane/feff0001.dat.ffc");
               },
               [mc] { return orvo(mc); }, "McMaster.dat", 31, 3,
               [](int line, const std::string& why) {
                 return " MCMASTR ERROR: McMaster.dat, line " + std::to_string(line) + ": " + why + "\n";
               },
               false, "", "", false,
               " are     8.97900        14.5810       -1.18380      -0.413850       0.312090E-01 correct", ""});
  // The data files of the list imports: a refused row ends that file's data.
  auto personal_files = [] {
    orvo_home();
    fixtures::write_pref("      1      1", "      4", "e r t d ");
    for (const char* f : {"a.dat", "b.dat"}) fixtures::write_scan(f, 1, 300, 8900.0, 0.5, 8979.0);
    fixtures::write_list("list", {"a.dat", "b.dat"});
  };
  auto data_end = [](const std::string& file) {
    return [file](int line, const std::string& why) {
      return " WARNING: " + file + ", line " + std::to_string(line) + ": " + why + ", the data end before it\n";
    };
  };
  r.push_back({"orvo's averaged personal-format files", personal_files, [mm] { return orvo(mm); }, "a.dat", 30, 2,
               data_end("a.dat"), false, "", "", false, " read            2. data set from: b.dat", ""});
  const std::string se = "in\nse\n\n8979\n\n\n\nlist\n\n\nn\nend\n";
  r.push_back({"orvo's rebinned personal-format files", personal_files, [se] { return orvo(se); }, "a.dat", 30, 2,
               data_end("a.dat"), false, "", "", false, " normalize average and remove excess bins\n", ""});
  const std::string mu = "in\nmu\nhlist\n\n\n\nn\nend\n";
  r.push_back({"orvo's averaged HASYLAB files",
               [] {
                 orvo_home();
                 for (const char* f : {"r1.dat", "r2.dat"})
                   fixtures::write_hasylab(f, fixtures::Hasylab{}, 40, 9950.0, 2.0, 8979.0);
                 fixtures::write_list("hlist", {"r1.dat", "r2.dat"});
               },
               [mu] { return orvo(mu); }, "r1.dat", 12, 2,
               [](int line, const std::string& why) {
                 return line < 10 ? " HASYLM ERROR: r1.dat, line " + std::to_string(line) + ": " + why + "\n"
                                  : " WARNING: r1.dat, line " + std::to_string(line) + ": " + why +
                                        ", the data end before it\n";
               },
               false, "", "", false, " merging of data\n", ""});
  const std::string a1 = "in\na1\na1.dat\n\n\n\nn\nend\n";
  r.push_back({"orvo's HASYLAB A1 files",
               [] {
                 orvo_home();
                 fixtures::write_a1("a1.dat", 300, true);
               },
               [a1] { return orvo(a1); }, "a1.dat", 60, 11, data_end("a1.dat"), false, "", "", false,
               " number of data is:          300\n", ""});
  const std::string ge = "in\nge\ng.dat\n\nt\n\nd\n4\ne r t d\n\n\nn\nend\n";
  r.push_back({"orvo's general-format files",
               [] {
                 orvo_home();
                 fixtures::write_scan("g.dat", 1, 300, 8900.0, 0.5, 8979.0);
               },
               [ge] { return orvo(ge); }, "g.dat", 30, 2, data_end("g.dat"), false, "", "", false,
               " number of data is:          300\n", ""});
  // The fit settings take their default, a personal format that does not read is asked
  // for; the personal-format import reads both parts.
  r.push_back({"orvo.pref",
               [] {
                 orvo_home();
                 copy_in("examples/orvo/cu_metal_rt.xdi");
               },
               [my] { return orvo(my); }, "orvo.pref", 1, 1,
               [](int line, const std::string& why) {
                 return " WARNING: orvo.pref, line " + std::to_string(line) + ": " + why +
                        (line <= 5 ? ", default value used\n" : ", the format is asked for\n");
               },
               false, "", "", false, " number of data is:          408\n", ""});
  // A results file read back into the pre-edge fit: orvo wrote it.
  const std::string pr = "re\nvic.xan\n\n\npr\n\n\n";
  r.push_back({"orvo's fit results files",
               [pr] {
                 orvo_home();
                 write_victoreen("vic.xan");
                 run_orvo("\n" + pr + "sa\nend\n\nend\n");
               },
               [pr] { return orvo(pr + "re\nvic.vic.res\n\nend\n\n"); }, "vic.vic.res", 22, 4,
               [](int line, const std::string& why) {
                 return " RESREA ERROR: vic.vic.res, line " + std::to_string(line) + ": " + why + "\n";
               },
               true, " RESREA ERROR: vic.vic.res, line 58" + cut_tail, "", false,
               " fitmdr: victor              fitmod: victor              \n", ""});
  // Where each file holds an integer item, an item before the last of its line, and a
  // row to cut short.
  const std::map<std::string, More> more = {
      {"rmc.par", {{9, 1}, {18, 1}, {18, 1, "only 1 of 2 numbers"}}},
      {"a measured spectrum", {{}, {100, 1}, {100, 1, "only 1 of 2 numbers"}}},
      {"rmc.ucc.1", {{2, 1}, {2, 2}, {2, 3, "only 3 of 4 numbers"}}},
      {"rmc.con", {{2, 1}, {2, 2}, {2, 4, "only 4 of 5 numbers"}}},
      {"rmc.the.1", {{1, 1}, {}, {}}},
      {"a FEFF path file", {{}, {15, 3}, {15, 4, "only 4 of 7 numbers"}}},
      {"axs.par", {{8, 1}, {8, 2}, {8, 5, "only 5 of 8 numbers"}}},
      {"rmc.coo.1", {{3, 2}, {3, 3}, {3, 4, "only 4 of 5 numbers"}}},
      {"rie.par", {{8, 1}, {8, 2}, {8, 5, "only 5 of 8 numbers"}}},
      {"rmc.aff.1", {{}, {1, 4}, {1, 5, "only 5 of 9 numbers"}}},
      {"voskira.par", {{15, 1}, {15, 2}, {15, 3, "only 3 of 4 numbers"}}},
      {"VOSKIRA's rmc.pdf", {{}, {10, 2}, {10, 2, "only 2 of 3 numbers"}}},
      {"deb.par", {{2, 1}, {8, 2}, {8, 5, "only 5 of 8 numbers"}}},
      {"VOSKIRA's measured spectrum", {{}, {30, 1}, {30, 1, "only 1 of 2 numbers"}}},
      {"dulmet's tables", {{}, {10, 2}, {10, 2, "only 2 of 3 numbers"}}},
      {"quimbrel's table", {{}, {10, 2}, {10, 4, "only 4 of 7 numbers"}}},
      {"lorvane's spectrum table", {{}, {3, 2}, {3, 4, "only 4 of 7 numbers"}}},
      {"lorvane's reference set", {{}, {30, 2}, {30, 3, "only 3 of 5 numbers"}}},
      {"transfo.par", {{5, 1}, {5, 1}, {5, 1, "only 1 of 2 numbers"}}},
      {"transformation's configuration", {{3, 2}, {3, 3}, {3, 4, "only 4 of 5 numbers"}}},
      {"a unit-cell file", {{2, 1}, {2, 2}, {2, 3, "only 3 of 4 numbers"}}},
      {"teskol.par", {{8, 1}, {6, 1}, {6, 2, "only 2 of 3 numbers"}}},
      {"teskol's configuration", {{3, 2}, {3, 3}, {3, 4, "only 4 of 5 numbers"}}},
      {"reb.par", {{3, 1}, {3, 2}, {3, 3, "only 3 of 4 numbers"}}},
      {"rebin's data", {{}, {40, 1}, {40, 1, "only 1 of 2 numbers"}}},
      {"cylinder's configuration", {{3, 2}, {3, 3}, {3, 4, "only 4 of 5 numbers"}}},
      {"substitute's configuration", {{3, 2}, {3, 3}, {3, 4, "only 4 of 5 numbers"}}},
      {"pandrel's configuration", {{3, 2}, {3, 3}, {3, 4, "only 4 of 5 numbers"}}},
      {"FORSANDE's path files", {{11, 4}, {11, 1}, {11, 3, "only 3 of 5 numbers"}}},
      {"FORSANDE's feff.inp", {{8, 1}, {8, 2}, {8, 1, "only 1 of 2 numbers"}}},
      {"transformation's triple layout", {{}, {28, 2}, {28, 2, "only 2 of 3 numbers"}}},
      {"orvo's personal format", {{}, {27, 2}, {27, 3, "only 3 of 4 numbers"}}},
      {"orvo's column data files", {{}, {25, 2}, {25, 3, "only 3 of 5 numbers"}}},
      {"orvo's FEFF chi.dat", {{}, {5, 2}, {5, 3, "only 3 of 4 numbers"}}},
      {"orvo's FEFF path files", {{8, 1}, {20, 3}, {20, 4, "only 4 of 7 numbers"}}},
      {"orvo's HASYLAB files", {{3, 1}, {12, 2}, {12, 3, "only 3 of 4 numbers"}}},
      {"orvo's McMaster table", {{}, {31, 3}, {31, 6, "only 4 of 5 numbers"}}},
      {"orvo's averaged personal-format files", {{}, {30, 2}, {30, 3, "only 3 of 4 numbers"}}},
      {"orvo's rebinned personal-format files", {{}, {30, 2}, {30, 3, "only 3 of 4 numbers"}}},
      {"orvo's averaged HASYLAB files", {{3, 1}, {12, 2}, {12, 3, "only 3 of 4 numbers"}}},
      {"orvo's HASYLAB A1 files", {{}, {60, 11}, {60, 12, "only 12 of 13 numbers"}}},
      {"orvo's general-format files", {{}, {30, 2}, {30, 3, "only 3 of 4 numbers"}}},
      {"orvo.pref", {{2, 1}, {6, 1}, {6, 1, "only 1 of 2 numbers"}}},
      {"orvo's fit results files", {{14, 9}, {22, 4}, {22, 4, "only 2 of 3 numbers"}}},
  };
  for (Reader& x : r)
    if (const auto it = more.find(x.what); it != more.end()) x.more = it->second;
  // Where the number changed is a whole number; files whose lines are read by their
  // number, not rows of a table; tables whose every line is a row.
  const Rows parameters{false, false, {}, false, {}}, blank_refused{false, true, "a blank line", false, {}};
  const std::map<std::string, Rows> rows = {
      {"rmc.par", parameters},
      {"voskira.par", parameters},
      {"transfo.par", parameters},
      {"teskol.par", parameters},
      {"reb.par", parameters},
      {"orvo.pref", parameters},
      {"orvo's fit results files", parameters},
      {"FORSANDE's feff.inp", {true, true, {}, false, {}}},
      {"rmc.coo.1", blank_refused},
      {"orvo's column data files", blank_refused},
      {"rmc.ucc.1", {false, true, "only 0 of 4 numbers", false, {}}},
      {"orvo's McMaster table", {false, true, {}, true, {}}},
      // The pre-scan that sizes the tables reads every row's index first.
      {"rie.par",
       {false,
        true,
        {},
        false,
        [](int line, const std::string& why) {
          return " SIZERIE: input error in rie.par, line " + std::to_string(line) + " (parameter row " +
                 std::to_string(line - 7) + ", diffraction data set 1): " + why + "\n";
        }}},
  };
  for (Reader& x : r)
    if (const auto it = rows.find(x.what); it != rows.end()) x.rows = it->second;
  return r;
}

const struct {
  const char* value;
  const char* why;
} kNumbers[] = {
    {"1,5", "decimal comma: 1,5"},       {"1,5E+00", "decimal comma: 1,5E+00"},   {"nan", "not a finite number: nan"},
    {"inf", "not a finite number: inf"}, {"1e999", "not a finite number: 1e999"},
};

}  // namespace

// One case of the table per reader, so that the readers run side by side.
class NumberRule : public ::testing::TestWithParam<int> {};

TEST_P(NumberRule, RefusesOrWarnsNamingFileAndLine) {
  const Reader r = readers().at(static_cast<std::size_t>(GetParam()));
  std::string plain;
  {
    TempDir dir;
    r.files();
    const ProgramRun run = r.run();
    ASSERT_EQ(run.status, 0) << r.what << "\n" << run.screen;
    EXPECT_EQ(run.screen.find("has no line end"), std::string::npos) << r.what;
    EXPECT_NE(run.screen.find(r.good), std::string::npos) << r.what << "\n" << run.screen;
    if (!r.output.empty()) plain = read_file(r.output);
    EXPECT_TRUE(r.output.empty() || !plain.empty()) << r.what;
  }
  // Files from other systems: CRLF, and a carriage return alone as old Macintosh tools
  // end their lines, read as the plain one.
  for (const char* end : {"\r\n", "\r"}) {
    TempDir dir;
    r.files();
    to_line_ends(r.file, end);
    const ProgramRun run = r.run();
    const std::string what = r.what + (end[1] ? " with CRLF" : " with CR");
    EXPECT_EQ(run.status, 0) << what << "\n" << run.screen;
    EXPECT_EQ(run.screen.find("has no line end"), std::string::npos) << what;
    EXPECT_NE(run.screen.find(r.good), std::string::npos) << what;
    EXPECT_EQ(r.output.empty() ? "" : read_file(r.output), plain) << what;
  }
  for (const auto& n : kNumbers) {
    if (r.line == 0) break;
    TempDir dir;
    r.files();
    replace_number(r, {r.line, r.item}, n.value);
    const ProgramRun run = r.run();
    EXPECT_EQ(run.status, r.stops ? 1 : 0) << r.what << ", " << n.value << "\n" << run.screen;
    expect_text(r, run, r.refused(r.line, n.why), n.value);
  }
  // A decimal comma after a whole number, and one before the last item of a line.
  for (const auto& [spot, value] : {std::pair{r.more.whole, "1,5"}, std::pair{r.more.early, "2,5"}}) {
    if (spot.line == 0) continue;
    TempDir dir;
    r.files();
    replace_number(r, spot, value);
    const ProgramRun run = r.run();
    const std::string what = std::string(value) + " at line " + std::to_string(spot.line);
    EXPECT_EQ(run.status, r.stops ? 1 : 0) << r.what << ", " << what << "\n" << run.screen;
    expect_text(r, run, r.refused(spot.line, "decimal comma: " + std::string(value)), what);
  }
  if (r.more.cut.line != 0) {
    TempDir dir;
    r.files();
    cut_row(r, r.more.cut);
    const ProgramRun run = r.run();
    EXPECT_EQ(run.status, r.stops ? 1 : 0) << r.what << ", a short row\n" << run.screen;
    expect_text(r, run, r.refused(r.more.cut.line, r.more.cut.why), "a short row");
  }
  TempDir dir;
  r.files();
  without_last_line_end(r.file);
  const ProgramRun run = r.run();
  if (r.written) {
    EXPECT_EQ(run.status, r.stops ? 1 : 0) << r.what << " cut\n" << run.screen;
    expect_text(r, run, r.cut, "cut");
  } else {
    EXPECT_EQ(run.status, 0) << r.what << " cut\n" << run.screen;
    expect_text(r, run, warning(r.file), "cut");
  }
}

// A token where a number stands that does not read as one, whatever the reason (a letter
// glued to it, a minus sign that is no ASCII one, a hexadecimal form), is refused naming
// the file, the line and the token, never read as a part of itself; the same number with a
// D exponent reads as the number it is. A comment line in a table is such a token; a blank
// line in a table is passed over, or refused where every line is a row.
TEST_P(NumberRule, TokensThatAreNoNumbersAreRefusedAndDExponentsRead) {
  const Reader r = readers().at(static_cast<std::size_t>(GetParam()));
  if (r.line == 0) GTEST_SKIP() << r.what << " holds no number";
  std::string plain;
  {
    TempDir dir;
    r.files();
    ASSERT_EQ(r.run().status, 0) << r.what;
    if (!r.output.empty()) plain = read_file(r.output);
  }
  const std::string no_number = r.rows.whole ? "not a whole number: " : "not a number: ";
  for (const char* value : {"1.5abc",
                            "\xe2\x88\x92"
                            "1.5",
                            "0x1A"}) {
    TempDir dir;
    r.files();
    replace_number(r, {r.line, r.item}, value);
    const ProgramRun run = r.run();
    EXPECT_EQ(run.status, r.stops ? 1 : 0) << r.what << ", " << value << "\n" << run.screen;
    expect_text(r, run, r.refused(r.line, no_number + value), value);
  }
  // The good run's number with a D exponent: everything as in the good run.
  auto expect_as_plain = [&](const ProgramRun& run, const std::string& what) {
    EXPECT_EQ(run.status, 0) << r.what << ", " << what << "\n" << run.screen;
    EXPECT_NE(run.screen.find(r.good), std::string::npos) << r.what << ", " << what << "\n" << run.screen;
    EXPECT_EQ(r.output.empty() ? "" : read_file(r.output), plain) << r.what << ", " << what;
  };
  if (!r.rows.whole) {
    TempDir dir;
    r.files();
    const std::string number = word_at(r, {r.line, r.item});
    replace_number(r, {r.line, r.item}, d_exponent(number));
    expect_as_plain(r.run(), d_exponent(number));
  }
  if (!r.rows.table) return;
  if (r.rows.comment_passes) {
    TempDir dir;
    r.files();
    insert_line(r, r.line, "# a comment");
    expect_as_plain(r.run(), "a comment line");
  } else {
    TempDir dir;
    r.files();
    insert_line(r, r.line, "# a comment");
    const ProgramRun run = r.run();
    EXPECT_EQ(run.status, r.stops ? 1 : 0) << r.what << ", a comment line\n" << run.screen;
    // The token named is the comment's "#", read as the number the row begins with.
    const std::string text = (r.rows.comment_refused ? r.rows.comment_refused : r.refused)(r.line, "\x01");
    const std::string head = text.substr(0, text.find('\x01')), tail = text.substr(text.find('\x01') + 1);
    const std::size_t at = run.screen.find(head);
    ASSERT_NE(at, std::string::npos) << r.what << ", a comment line: " << head << "\n" << run.screen;
    const std::string why = run.screen.substr(at + head.size(), run.screen.find('\n', at) + 1 - at - head.size());
    EXPECT_TRUE(why.starts_with("not a") && why.find('#') != std::string::npos && why.ends_with(tail))
        << r.what << ", a comment line: " << why;
  }
  TempDir dir;
  r.files();
  insert_line(r, r.line, "");
  if (!r.rows.blank_why.empty()) {
    const ProgramRun run = r.run();
    EXPECT_EQ(run.status, r.stops ? 1 : 0) << r.what << ", a blank line\n" << run.screen;
    expect_text(r, run, r.refused(r.line, r.rows.blank_why), "a blank line");
  } else {
    expect_as_plain(r.run(), "a blank line");
  }
}

// A NUL in place of the line end between two lines (a file joined or cut by a faulty copy)
// is warned of on the screen, and in the run log, naming the file and the line that holds
// it, whatever the reader then makes of the line: its second row would be lost unseen.
TEST_P(NumberRule, ANulForALineEndIsWarnedOfNamingFileAndLine) {
  const Reader r = readers().at(static_cast<std::size_t>(GetParam()));
  TempDir dir;
  r.files();
  std::vector<std::string> lines = split_lines(read_file(r.file));
  // The line before the one of the number changed (or the first) joined to the next; a
  // file of one row to a copy of it.
  const std::size_t at = r.line > 1 ? static_cast<std::size_t>(r.line - 2) : 0;
  if (lines.size() == 1) lines.push_back(lines[0]);
  ASSERT_LT(at + 1, lines.size()) << r.what;
  lines[at] += std::string(1, '\0') + lines[at + 1];
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at + 1));
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  write_file(r.file, text);
  const ProgramRun run = r.run();
  EXPECT_LE(run.status, 1) << r.what << "\n" << run.screen;
  // The name as the program took it from its list (a path file's with its directory).
  const std::string tail = ", line " + std::to_string(at + 1) + ": a NUL in the line, read as a blank";
  const std::size_t found = run.screen.find(tail);
  ASSERT_NE(found, std::string::npos) << r.what << "\n" << run.screen;
  const std::size_t begin = run.screen.rfind("\n", found) + 1;
  const std::string name = run.screen.substr(begin, found - begin);
  EXPECT_TRUE(name.starts_with(" WARNING: ") && name.ends_with(r.file)) << r.what << ": " << name;
  const std::string warning = run.screen.substr(begin, run.screen.find('\n', found) - begin + 1);
  EXPECT_EQ(warning, " " + common::nul_warning(name.substr(10), static_cast<int>(at + 1)) + "\n") << r.what;
  if (!r.log.empty() && (run.status == 0 || r.failed_log)) {
    EXPECT_NE(read_file(r.log).find(warning), std::string::npos) << r.what;
  }
}

// After the values a line of a parameter file holds, the rest is a comment whatever it
// begins with, and the run is as without it; where it begins with a number, a value the
// program does not read, every parameter file warns of it, naming the line.
TEST_P(NumberRule, CommentsAfterTheValuesOfALineChangeNothing) {
  const Reader r = readers().at(static_cast<std::size_t>(GetParam()));
  // The warning of each parameter file for the line r.line, with numbers after its values.
  const auto listed = [](const std::string& file) {
    return [file](int line) { return at_line(" WARNING: more items than read in line:", line) + " of " + file + "\n"; };
  };
  const auto plain = [](const std::string& file) {
    return [file](int line) {
      return " WARNING: more items than read in line: " + std::to_string(line) + " of " + file + "\n";
    };
  };
  const std::map<std::string, std::function<std::string(int)>> warned = {
      {"rmc.par", listed("rmc.par")},        {"rmc.con", listed("rmc.con")},
      {"axs.par", listed("axs.par")},        {"deb.par", listed("deb.par")},
      {"rie.par", listed("rie.par")},        {"voskira.par", listed("voskira.par")},
      {"transfo.par", plain("transfo.par")}, {"teskol.par", plain("teskol.par")},
      {"reb.par", plain("reb.par")},         {"orvo.pref", plain("orvo.pref")},
  };
  const auto it = warned.find(r.what);
  if (it == warned.end()) GTEST_SKIP() << r.what << " is no parameter file";
  std::string plain_output;
  {
    TempDir dir;
    r.files();
    ASSERT_EQ(r.run().status, 0) << r.what;
    if (!r.output.empty()) plain_output = read_file(r.output);
  }
  auto with_comment = [&](const std::string& comment) {
    std::vector<std::string> lines = split_lines(read_file(r.file));
    lines.at(static_cast<std::size_t>(r.line - 1)) += comment;
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    write_file(r.file, text);
  };
  for (const char* comment :
       {"  (cycles)", "  [A]", "  {x}", "  -> radii", "  +/- 0.1", "  = a", "  > 0", "  < 9",   "  : a",    "  . end",
        "  # a",      "  ! a", "  * a", "  / a",      "  , a",     "  'a",  "  \"a", "  a (A)", "  2atoms", "\t(a)"}) {
    TempDir dir;
    r.files();
    with_comment(comment);
    const ProgramRun run = r.run();
    EXPECT_EQ(run.status, 0) << r.what << ", " << comment << "\n" << run.screen;
    EXPECT_NE(run.screen.find(r.good), std::string::npos) << r.what << ", " << comment;
    EXPECT_EQ(run.screen.find("more items than read"), std::string::npos) << r.what << ", " << comment;
    EXPECT_EQ(r.output.empty() ? "" : read_file(r.output), plain_output) << r.what << ", " << comment;
  }
  for (const char* comment : {"  5 6", "  5 of them", "  -1 (A)"}) {
    TempDir dir;
    r.files();
    with_comment(comment);
    const ProgramRun run = r.run();
    EXPECT_EQ(run.status, 0) << r.what << ", " << comment << "\n" << run.screen;
    expect_text(r, run, it->second(r.line), comment);
  }
}

// A file with no rows where rows are needed (headers alone, an empty rmc.con with the
// constraints asked for) is refused naming the file, and writes no output.
TEST(NumberRule, FilesWithoutRowsAreRefusedNamingTheFile) {
  using example_files::copy_folder;
  // The first n lines of a file, the rest cut.
  auto keep_lines = [](const std::string& file, std::size_t n) {
    std::vector<std::string> lines = split_lines(read_file(file));
    lines.resize(std::min(n, lines.size()));
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    write_file(file, text);
  };
  const struct {
    const char* what;
    std::function<void()> files;
    std::function<ProgramRun()> run;
    std::string screen, output;
  } cases[] = {
      {"a measured spectrum of headers alone",
       [&] {
         rmc_test::f1_files();
         keep_lines("cu.chi", 5);
       },
       ploven, " inexp error: no data in cu.chi\n", "rmc.coo.ini.1"},
      {"an empty rmc.con with line 21 T",
       [] {
         rmc_test::f1_files(f1_with(21, "T"));
         write_file("rmc.con", "\n");
       },
       ploven, " incst: no constraint in rmc.con, though line 21 of rmc.par asks for them\n", "rmc.spe.ini.1"},
      {"rebin's data of headers alone",
       [&] {
         copy_folder("examples/tools/rebin");
         keep_lines("cu_10k.xmu", 28);
       },
       [] { return run_program(REBIN_BIN, ""); }, " rebin: no data in cu_10k.xmu after its", "reb.dat"},
      {"lorvane's reference of headers alone",
       [&] {
         copy_folder("examples/tools/lorvane");
         keep_lines("feff0001.dat.ffc", 23);
       },
       [] { return run_program(LORVANE_BIN, read_file("answers")); },
       " lorvane: no rows in feff0001.dat.ffc: no file written\n", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.files();
    const ProgramRun run = c.run();
    EXPECT_EQ(run.status, 1) << c.what << "\n" << run.screen;
    EXPECT_NE(run.screen.find(c.screen), std::string::npos) << c.what << "\n" << run.screen;
    if (!c.output.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.output)) << c.what;
    }
  }
}

// A file name longer than the 31 characters a program keeps, where it reads one from a
// file: cut, with a warning naming the file and the line (on the terminal, and in the log
// where there is one); where the cut name is that of a file, the run would read it in
// place of the one named, and it stops naming the line.
TEST(NumberRule, NamesLongerThanTheyAreKeptAreCutOrRefused) {
  const std::string longer = "a.name.of.more.than.thirty.one.characters";
  const std::string cut = longer.substr(0, 31);
  const struct {
    const char* program;
    std::function<void()> files;
    const char *file, *name;
    int line;
    const char* log;
    std::string open_error, refused;  // the stop without the cut name's file, and with it
  } cases[] = {
      {PLOVEN_BIN, [] { example_files::copy_folder("examples/ploven/exafs"); }, "rmc.par", "cu_metal_rt.xdi.chi", 29,
       "rmc.log", " inexp error: open file error " + cut + " (no such file), named in line 29 of rmc.par\n",
       " inidat: input error in line:           29 of rmc.par: file name longer than 31 characters: " + cut +
           " would be read in its place\n"},
      {VOSKIRA_BIN, [] { example_files::copy_folder("examples/tools/voskira"); }, "voskira.par", "rmc.pdf", 14, "",
       " voskira: no such file: " + cut + "\n",
       " inpar: input error in line: 14 of voskira.par: file name longer than 31 characters: " + cut +
           " would be read in its place\n"},
      {TESKOL_BIN, [] { example_files::copy_folder("examples/tools/teskol"); }, "teskol.par", "cu.coo", 3, "",
       " teskol: open file error           2 (no such file) " + cut + "\n",
       " teskol: input error in teskol.par: line 3: file name longer than 31 characters: " + cut +
           " would be read in its place\n"},
  };
  for (const auto& c : cases)
    for (const bool cut_exists : {false, true}) {
      TempDir dir;
      c.files();
      std::vector<std::string> lines = split_lines(read_file(c.file));
      std::string& l = lines.at(static_cast<std::size_t>(c.line - 1));
      ASSERT_NE(l.find(c.name), std::string::npos) << c.file << ": " << l;
      l.replace(l.find(c.name), std::string(c.name).size(), longer);
      std::string text;
      for (const std::string& s : lines) text += s + "\n";
      write_file(c.file, text);
      std::filesystem::rename(c.name, longer);
      if (cut_exists) write_file(cut, "another file\n");
      const ProgramRun run = run_program(c.program, "");
      const std::string what = std::string(c.file) + (cut_exists ? ", the cut name a file" : "");
      EXPECT_EQ(run.status, 1) << what << "\n" << run.screen;
      const std::string warning = " WARNING: " + std::string(c.file) + ", line " + std::to_string(c.line) +
                                  ": file name cut to 31 characters: " + longer + "\n";
      EXPECT_NE(run.screen.find(warning), std::string::npos) << what << "\n" << run.screen;
      if (*c.log) {
        EXPECT_NE(read_file(c.log).find(warning), std::string::npos) << what;
      }
      EXPECT_NE(run.screen.find(cut_exists ? c.refused : c.open_error), std::string::npos) << what << "\n"
                                                                                           << run.screen;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryReader, NumberRule, ::testing::Range(0, static_cast<int>(readers().size())),
                         [](const ::testing::TestParamInfo<int>& param) {
                           std::string name;
                           const std::string what = readers().at(static_cast<std::size_t>(param.param)).what;
                           for (char c : what)
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

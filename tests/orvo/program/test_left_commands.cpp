// Every command of the menu, of the import sub-menu and of the fit dialogue, left with
// "end" at each of its questions in turn (those of the files it reads and saves too),
// changes nothing: "wr" then writes the set as it was before the command, "un" gives back
// the undo copy of before it, and the command run again asks what it asked the first time
// (the windows, the fit settings and ranges, the reader's version as they were). So does
// a command that refuses its data, and at "orvo/input> " everything but a taken import.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/outfile.h"
#include "common/text.h"
#include "kernels/dataset.h"
#include "orvo/import/import_fixtures.h"
#include "orvo/program/program.h"
#include "orvo/shell/datafile.h"
#include "support/orvo_session.h"
#include "support/tempdir.h"

using testing_support::OrvoSession;
using testing_support::read_file;
using testing_support::split_lines;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// The examples orvo's chain starts from.
const char* const EXAMPLES[] = {"orvo.help", "McMaster.dat", "orvo.pref", "cu_metal_rt.xdi", "feff0001.dat"};

void copy_examples() {
  for (const char* f : EXAMPLES) std::filesystem::copy_file(std::string(SUITE_SOURCE_DIR) + "/examples/orvo/" + f, f);
}

std::string keep_as(const std::string& name) { return "wr\nn\n" + name + "\n\n"; }

// The head of a data file and its first n rows.
std::string first_rows(const std::string& text, int n) {
  const auto lines = split_lines(text);
  std::string out;
  for (int i = 0; i < orvo::NHIST + 3 + n; ++i) out += lines.at(static_cast<std::size_t>(i)) + "\n";
  return out;
}

// The copper foil through the walkthrough's chain (docs/orvo.md), each stage written by orvo under a short
// name (raw.myf, pre.pre, xan.xan, chi.chi, rsp.rsp, ksp.ksp), beside the FEFF
// first-shell reference feff0001.dat.ffc, a HASYLAB scan, an A1 file, a FEFF chi.dat and
// lists, sets of one and two rows, an empty file, and files at the names the commands
// save under, so that their saves ask before overwriting: made once, their texts kept.
const std::map<std::string, std::string>& stages() {
  static const std::map<std::string, std::string> files = [] {
    TempDir dir;
    copy_examples();
    const std::string fit = "fi\n\nend\n";
    OrvoSession s("\nin\nma\nfeff0001.dat\n\n\n\n\n\n\n\n\n\n\nmy\n\ncu_metal_rt.xdi\n\n\n\nn\nend\n" + keep_as("raw") +
                  "pr\np\n\n" + fit + "\n" + keep_as("pre") + "e0\n\n\n\n" + fit + "\n\n\n\n" + keep_as("xan") +
                  "ba\n\n\n\n\n\n\n" + fit + "\n\nn\n" + keep_as("chi") + "ff\n\n\n\n\n\nn\n3 2.5 14 4\n\n\n\n" +
                  keep_as("rsp") + "bf\n\n\nn\n1.5 3.0 0\n\n\n\n\n" + keep_as("ksp") + "end\n");
    orvo::run_orvo(s.ctx);
    // The set the undo copy is taken of: five rows of its own.
    orvo::DataSet base;
    base.npts = 5;
    for (int i = 0; i < 5; ++i) {
      base.x[i] = 1.0f + 0.5f * static_cast<float>(i);
      base.y[i] = 0.1f * static_cast<float>(i * i);
      base.err[i] = 0.01f;
    }
    base.set_labels("k*A", "chi", "0", "0");
    base.set_label(5, "error(absolute)");
    base.set_title("base");
    base.hist[0] = orvo::version_line();
    base.set_stem("base");
    base.set_type("chi");
    OrvoSession w("\n");
    EXPECT_EQ(orvo::wridat(w.ctx, base), orvo::Outcome::taken);
    fixtures::Hasylab h;
    fixtures::write_hasylab("r.dat", h, 300, 9950.0, 1.0, 8979.0);
    fixtures::write_a1("a1.dat", 401, true);
    std::string chi = "# FEFF chi.dat\n#  k chi mag phase\n       k          chi          mag           ph\n";
    for (int i = 0; i < 200; ++i) chi += " " + common::g13(0.05f * static_cast<float>(i)) + " 0.0012 0.01 0.1\n";
    write_file("chi.dat", chi);
    std::string general = "a general file\n";
    for (int i = 0; i < 60; ++i)
      general += std::to_string(8950 + i) + " 1000 " + std::to_string(400 - (i > 29 ? 100 : 0) + i % 3) + " 300\n";
    write_file("g.dat", general);
    write_file("hasylab.lst", "r.dat\nr.dat\n");
    write_file("foil.lst", "cu_metal_rt.xdi\ncu_metal_rt.xdi\n");
    std::map<std::string, std::string> out;
    for (const char* f : {"raw.myf", "pre.pre", "xan.xan", "chi.chi", "rsp.rsp", "ksp.ksp", "feff0001.dat.ffc",
                          "base.chi", "r.dat", "a1.dat", "g.dat", "chi.dat", "hasylab.lst", "foil.lst", "pre.dcn"})
      out[f] = read_file(f);
    out["ksp1.ksp"] = first_rows(out["ksp.ksp"], 1);
    out["ksp2.ksp"] = first_rows(out["ksp.ksp"], 2);
    out["raw2.myf"] = first_rows(out["raw.myf"], 2);
    out["xan1.xan"] = first_rows(out["xan.xan"], 1);
    out["empty.dat"] = "";
    for (const char* f : {"ksp.exa",
                          "ksp.gen",
                          "ksp.ad2",
                          "ksp.af2",
                          "ksp.nud",
                          "ksp.num",
                          "ksp.pcu",
                          "ksp.acu",
                          "xan.avg",
                          "xan.bav",
                          "xan.dff",
                          "xan.sft",
                          "pre.dmx",
                          "cu_metal_rt.xdi.tra",
                          "chi.dat.fef",
                          "r.dat.hsb",
                          "r.dat.hsm",
                          "a1.dat.ha1",
                          "g.dat.dat",
                          "g.dat_cal.tra",
                          "cu_metal_rt.xdi.mym",
                          "cu_metal_rt.xdi.srm"})
      out[f] = out["base.chi"];
    return out;
  }();
  return files;
}

void write_stages() {
  copy_examples();
  for (const auto& [name, text] : stages()) write_file(name, text);
}

std::string read_answers(const std::string& name) { return "re\n" + name + "\n\n\n"; }

// A data file without its first line, the time stamp.
std::string after_stamp(const std::string& text) { return text.substr(std::min(text.find('\n') + 1, text.size())); }

std::string type_of(const std::string& name) { return name.substr(name.size() - 3); }

// The screen between the keyword menus (or the fit dialogue's menus): part n is what
// the n-th command line typed showed.
std::vector<std::string> parts(const std::string& screen, const std::string& menu) {
  std::vector<std::string> out;
  std::size_t p = 0;
  for (std::size_t q; (q = screen.find(menu, p)) != std::string::npos; p = q + menu.size())
    out.push_back(screen.substr(p, q - p));
  out.push_back(screen.substr(p));
  return out;
}

const char* const MAIN_MENU = " ORVO keywords are: \n";
const char* const FIT_MENU = " (na)me fit results,  select data (ra)nge\n";

struct Case {
  std::string set;             // the data file read before the command
  std::string answers;         // the command line, then its answers to the command's end
  std::vector<int> questions;  // the answers (from 1) given at questions that take "end"
};

// The questions of a file read inside a command, from the answer (from 1) that names the
// file: "the correct filname ? [y]" and "graphics ? [n]"; of a save from its "save .. ?":
// the name, and the question before overwriting the file that is there.
std::vector<int> read_at(int name) { return {name + 1, name + 2}; }
std::vector<int> saved_at(int question) { return {question, question + 1, question + 2}; }
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  a.erase(std::unique(a.begin(), a.end()), a.end());
  return a;
}

// The command of the answers, with its import.
std::string command_of(const std::string& answers) {
  const auto lines = split_lines(answers);
  return lines[0] == "in" ? "in " + lines[1] : lines[0];
}

// The answers up to question q, "end" given there; inside the import sub-menu one more
// "end" leaves the menu after an import was left.
std::string left_at(const Case& c, int q, bool sub_menu) {
  const auto lines = split_lines(c.answers);
  std::string s;
  for (int i = 0; i < q; ++i) s += lines[i] + "\n";
  return s + "end\n" + (sub_menu && q > 1 ? "end\n" : "");
}

// The shell lines of these runs, done in the test: "!clean" removes every file but those
// a case started with, so that the command run again meets the same files; "!save"
// keeps a copy of the fit dialogue's data file.
const char* const CLEAN = "!clean\n\n";
const char* const SAVE_FIT_DATA = "!save\n\n";

void test_shell(OrvoSession& s, const std::vector<std::string>& keep) {
  s.ctx.run_shell = [keep](const std::string& cmd) {
    namespace fs = std::filesystem;
    if (cmd == "save") fs::copy_file("raw.vic.res.fit", "before.fit");
    if (cmd != "clean") return;
    std::vector<fs::path> gone;
    for (const auto& e : fs::directory_iterator("."))
      if (std::find(keep.begin(), keep.end(), e.path().filename().string()) == keep.end()) gone.push_back(e.path());
    for (const auto& g : gone) fs::remove_all(g);
  };
}

// The files of these runs need not reach the disk.
struct NoSync {
  NoSync() { common::set_output_sync(false); }
  ~NoSync() { common::set_output_sync(true); }
};

void check_menu_case(const Case& c, bool sub_menu = false) {
  const NoSync no_sync;
  const std::string name = command_of(c.answers) + " on " + c.set;
  for (int q : c.questions) {
    TempDir dir;
    write_stages();
    const std::string left = "left." + type_of(c.set);
    std::vector<std::string> keep = {left, "undone.chi"};
    for (const auto& e : std::filesystem::directory_iterator(".")) keep.push_back(e.path().filename().string());
    const std::string command = left_at(c, q, sub_menu);
    OrvoSession s("\n" + read_answers("base.chi") + "sm\n\n" + read_answers(c.set) + command + keep_as("left") +
                  "un\n" + keep_as("undone") + read_answers(c.set) + CLEAN + command + "end\n");
    test_shell(s, keep);
    const std::string at = name + ", left at answer " + std::to_string(q);
    ASSERT_EQ(orvo::run_orvo(s.ctx), 0) << at << "\n" << s.screen();
    EXPECT_EQ(after_stamp(read_file(left)), after_stamp(stages().at(c.set))) << at;
    EXPECT_EQ(after_stamp(read_file("undone.chi")), after_stamp(stages().at("base.chi"))) << at;
    // Menus before: start, re, sm, re, the command; then wr, un, wr, re, the shell line.
    const auto p = parts(s.screen(), MAIN_MENU);
    ASSERT_EQ(p.size(), 12u) << at << "\n" << s.screen();
    EXPECT_EQ(p[4], p[10]) << at;
  }
}

std::vector<Case> reduction_cases() {
  const std::string fit = "fi\n\nend\n";
  return {
      {"raw.myf", "de\n\n8800 8870\n\nn\n0.01\n\n9500\n\n", {3, 4, 6}},
      {"raw.myf", "pr\n\nn\n8790 8870\n\n" + fit + "\n", {1, 2, 4}},
      // The edge-fit table's name and overwrite questions, then the save of data - fit.
      {"pre.pre", "e0\n\n\n\n" + fit + "\n\n\ny\n\n\n\n", {1, 2, 3, 7, 8, 9, 10, 11, 12}},
      {"xan.xan", "ba\n\n\n\n\n\n\n" + fit + "\n\nn\n", {2, 3, 4, 5, 6, 12}},
      // The derivative's transform (its questions) saved.
      {"xan.xan", "ba\n\n\n\n\n\n\n" + fit + std::string(13, '\n'), std::vector<int>{13, 14, 16, 18} + saved_at(20)},
      {"xan.xan", "av\nxan.xan\n\n\n\nxan.xan\n\n\n\n\n\n\n\n\n\n",
       std::vector<int>{4, 8, 9, 10} + read_at(1) + read_at(5) + saved_at(12)},
      {"xan.xan", "bi\nxan.xan\n\n\n\nxan.xan\n\n\n\n\n\n\n\n\n\n",
       std::vector<int>{4, 8, 9, 10} + read_at(1) + read_at(5) + saved_at(12)},
      {"xan.xan", "su\nxan.xan\n\n\n\nxan.xan\n\n\n\n\n1\n1\n\n\n\n\n",
       std::vector<int>{4, 8, 9} + read_at(1) + read_at(5) + saved_at(13)},
      {"ksp.ksp", "no\nxan.xan\n\n\nchi.chi\n\n\n\n\n\nn\n", std::vector<int>{8} + read_at(1) + read_at(4)},
      {"chi.chi", "mc\ncu\nk\n\n\n\n", {3, 4}},
      {"ksp.ksp", "me\nn\n3 12\n\n" + fit + "\n", {1, 2, 3}},
  };
}

std::vector<Case> transform_cases() {
  const std::string fit = "fi\n\nend\n";
  const std::string ref = "feff0001.dat.ffc\n\n\n";
  return {
      {"chi.chi", "ff\n\n\n\n\n\nn\n3 2.5 14 4\n\n\n\n", {1, 2, 4, 6, 7, 9}},
      // With a phase reference.
      {"chi.chi", "ff\ny\n" + ref + std::string(8, '\n'), std::vector<int>{5, 6} + read_at(2)},
      {"rsp.rsp", "bf\n\n\nn\n1.5 3.0 0\n\n\n\n\n", {1, 3, 4, 6}},
      {"ksp.ksp", "cu\n" + ref + "\n\nn\n16 169\n\n" + fit + "\n\n\n\n" + fit + "\n\n\n0\n\n\n",
       std::vector<int>{4, 6, 7, 8, 12, 22, 23} + read_at(1) + saved_at(13) + saved_at(19)},
      {"ksp.ksp", "di\n" + ref + "\n12\n2.548\n0.008\n0\n0\n0\n\n\n\n4\nn\n11\n\n\n\n",
       std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17} + read_at(1)},
  };
}

std::vector<Case> structure_fit_cases() {
  const std::string fit = "fi\n\nend\n";
  const std::string ref = "feff0001.dat.ffc\n\n\n";
  return {
      {"ksp.ksp", "st\n\n\nn\n3 13\n\n1\n" + ref + "\n" + fit + "\n\n\n\nn\n",
       std::vector<int>{1, 3, 4, 5, 6, 10, 18} + read_at(7) + saved_at(15)},
      // The residual's transform.
      {"ksp.ksp",
       "st\n\n\nn\n3 13\n\n1\n" + ref + "\n" + fit + "\n\n\n\n" + "\n" + std::string(7, '\n'),
       {19, 20, 22, 24}},
      {"ksp.ksp", "ge\n\n\n\nn\n3.5 13\n\n1\n" + ref + "\n" + fit + "\n\n\n\nn\n",
       std::vector<int>{1, 2, 4, 5, 6, 7, 11, 19} + read_at(8) + saved_at(16)},
      {"ksp.ksp", "an\n\n\nn\n3.5 13\n\n1\n" + ref + "\n\n" + fit + "\n\n\n\n\n\n\n\nn\n",
       std::vector<int>{1, 3, 4, 5, 6, 10, 11, 23} + read_at(7) + saved_at(16) + saved_at(20)},
      {"ksp.ksp", "nu\n\n\nn\n3.5 13\n\n" + ref + "\n\nfi\ny\n\nend\n\n\n\n\n\n\n\n\nn\n",
       std::vector<int>{1, 3, 4, 5, 9, 10, 23} + read_at(6) + saved_at(16) + saved_at(20)},
  };
}

std::vector<Case> file_cases() {
  return {
      {"ksp.ksp", "wr\n\n\n", {1, 2}},
      {"ksp.ksp", "re\nchi.chi\n\n\n", {2, 3}},
      {"ksp.ksp", "lo\nksp.ksp\n\n\nn\n", {2, 3, 4}},
      {"ksp.ksp", "pa\nsub\n", {1}},
      {"ksp.ksp", "ini\n\n", {1}},
  };
}

std::vector<Case> import_cases() {
  return {
      {"ksp.ksp", "in\nmy\n\ncu_metal_rt.xdi\n\n\n\n\n\n\nend\n", std::vector<int>{1, 2, 4, 5} + saved_at(7)},
      {"ksp.ksp", "in\nma\nfeff0001.dat\n\n\ny\n6\n\n\n\n\n\n\n\n\n\nend\n",
       std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9, 10, 11} + saved_at(13)},
      {"ksp.ksp", "in\nfe\nchi.dat\n\n\n\n\n\n\n\nend\n", std::vector<int>{1, 3, 4, 5} + saved_at(7)},
      {"ksp.ksp", "in\nha\nr.dat\n\n\n\n\n\n\nend\n", std::vector<int>{1, 3, 4} + saved_at(6)},
      {"ksp.ksp", "in\nmu\nhasylab.lst\n\ny\n\n\n\n\nend\n", std::vector<int>{1, 3, 4} + saved_at(6)},
      {"ksp.ksp", "in\na1\na1.dat\n\n\n\n\n\n\nend\n", std::vector<int>{1, 3, 4} + saved_at(6)},
      // The data file, then its calibration companion.
      {"ksp.ksp", "in\nge\ng.dat\n\nt\n\nd\n4\ne r t c\n\n\n\n\n\n\n\nend\n",
       std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9} + saved_at(11) + std::vector<int>{14, 15}},
      {"ksp.ksp", "in\nmm\n\nfoil.lst\n\ny\n\n\n\n\nend\n", std::vector<int>{1, 2, 4, 5} + saved_at(7)},
      {"ksp.ksp", "in\nse\n\n8979\n\n\n\nfoil.lst\n\n\n\n\n\nend\n",
       std::vector<int>{1, 2, 3, 4, 5, 6, 8} + saved_at(10)},
  };
}

// The fit dialogue of "pr" (Victoreen, two parameters) after a fit and its data written.
const std::string FIT_ENTRY = "pr\n\n\nfi\n\nwr\n\n";

std::vector<Case> fit_dialogue_cases() {
  return {
      {"raw.myf", "na\nn\nother\n\n", {1, 3}},
      {"raw.myf", "ra\n8790 8850\n\n\n", {2, 3}},
      {"raw.myf", "re\nraw.vic.res\n\n", {2}},
      {"raw.myf", "ch\ny\n0.5\n\n\n", {1, 3, 4}},
      {"raw.myf", "va\nn\nf\n\n\n", {1, 3, 4}},
      {"raw.myf", "rr\n\n", {1}},
      {"raw.myf", "co\ny\n0 5\n\n\n", {1, 3, 4}},
      {"raw.myf", "wr\n\n\n", {1, 2}},
      {"raw.myf", "set\nn\n5\n\n\n\n\n", {1, 3, 4, 5, 6}},
      {"raw.myf", "er\nn\n2\n\n", {1, 3}},
      {"raw.myf", "sa\n\n", {1}},
      {"raw.myf", "pa\nsub\n", {1}},
  };
}

TEST(LeftCommands, Reduction) {
  for (const Case& c : reduction_cases()) check_menu_case(c);
}

TEST(LeftCommands, TransformsAndDistributions) {
  for (const Case& c : transform_cases()) check_menu_case(c);
}

TEST(LeftCommands, StructureFits) {
  for (const Case& c : structure_fit_cases()) check_menu_case(c);
}

// A sub-command of the fit dialogue left, refused or failed changes nothing in the
// dialogue: its data written again are the same, and the sub-command asks again what it
// asked.
void check_fit_sub(const std::string& set, const std::string& sub, const std::string& at) {
  TempDir dir;
  write_stages();
  OrvoSession s("\n" + read_answers(set) + FIT_ENTRY + SAVE_FIT_DATA + sub + sub + "wr\n\n\nend\n\nend\n");
  test_shell(s, {});
  ASSERT_EQ(orvo::run_orvo(s.ctx), 0) << at << "\n" << s.screen();
  EXPECT_EQ(after_stamp(read_file("raw.vic.res.fit")), after_stamp(read_file("before.fit"))) << at;
  // Menus before: the fit, "wr", the shell line, the sub-command twice, "wr", "end".
  const auto p = parts(s.screen(), FIT_MENU);
  ASSERT_EQ(p.size(), 8u) << at << "\n" << s.screen();
  EXPECT_EQ(p[4], p[5]) << at;
}

void check_fit_case(const Case& c) {
  const NoSync no_sync;
  const std::string name = "fit dialogue " + split_lines(c.answers)[0];
  for (int q : c.questions) check_fit_sub(c.set, left_at(c, q, false), name + ", left at answer " + std::to_string(q));
}

TEST(LeftCommands, Imports) {
  for (const Case& c : import_cases()) check_menu_case(c, true);
}

TEST(LeftCommands, FitDialogue) {
  for (const Case& c : fit_dialogue_cases()) check_fit_case(c);
}

TEST(RefusedCommands, AFitSubCommandRefusedOrFailedChangesNothing) {
  const NoSync no_sync;
  // All parameters free: nothing to correlate; a results file not there; data written
  // into a folder not there.
  for (const char* sub : {"rr\n\n", "re\nmissing.res\n\n", "wr\nn\nnodir/x\n\n"})
    check_fit_sub("raw.myf", sub, std::string("fit dialogue ") + sub);
}

TEST(LeftCommands, FilesAndDirectories) {
  for (const Case& c : file_cases()) check_menu_case(c);
}

// What a run shows after its set-up, and the data files it wrote.
struct Outcome {
  std::vector<std::string> screen;  // the parts between the keyword menus
  std::map<std::string, std::string> files;
};

// The set is read after an undo copy of base.chi was taken ("": the empty set of the
// start, after three lines that run nothing), then the answers, then "wr" under the name
// "after", "un" and "wr" again.
Outcome run_on(const std::string& set, const std::string& answers, const std::function<void()>& prepare = {}) {
  const NoSync no_sync;
  TempDir dir;
  write_stages();
  if (prepare) prepare();
  const std::string start = set.empty() ? "xx\nxx\nxx\n" : read_answers("base.chi") + "sm\n\n" + read_answers(set);
  OrvoSession s("\n" + start + answers + keep_as("after") + "un\n" + keep_as("undone") + "end\n");
  EXPECT_EQ(orvo::run_orvo(s.ctx), 0) << s.screen();
  Outcome o{parts(s.screen(), MAIN_MENU), {}};
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("after.") || name.starts_with("undone.")) o.files[name] = after_stamp(read_file(name));
  }
  return o;
}

struct Refusal {
  std::string set;      // as for run_on
  std::string answers;  // the command to where it refuses its data
  std::string message;  // the refusal
};

// A command that refuses its data changes nothing: the prompt after it, "wr" and "un"
// are those of the run without it.
void check_refusal(const Refusal& r) {
  const std::string name = split_lines(r.answers)[0] + " on " + (r.set.empty() ? "the empty set" : r.set);
  Outcome with = run_on(r.set, r.answers);
  const Outcome without = run_on(r.set, "");
  ASSERT_EQ(with.screen.size(), without.screen.size() + 1) << name;
  EXPECT_NE(with.screen[4].find(" " + r.message + "\n"), std::string::npos) << name << "\n" << with.screen[4];
  // After the set-up, whose screen names the run's directory; the first part that differs.
  for (std::size_t i = 4; i < without.screen.size(); ++i) {
    EXPECT_EQ(with.screen[i + 1], without.screen[i]) << name << ", after the command line " << i;
    if (with.screen[i + 1] != without.screen[i]) break;
  }
  EXPECT_EQ(with.files, without.files) << name;
}

std::vector<Refusal> refusals() {
  const std::string fit3 = " ERROR: fewer than 3 data to fit";
  return {
      {"", "de\n", "DGLTCH ERROR: at least 3 data points needed"},
      {"ksp2.ksp", "de\n", "DGLTCH ERROR: at least 3 data points needed"},
      {"", "e0\n", "EOFIT ERROR: at least 3 data with ascending energies needed"},
      {"ksp2.ksp", "e0\n", "EOFIT ERROR: at least 3 data with ascending energies needed"},
      {"", "sm\n", "KSMTH ERROR: at least 2 data points needed, data unchanged"},
      {"ksp1.ksp", "sm\n", "KSMTH ERROR: at least 2 data points needed, data unchanged"},
      {"", "ba\n", "BACKGR ERROR: at least 6 data above the edge with ascending E - E0 needed"},
      {"raw2.myf", "ba\n", "BACKGR ERROR: at least 6 data above the edge with ascending E - E0 needed"},
      {"ksp.ksp", "no\nxan1.xan\n\n\n", "NORXAN ERROR: at least 2 data points needed, data unchanged"},
      {"xan.xan", "su\nxan.xan\n\n\n\nraw.myf\n\n\n\n\n1\n1\n",
       "DIFFER ERROR: no common range of the two data sets, data unchanged"},
      {"", "ff\n", "FFT ERROR: fewer than 3 data to transform"},
      {"ksp2.ksp", "ff\n", "FFT ERROR: fewer than 3 data to transform"},
      {"chi.chi", "ff\n\n\n\n\n\nn\n3 0.3 0.5 4\n\n\n", "FFT ERROR: fewer than 3 data inside the window"},
      // A phase reference that cannot be read, and the transform left.
      {"chi.chi", "ff\ny\nempty.dat\n\nend\n", "FFT ERROR: no phase reference read"},
      {"", "bf\n", "BFT ERROR: fewer than 3 data to transform"},
      {"ksp2.ksp", "bf\n", "BFT ERROR: fewer than 3 data to transform"},
      {"rsp.rsp", "bf\n\n\nn\n0 0.03 0\n\n\n", "BFT ERROR: fewer than 3 data inside the window"},
      {"", "me\n", "MFPFIT ERROR: no data to fit"},
      {"", "st\n", "EXAFIT" + fit3},
      {"ksp2.ksp", "st\n", "EXAFIT" + fit3},
      // No model to confirm: the next file is asked for, and its dialogue left.
      {"ksp.ksp", "st\n\n\nn\n3 13\n\n1\nempty.dat\n\nend\nend\n", "READAT ERROR: end of file"},
      {"", "ge\n\n", "GENFIT" + fit3},
      {"ksp1.ksp", "ge\n\n", "GENFIT" + fit3},
      {"", "an\n", "ANDFIT" + fit3},
      {"ksp2.ksp", "an\n", "ANDFIT" + fit3},
      {"", "nu\n", "NUDFIT" + fit3},
      {"ksp2.ksp", "nu\n", "NUDFIT" + fit3},
      {"", "cu\n\n", "CUMFIT ERROR: fewer than 2 data"},
      {"ksp1.ksp", "cu\n", "CUMFIT ERROR: fewer than 2 data"},
      {"ksp2.ksp", "cu\nfeff0001.dat.ffc\n\n\n\n", "CUMFIT ERROR: fewer than 5 points on the common k grid"},
      {"ksp.ksp", "cu\nempty.dat\n\nend\nend\n", "READAT ERROR: end of file"},
      // A write refused at the file it would replace, or that cannot be made.
      {"ksp.ksp", "wr\nn\nksp2\n\nn\nn\n", "FILINQ exit"},
      {"ksp.ksp", "wr\nn\nnodir/x\n\n", "WRIDAT exit"},
      // A fit whose bins are all empty (the scale fixed at 0): no distribution.
      {"ksp.ksp", "nu\n\n\nn\n3.5 13\n\nfeff0001.dat.ffc\n\n\n\n\nch\ny\n0\n\nju 40\nva\nn\nf\n\nju 40\nfi\ny\n\nend\n",
       "NUDFIT ERROR: all bins are empty: no distribution"},
      {"", "di\n", "SPLICE ERROR: fewer than 2 data"},
      {"ksp1.ksp", "di\n", "SPLICE ERROR: fewer than 2 data"},
  };
}

TEST(RefusedCommands, ChangeNothing) {
  for (const Refusal& r : refusals()) check_refusal(r);
}

// The same commands taking their data change the set.
TEST(RefusedCommands, TheirResultsTakenChangeTheSet) {
  std::vector<Case> all;
  for (const auto& cases : {reduction_cases(), transform_cases(), structure_fit_cases(), import_cases()})
    all.insert(all.end(), cases.begin(), cases.end());
  for (const Case& c : all) {
    const Outcome o = run_on(c.set, c.answers);
    const std::string name = command_of(c.answers) + " on " + c.set;
    ASSERT_EQ(o.files.size(), 2u) << name;
    EXPECT_NE(o.files.begin()->second, after_stamp(stages().at(c.set))) << name;
  }
}

// At "orvo/input> " after an import only another import taken changes the set: a plot,
// the directory dialogue, an unknown word, a shell line, an import left at its first or
// a later question, or one refused, keep it with its import record (history line 3).
TEST(InputMenu, OnlyATakenImportChangesTheSet) {
  const std::string import = "in\nmy\n\ncu_metal_rt.xdi\n\n\n\nn\n";
  const Outcome imported = run_on("ksp.ksp", import + "end\n");
  ASSERT_EQ(imported.files.size(), 2u);
  const std::string& file = imported.files.at("after.myf");
  EXPECT_NE(file.find("\n# input: myform; average absolute error:  0.506912E-02 "), std::string::npos) << file;
  for (const char* action :
       {"gr\n\n", "pa\n\n", "xx\n", "!true\n\n", "ha\nr.dat\nend\n", "ha\nr.dat\n\nend\n",
        "my\n\ncu_metal_rt.xdi\nend\n", "ha\nempty.dat\n\n", "a1\nempty.dat\n\n", "ge\nempty.dat\n\n",
        "fe\nempty.dat\n\n", "ma\nempty.dat\n\n", "mu\nempty.dat\n\n\n", "my\n\nempty.dat\n\n"}) {
    const Outcome o = run_on("ksp.ksp", import + action + "end\n");
    EXPECT_EQ(o.files, imported.files) << action;
  }
  // Another import taken replaces it.
  const Outcome again = run_on("ksp.ksp", import + "fe\nchi.dat\n\n\n\n\nn\nend\n");
  EXPECT_NE(again.files.at("after.fef").find("\n# input: feffin:"), std::string::npos);
}

// A dialogue ended without a fit made, at "end" or by "n" at the question on too few
// degrees of freedom, has no result: the set, the prompt and the undo copy stay.
TEST(RefusedCommands, ADialogueWithoutAFitChangesNothing) {
  const std::string ref = "feff0001.dat.ffc\n\n\n";
  const std::string refused_dof = "fi\n\nend\n";
  const std::string unchanged = ": no fit made: data unchanged";
  const Refusal cases[] = {
      {"ksp2.ksp", "me\n\n" + refused_dof, "MFPFIT" + unchanged},
      {"ksp.ksp", "me\nn\n3 12\n\nend\n", "MFPFIT" + unchanged},
      {"ksp.ksp", "st\n\n\nn\n3 5\n\n1\n" + ref + "\n" + refused_dof, "EXAFIT" + unchanged},
      {"ksp.ksp", "st\n\n\nn\n3 13\n\n1\n" + ref + "\nend\n", "EXAFIT" + unchanged},
      {"ksp.ksp", "ge\n\n\n\nn\n3.5 5\n\n1\n" + ref + "\n" + refused_dof, "GENFIT" + unchanged},
      {"ksp.ksp", "ge\n\n\n\nn\n3.5 13\n\n1\n" + ref + "\nend\n", "GENFIT" + unchanged},
      {"ksp.ksp", "an\n\n\nn\n3.5 5\n\n1\n" + ref + "\n\n" + refused_dof, "ANDFIT" + unchanged},
      {"ksp.ksp", "an\n\n\nn\n3.5 13\n\n1\n" + ref + "\n\nend\n", "ANDFIT" + unchanged},
      {"ksp.ksp", "nu\n\n\nn\n3.5 5\n\n" + ref + "\n\n" + refused_dof, "NUDFIT: no fit made: no distribution"},
      {"ksp.ksp", "nu\n\n\nn\n3.5 13\n\n" + ref + "\n\nend\n", "NUDFIT: no fit made: no distribution"},
      {"ksp.ksp", "cu\n" + ref + "\n\nn\n16 25\n\n" + refused_dof, "CUMFIT" + unchanged},
      {"ksp.ksp", "cu\n" + ref + "\n\nn\n16 169\n\nend\n", "CUMFIT" + unchanged},
      // The amplitude's dialogue ended after the phase fit.
      {"ksp.ksp", "cu\n" + ref + "\n\nn\n16 169\n\nfi\n\nend\n\nn\nend\n", "CUMFIT" + unchanged},
  };
  for (const Refusal& r : cases) check_refusal(r);
}

// A save inside a command whose file cannot be written (its folder is not there, a
// directory stands at its name): the command keeps its result, as when the file was
// written under the name proposed, and the set keeps its name, type and records, so that
// "wr" proposes what it proposed then. The edge fit alone ends without its table.
struct Save {
  std::string set, answers;
  int name_at;            // the answer (from 1) to the name proposed
  std::string target;     // the file that name gives
  bool overwrite = true;  // a file is there: the next answer replaces it
  bool kept = true;       // the command's result stays without the file
};

std::vector<Save> saves() {
  const std::string fit = "fi\n\nend\n";
  const std::string ref = "feff0001.dat.ffc\n\n\n";
  const std::string e0 = "e0\n\n\n\n" + fit + "\n\n\ny\n\n\n\n";
  const std::string an = "an\n\n\nn\n3.5 13\n\n1\n" + ref + "\n\n" + fit + "\n\n\n\n\n\n\n\nn\n";
  const std::string nu = "nu\n\n\nn\n3.5 13\n\n" + ref + "\n\nfi\ny\n\nend\n\n\n\n\n\n\n\n\nn\n";
  const std::string cu = "cu\n" + ref + "\n\nn\n16 169\n\n" + fit + "\n\n\n\n" + fit + "\n\n\n0\n\n\n";
  const std::string ge = "in\nge\ng.dat\n\nt\n\nd\n4\ne r t c\n\n\n\n\n\n\n\nend\n";
  return {
      {"pre.pre", e0, 8, "pre.dcn", true, false},
      {"pre.pre", e0, 11, "pre.dmx"},
      {"xan.xan", "ba\n\n\n\n\n\n\n" + fit + std::string(13, '\n'), 21, "xan.sft"},
      {"xan.xan", "av\nxan.xan\n\n\n\nxan.xan\n\n\n\n\n\n\n\n\n\n", 13, "xan.avg"},
      {"xan.xan", "bi\nxan.xan\n\n\n\nxan.xan\n\n\n\n\n\n\n\n\n\n", 13, "xan.bav"},
      {"xan.xan", "su\nxan.xan\n\n\n\nxan.xan\n\n\n\n\n1\n1\n\n\n\n\n", 14, "xan.dff"},
      {"ksp.ksp", cu, 14, "ksp.pcu"},
      {"ksp.ksp", cu, 20, "ksp.acu"},
      {"ksp.ksp", "st\n\n\nn\n3 13\n\n1\n" + ref + "\n" + fit + "\n\n\n\nn\n", 16, "ksp.exa"},
      {"ksp.ksp", "ge\n\n\n\nn\n3.5 13\n\n1\n" + ref + "\n" + fit + "\n\n\n\nn\n", 17, "ksp.gen"},
      {"ksp.ksp", an, 17, "ksp.ad2"},
      {"ksp.ksp", an, 21, "ksp.af2"},
      {"ksp.ksp", nu, 17, "ksp.nud"},
      {"ksp.ksp", nu, 21, "ksp.num"},
      {"ksp.ksp", "in\nmy\n\ncu_metal_rt.xdi\n\n\n\n\n\n\nend\n", 8, "cu_metal_rt.xdi.tra"},
      {"ksp.ksp", "in\nma\nfeff0001.dat\n\n\ny\n6\n\n\n\n\n\n\n\n\n\nend\n", 14, "feff0001.dat.ffc"},
      {"ksp.ksp", "in\nfe\nchi.dat\n\n\n\n\n\n\n\nend\n", 8, "chi.dat.fef"},
      {"ksp.ksp", "in\nha\nr.dat\n\n\n\n\n\n\nend\n", 7, "r.dat.hsb"},
      {"ksp.ksp", "in\nmu\nhasylab.lst\n\ny\n\n\n\n\nend\n", 7, "r.dat.hsm"},
      {"ksp.ksp", "in\na1\na1.dat\n\n\n\n\n\n\nend\n", 7, "a1.dat.ha1"},
      {"ksp.ksp", ge, 12, "g.dat.dat"},
      {"ksp.ksp", ge, 14, "g.dat_cal.tra"},
      {"ksp.ksp", "in\nmm\n\nfoil.lst\n\ny\n\n\n\n\nend\n", 8, "cu_metal_rt.xdi.mym"},
      {"ksp.ksp", "in\nse\n\n8979\n\n\n\nfoil.lst\n\n\n\n\n\nend\n", 11, "cu_metal_rt.xdi.srm"},
      // The fit dialogue's "wr".
      {"raw.myf", FIT_ENTRY + "end\n\n", 6, "raw.vic.res.fit", false},
  };
}

TEST(RefusedCommands, ASaveThatFailsRenamesNothing) {
  for (const Save& c : saves()) {
    const std::string name = command_of(c.answers) + " saving " + c.target;
    const auto lines = split_lines(c.answers);
    const auto at = static_cast<std::size_t>(c.name_at);
    auto failing = [&](const std::string& answers) {
      std::string s;
      for (std::size_t i = 0; i < at; ++i) s += lines[i] + "\n";
      s += answers;
      if (c.kept)
        for (std::size_t i = at + (c.overwrite ? 2 : 1); i < lines.size(); ++i) s += lines[i] + "\n";
      return s;
    };
    const Outcome written = run_on(c.set, c.answers);
    const Outcome without = run_on(c.set, "");
    const Outcome nowhere = run_on(c.set, failing("n\nnodir/x\n\n"));
    const Outcome directory = run_on(c.set, failing("\ny\n"), [&] {
      std::filesystem::remove(c.target);
      std::filesystem::create_directory(c.target);
    });
    // A temporary a killed orvo left at the name is named, with what to do.
    const Outcome in_the_way =
        run_on(c.set, failing(c.overwrite ? "\ny\n" : "\n"), [&] { write_file(c.target + ".part", "left\n"); });
    // After the command: the prompt, the name "wr" proposes, the set and the undo copy,
    // as after the file written (or, the table not written, as without the command).
    const Outcome& same = c.kept ? written : without;
    const std::size_t shift = c.kept ? 0 : 1;
    for (const Outcome* o : {&nowhere, &directory, &in_the_way}) {
      const std::string how = name + (o == &nowhere     ? " into a folder not there"
                                      : o == &directory ? " over a directory"
                                                        : " with a temporary in the way");
      ASSERT_EQ(o->screen.size(), same.screen.size() + shift) << how;
      const std::string said = o == &in_the_way ? " FILOPN: " + c.target + ".part is in the way of " + c.target +
                                                      " (a file of this user): " + c.target + " not written; remove " +
                                                      c.target + ".part after checking what made it\n"
                                                : " FILOPN could not open file: ";
      EXPECT_NE(o->screen[4].find(said), std::string::npos) << how << o->screen[4];
      EXPECT_EQ(o->screen[5].find("nodir"), std::string::npos) << how;
      for (std::size_t i = 5; i < o->screen.size(); ++i)
        EXPECT_EQ(o->screen[i], same.screen[i - shift]) << how << ", part " << i;
      EXPECT_EQ(o->files, same.files) << how;
    }
  }
}

}  // namespace

namespace {

// The set read, the answers, then what check finds in the run's directory.
void in_run(const std::string& set, const std::string& answers, const std::function<void()>& prepare,
            const std::function<void(int status, const std::string& screen)>& check) {
  const NoSync no_sync;
  TempDir dir;
  write_stages();
  if (prepare) prepare();
  OrvoSession s("\n" + read_answers(set) + answers);
  const int status = orvo::run_orvo(s.ctx);
  check(status, s.screen());
}

bool no_temporaries() {
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().ends_with(".part")) return false;
  return true;
}

// A command that saves two files (the first at answer first_at, from 0, the second at
// second_at, each with the question before overwriting the stage's file there), and the
// files of its fits that stand whatever it does.
struct TwoSaves {
  std::string command;  // as the loop names it
  std::string set, answers;
  std::size_t first_at;
  std::string first;  // the file of the first save, under the name proposed
  std::size_t second_at;
  std::string second_as_out;  // the second file when the first was written as "out"
  std::string fits;           // the fits' results files that stand after the first save
  std::string prompt;         // after the second save failed
};

std::vector<TwoSaves> two_saves() {
  const std::string fit = "fi\n\nend\n";
  const std::string ref = "feff0001.dat.ffc\n\n\n";
  return {
      {"e0", "pre.pre", "e0\n\n\n\n" + fit + "\n\n\ny\n\n\n\n", 8, "pre.dcn", 11, "out.dmx", "pre.e00.res",
       "orvo(out.xan)> "},
      {"an", "ksp.ksp", "an\n\n\nn\n3.5 13\n\n1\n" + ref + "\n\n" + fit + "\n\n\n\n\n\n\n\nn\n", 17, "ksp.ad2", 21,
       "out.af2", "ksp.an2.res", "orvo(out.af2)> "},
      {"nu", "ksp.ksp", "nu\n\n\nn\n3.5 13\n\n" + ref + "\n\nfi\ny\n\nend\n\n\n\n\n\n\n\n\nn\n", 17, "ksp.nud", 21,
       "out.num", "ksp.nun.res", "orvo(out.nur)> "},
      // The set keeps its name: the saves are named after a copy of it.
      {"cu", "ksp.ksp", "cu\n" + ref + "\n\nn\n16 169\n\n" + fit + "\n\n\n\n" + fit + "\n\n\n0\n\n\n", 14, "ksp.pcu",
       20, "out.acu", "ksp.pcu.res", "orvo(ksp.cum)> "},
      // The import's data file, then its calibration companion.
      {"in", "ksp.ksp", "in\nge\ng.dat\n\nt\n\nd\n4\ne r t c\n\n\n\n\n\n\n\nend\n", 12, "g.dat.dat", 14, "out_cal.tra",
       "", "orvo(out.dat)> "},
  };
}

std::string first_lines(const std::string& answers, std::size_t n) {
  const auto lines = split_lines(answers);
  std::string s;
  for (std::size_t i = 0; i < n && i < lines.size(); ++i) s += lines[i] + "\n";
  return s;
}

std::string lines_from(const std::string& answers, std::size_t from) {
  const auto lines = split_lines(answers);
  std::string s;
  for (std::size_t i = from; i < lines.size(); ++i) s += lines[i] + "\n";
  return s;
}

}  // namespace

// The input ends after the first save of a command: the command is given back, and so is
// its save: the file it would have replaced stands as it was, no temporary is left, and
// the loop names the save not written and the fits' results that stand.
TEST(FailedSaves, TheEndOfInputAfterTheFirstSaveWritesNoneOfTheSaves) {
  for (const TwoSaves& c : two_saves()) {
    in_run(c.set, first_lines(c.answers, c.first_at + 2), {}, [&](int status, const std::string& screen) {
      EXPECT_EQ(status, 1) << c.command;
      EXPECT_EQ(read_file(c.first), stages().at(c.first)) << c.command;
      EXPECT_TRUE(no_temporaries()) << c.command;
      const std::string head = "\n \"" + c.command + "\" was left: ";
      EXPECT_TRUE(testing_support::in_order(
          screen, {" input ended inside \"" + c.command + "\": the command is left, and orvo stops",
                   head + "its saves are not written: " + c.first + "\n"}))
          << c.command << "\n"
          << screen.substr(screen.size() - std::min<std::size_t>(screen.size(), 600));
      EXPECT_EQ(screen.find(head + "the files it wrote stand: " + c.fits + "\n") != std::string::npos, !c.fits.empty())
          << c.command << "\n"
          << screen.substr(screen.size() - std::min<std::size_t>(screen.size(), 600));
    });
  }
}

// The first save written under a name typed, the second failing (a directory at the name
// it proposes): the command keeps its result and the first file, and the set is named by
// that file (or, for "cu", keeps its own name).
TEST(FailedSaves, ASecondSaveThatFailsKeepsTheFirst) {
  for (const TwoSaves& c : two_saves()) {
    const std::string answers = first_lines(c.answers, c.first_at) + "n\nout\n\n" +
                                first_lines(lines_from(c.answers, c.first_at + 2), c.second_at - c.first_at - 2) +
                                "\ny\n" + lines_from(c.answers, c.second_at + 2) + "end\n";
    const std::string first_as_out = "out" + c.first.substr(c.first.size() - 4);
    in_run(
        c.set, answers, [&] { std::filesystem::create_directory(c.second_as_out); },
        [&](int status, const std::string& screen) {
          EXPECT_EQ(status, 0) << c.command << "\n" << screen;
          EXPECT_NE(screen.find(" FILOPN could not open file:           21 (is a directory) " + c.second_as_out),
                    std::string::npos)
              << c.command << "\n"
              << screen;
          EXPECT_NE(screen.find(c.prompt), std::string::npos) << c.command << "\n" << screen;
          EXPECT_EQ(read_file(first_as_out).substr(0, 2), "# ") << c.command;
          EXPECT_TRUE(std::filesystem::is_directory(c.second_as_out)) << c.command;
          EXPECT_EQ(read_file(c.first), stages().at(c.first)) << c.command;
          EXPECT_TRUE(no_temporaries()) << c.command;
        });
  }
}

// The edge fit's table cannot be written after the fit wrote its results: the command
// fails and is given back, and the loop says that the results file stands.
TEST(FailedSaves, AnEdgeFitWithoutItsTableNamesTheResultsThatStand) {
  const TwoSaves e0 = two_saves().front();
  const std::string answers = first_lines(e0.answers, e0.first_at) + "\ny\n" + "end\n";
  in_run(
      e0.set, answers,
      [] {
        std::filesystem::remove("pre.dcn");
        std::filesystem::create_directory("pre.dcn");
      },
      [&](int status, const std::string& screen) {
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(testing_support::in_order(
            screen, {" EOFIT: I/O error\n EOFIT: exit\n", " \"e0\" failed: the files it wrote stand: pre.e00.res\n",
                     "orvo(pre.pre)> "}))
            << screen;
        EXPECT_TRUE(std::filesystem::exists("pre.e00.res"));
      });
}

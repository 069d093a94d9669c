// orvo, every command that reads a file, given a file it refuses (or takes in part, or
// names so that a default would fall on another file), then the user's next commands
// at their defaults: "wr", "un", "wr", a second "re" of a bad file, "wr", "lo". No file
// on disk changes that the user did not name; the data files the user read come back
// with the rows they had. A save inside a command that cannot write its file gives the
// set no name of a file never written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/text.h"
#include "support/e2e.h"
#include "support/faults.h"
#include "support/tempdir.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A column data file as orvo writes it: rows from x0 in steps of dx; a line that is no
// row before row bad_at; without its last line end when cut.
std::string data_file(const std::string& name, int rows, float x0, int bad_at = -1, bool cut = false) {
  std::string s = "# 10:11:12  1/ 2/26  " + common::pad(name, 256) + "\n# " + common::pad(name + " data", 80) + "\n";
  s += "# " + common::pad("orvo version: 3.9 X64 ZV250121", 80) + "\n";
  for (int i = 2; i <= 20; ++i)
    s += "# " + common::pad(i == 3 ? "input: myform; average absolute error:  0.100000E-02" : "", 80) + "\n";
  s += " E/eV          ln(I0/I)      u             v             error(absolut \n";
  for (int i = 0; i < rows; ++i) {
    if (i == bad_at) s += " scan restarted\n";
    const float x = x0 + 0.5f * static_cast<float>(i);
    const float y = 0.8f + std::atan((x - 8979.0f) / 1.5f) / 3.14159265f;
    s += " " + common::g13(x) + " " + common::g13(y) + " " + common::g13(0.0f) + " " + common::g13(0.0f) + " " +
         common::g13(0.001f) + " \n";
  }
  if (cut) s.pop_back();
  return s;
}

// data.ksp, a filtered chi(k) with its transform records, made by orvo from the FEFF
// path of the examples, once.
const std::string& filtered_chi() {
  static const std::string ksp = [] {
    TempDir dir;
    copy_in("examples/orvo/feff0001.dat");
    const std::string ma = "ma\nfeff0001.dat\n\n\ny\n6\n\n\n\ny\n0.008\n\n\n\n\nn\ndata\n\n";
    const std::string filter = "ff\n\n\n\n\n\nn\n3 2.5 15.5 4\n\n\n\nbf\n\n\nn\n1.2 3.5 0\n\n\n\n\nwr\n\n";
    run_orvo("\nin\n" + ma + "end\nre\ndata.ffc\n\n\n" + filter + "end\n");
    return read_file("data.ksp");
  }();
  return ksp;
}

// The types a command, an import or the log book gives a name: a refused read left in
// the set would be written under one of them.
const char* const TYPES[] = {"raw", "dgl", "pre", "xan", "ksm", "avg", "dff", "bav", "chi", "nxa", "mcm", "opt",
                             "rsp", "ksp", "exr", "mfp", "nur", "cum", "dis", "hsb", "fef", "hsm", "ha1", "dat",
                             "myf", "mum", "srm", "ffc", "tra", "flu", "ses", "fit", "exa", "and", "gen"};

struct Case {
  const char* name;
  std::string command;               // the command and its answers, the bad file among them
  std::string shown;                 // what the screen shows of the refusal
  std::vector<std::string> stems;    // names a set left behind could be written under
  std::string data = "g.xan";        // the set read before the command
  std::string written = "";          // the file of the first "wr" (default: data)
  std::string first_write = "\n\n";  // its answers
  std::string book_of = "";          // the data file of "lo" (default: data)
};

void write_fixtures() {
  write_file("a.xan", data_file("a.xan", 90, 8910.0f));
  write_file("g.xan", data_file("g.xan", 120, 8900.0f));
  write_file("data.ksp", filtered_chi());
  write_file("bad.xan", data_file("bad.xan", 200, 8900.0f, 76));
  write_file("cut.xan", data_file("cut.xan", 120, 8900.0f, -1, true));
  write_file("big.xan", data_file("big.xan", 3000, 8000.0f));
  write_file("cu_10k_chi", data_file("cu_10k_chi", 40, 8900.0f));
  write_file("run.ses", data_file("run.ses", 40, 8900.0f));
  std::string ksp = data_file("bad.ksp", 60, 0.0f, 40);
  write_file("bad.ksp", ksp);
  write_file("nodata.dat", "a title only\n");
  write_file("garbage.dat", "not a hasylab file\nat all\n");
  write_file("mu.lst", "none.dat\n");
  std::string scan = "a test scan\n";
  for (int i = 0; i < 60; ++i)
    scan += common::fmt_f(8950.0f + static_cast<float>(i), 10, 3) + " " +
            common::g13(0.5f + std::atan((static_cast<float>(i) - 29.0f) / 1.5f) / 3.14159265f) + "\n";
  write_file("scan1.dat", scan);
  write_file("mm.lst", "scan1.dat\nnone.dat\n");
  // A bad first row: the data end before it, none left.
  std::string chi = "# feff chi\n#  k chi mag phase\n";
  for (int i = 0; i < 200; ++i)
    chi += " " + common::g13(0.05f * static_cast<float>(i)) + (i == 0 ? " 0.0012x" : " 0.0012") + " 0.01 0.1\n";
  write_file("badchi.dat", chi);
  copy_in("examples/orvo/feff0001.dat", "badfeff.dat");
  auto path = read_lines("badfeff.dat");
  path[12][15] = 'x';  // the k table's first row: the data end before it, none left
  std::string text;
  for (const auto& l : path) text += l + "\n";
  write_file("badfeff.dat", text);
}

const std::string FIT_DATA = "data.ksp";

std::vector<Case> cases() {
  // A reference refused has no model to confirm: the next file's dialogue is left.
  const std::string leave_ref = "bad.ksp\n\nend\nend\n";
  return {
      {"re, a line that is no row",
       "re\nbad.xan\n\n",
       " READAT ERROR: wrong file format: bad.xan, line 100: ",
       {"bad"}},
      {"re, a file cut in its last row", "re\ncut.xan\n\n", " READAT ERROR: cut.xan, line 143: ", {"cut"}},
      {"re, rows beyond the set's capacity",
       "re\nbig.xan\n\n\n",
       " WARNING: more than 2048 rows",
       {"big"},
       "g.xan",
       "big2.xan",
       "\n\n\nbig2.xan\n\n"},
      {"re, a name without its point",
       "re\ncu_10k_chi\n\n\n",
       " data are of type chi\n",
       {"cu_10k"},
       "g.xan",
       "cu_10k_chi.chi"},
      {"re and lo of a data file named .ses",
       "re\nrun.ses\n\n\n",
       " data are of type ses\n",
       {"run"},
       "g.xan",
       "run.ses",
       "\n\n",
       "run.ses"},
      {"av", "av\ng.xan\n\n\n\nbad.xan\n\nend\n", " AVERAG: exit\n", {"bad"}},
      {"bi", "bi\ng.xan\n\n\n\nbad.xan\n\nend\n", " BINAVG: exit\n", {"bad"}},
      {"su", "su\ng.xan\n\n\n\nbad.xan\n\nend\n", " DIFFER: exit\n", {"bad"}},
      {"no", "no\nbad.xan\n\n", " NORXAN: exit\n", {"bad"}},
      {"ff, its phase reference", "ff\ny\nbad.xan\n\nend\n", " FFT ERROR: no phase reference read\n", {"bad"}},
      {"mc, no McMaster table", "mc\n1 1 1 1 1\nend\n", " MCMASTR ERROR: there is no \"McMaster.dat\" !\n", {}},
      {"st", "st\n\n\n\n1\n" + leave_ref, " EXAFIT: exit\n", {"bad"}, FIT_DATA},
      {"ge", "ge\n\n\n\n\n1\n" + leave_ref, " GENFIT: exit\n", {"bad"}, FIT_DATA},
      {"an", "an\n\n\n\n1\n" + leave_ref, " ANDFIT: exit\n", {"bad"}, FIT_DATA},
      {"nu", "nu\n\n\n\n" + leave_ref, " NUDFIT: exit\n", {"bad"}, FIT_DATA},
      {"cu", "cu\n" + leave_ref, " CUMFIT: exit\n", {"bad"}, FIT_DATA},
      {"di", "di\n" + leave_ref, " SPLICE: exit\n", {"bad"}, FIT_DATA},
      {"in my", "in\nmy\n\nnodata.dat\n\nend\n", " MYFORM: no data\n", {"nodata.dat"}},
      {"in ge", "in\nge\nnodata.dat\n\n\nend\n", " GENERL ERROR: end of file before a data line\n", {"nodata.dat"}},
      {"in ha", "in\nha\ngarbage.dat\n\nend\n", " HASYLB ERROR: read format error\n", {"garbage.dat"}},
      {"in a1", "in\na1\ngarbage.dat\n\nend\n", " HASA1 ERROR: no \" Col\" lines", {"garbage.dat"}},
      {"in mu", "in\nmu\nmu.lst\n\n\nend\n", " HASYLM: open/close file error: none.dat\n", {"none.dat"}},
      {"in mm", "in\nmm\n\nmm.lst\n\n\nend\n", " MMFORM: open/close file error none.dat\n", {"none.dat", "scan1.dat"}},
      {"in se",
       "in\nse\n\n8979\n\n\n\nmm.lst\n\nend\n",
       " SEREME: open/close file error none.dat\n",
       {"none.dat", "scan1.dat"}},
      {"in fe", "in\nfe\nbadchi.dat\n\n\nend\n", " FEFFIN: exit\n", {"badchi.dat"}},
      {"in ma", "in\nma\nbadfeff.dat\n\n\nend\n", " FEFCHI: input error\n", {"badfeff.dat"}},
      {"lo, a header cut short", "lo\nnodata.dat\n\n", " SESSION ERROR: end of file in the header", {"nodata"}},
  };
}

std::map<std::string, std::string> files_here() {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator("."))
    if (e.is_regular_file()) files[e.path().filename().string()] = read_file(e.path().string());
  return files;
}

// A data file written back by "wr": the same lines but its first, the stamp.
std::string without_stamp(const std::string& text) { return text.substr(text.find('\n') + 1); }

}  // namespace

TEST(RefusedReads, NoDefaultAnswerWritesOverAFileTheUserDidNotName) {
  ASSERT_FALSE(filtered_chi().empty());
  for (const Case& c : cases()) {
    TempDir dir;
    write_fixtures();
    std::vector<std::string> stems = c.stems;
    for (const char* s : {"g", "a", "data"}) stems.push_back(s);
    // Data files, so that the log book's name passes them over as well.
    for (const auto& stem : stems)
      for (const char* type : TYPES)
        if (!fs::exists(stem + "." + type)) write_file(stem + "." + type, "# precious " + stem + "." + type + "\n");
    const auto before = files_here();
    const std::string book_of = c.book_of.empty() ? c.data : c.book_of;
    ProgramRun run =
        run_orvo("\nre\na.xan\n\n\nde\n\n8910 8950\n\n\n9999\n\nre\n" + c.data + "\n\n\n" + c.command + "wr\n" +
                 c.first_write + "un\nwr\n\n\nre\nbad.xan\n\nwr\n\n\nlo\n" + book_of + "\n\n\nn\nend\n");
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_NE(run.screen.find(c.shown), std::string::npos) << c.name << "\n" << run.screen;
    // Each "wr" wrote a set read whole under its own name: after the command the one
    // read before it (or by it), after "un" and after the second "re" the one before "de".
    const std::string written = c.written.empty() ? c.data : c.written;
    EXPECT_EQ(count_of(run.screen, " open: " + written + "\n"), 1) << c.name << "\n" << run.screen;
    EXPECT_EQ(count_of(run.screen, " open: a.xan\n"), 2) << c.name << "\n" << run.screen;
    EXPECT_NE(run.screen.find(" is " + (c.book_of.empty() ? c.data : c.book_of) + ".ses\n"), std::string::npos)
        << c.name << "\n"
        << run.screen;
    const std::vector<std::string> rewritten = {"a.xan", c.data, written};
    const auto after = files_here();
    for (const auto& [name, text] : before) {
      ASSERT_TRUE(after.count(name)) << c.name << ": " << name;
      if (std::find(rewritten.begin(), rewritten.end(), name) != rewritten.end())
        EXPECT_EQ(without_stamp(after.at(name)), without_stamp(text)) << c.name << ": " << name;
      else
        EXPECT_EQ(after.at(name), text) << c.name << ": " << name;
    }
  }
}

// "su" of g.xan and h.xan, its difference saved under a name typed into a folder that is
// not there, onto a full disk or past the file size limit: the command keeps the
// difference, the prompt names the set as after the save declined, "wr" with Enter
// proposes that name and writes the same file; nothing is left of the failed file.
TEST(FailedSaves, ASaveInsideACommandRenamesNothing) {
  const std::string su = "\nre\ng.xan\n\n\nsu\ng.xan\n\n\n\nh.xan\n\n\n\n\n1\n1\n\n";
  const std::string wr = "wr\n\n\nend\n";
  const std::string shown = "orvo(g.dff)>  \n is g\n the correct filname ? [y] \n open: g.dff\n";
  auto setup = [] {
    write_file("g.xan", data_file("g.xan", 120, 8900.0f));
    write_file("h.xan", data_file("h.xan", 120, 8900.0f));
  };
  std::string declined_file;
  {
    TempDir dir;
    setup();
    const ProgramRun run = run_orvo(su + "n\n" + wr);
    ASSERT_EQ(run.status, 0) << run.screen;
    ASSERT_NE(run.screen.find(shown), std::string::npos) << run.screen;
    declined_file = without_stamp(read_file("g.dff"));
  }
  {
    TempDir dir;
    setup();
    const ProgramRun run = run_orvo(su + "y\nn\nnodir/diff\n\n" + wr);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(in_order(run.screen, {" WRIDAT open/close file error nodir/diff.dff\n WRIDAT exit\n", shown}))
        << run.screen;
    EXPECT_EQ(run.screen.find("orvo(nodir"), std::string::npos) << run.screen;
    EXPECT_EQ(without_stamp(read_file("g.dff")), declined_file);
  }
  {
    // The proposed name written onto a full disk; the "wr" after it finds room again.
    SKIP_WITHOUT_FAULTS();
    TempDir dir;
    setup();
    const FaultRun run = run_faulted(ORVO_BIN, su + "y\n\n" + wr, {"g.dff", "enospc", 1, 100});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(
        in_order(run.screen, {" FILCLS error: could not close file:           28 (no space left on the device)\n"
                              " WRIDAT open/close file error g.dff\n WRIDAT exit\n",
                              shown}))
        << run.screen;
    EXPECT_EQ(without_stamp(read_file("g.dff")), declined_file);
  }
}

TEST(FailedSaves, ASaveAtTheFileSizeLimitRenamesNothing) {
  TempDir dir;
  write_file("g.xan", data_file("g.xan", 120, 8900.0f));
  write_file("h.xan", data_file("h.xan", 120, 8900.0f));
  const std::string su = "\nre\ng.xan\n\n\nsu\ng.xan\n\n\n\nh.xan\n\n\n\n\n1\n1\n\n";
  // 8 kB hold the plot's data, not the difference's file of 113 rows.
  const FaultRun run = run_limited(ORVO_BIN, su + "y\nn\ndiff\n\nwr\n\n\nend\n", 8);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(
      in_order(run.screen, {" open: diff.dff\n", " FILCLS error: could not close file:           27 (file too large)\n",
                            " WRIDAT open/close file error diff.dff\n WRIDAT exit\n",
                            "orvo(g.dff)>  \n is g\n the correct filname ? [y] \n open: g.dff\n"}))
      << run.screen;
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_FALSE(e.path().filename().string().starts_with("diff")) << e.path();
}

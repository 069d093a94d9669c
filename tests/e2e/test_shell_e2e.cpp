// orvo's command shell run as a program: start-up, data files, undo, plots, help,
// shell lines, log book, end of input and bad input.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/format.h"
#include "common/text.h"
#include "kernels/dataset.h"
#include "orvo/shell/datafile.h"
#include "support/e2e.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A data file as orvo writes it (current layout) or as an old version did (history
// lines without their "# ").
std::string data_file(const std::string& version, bool old_layout, int rows, int columns = 5) {
  std::string s = "# 10:11:12  1/ 2/26  " + common::pad("sample.xan", 256) + "\n";
  s += "# " + common::pad("Cu foil, room temperature", 80) + "\n";
  s += "# " + common::pad(version, 80) + "\n";
  for (int i = 2; i <= 20; ++i) {
    std::string h = i == 3 ? "input: myform; average absolute error:  0.123000E-02" : "";
    // Only these 19 lines differ between the layouts; stamp, title and version keep their "# " in
    // both.
    s += (old_layout ? "" : "# ") + common::pad(h, 80) + "\n";
  }
  s += " E/eV          ln(I0/I)      u             v             error(absolut \n";
  for (int i = 0; i < rows; ++i) {
    // Each column changes in its own way, so a swapped or dropped column shows. Row 0 gives 8900,
    // 1/3, 0, 1.0e7 and 0.001; the fourth column stays below 2^24, where a float still holds every
    // whole number exactly.
    float v[5] = {8900.0f + 0.5f * i, 1.0f / (3.0f + i), -2.5e-5f * i, 1.0e7f + i, 0.001f};
    std::string row = " ";
    // Fewer than 5 columns make rows that end early, which the reader has to refuse.
    for (int c = 0; c < columns; ++c) row += common::g13(v[c]) + " ";
    s += row + "\n";
  }
  return s;
}

// Has to match kernels::version_line() up to the padding: orvo puts its own version line into a
// file it writes, and the round trips compare that line with the one given here. When the
// program's version changes, this string must follow.
const char* const CURRENT = "orvo version: 3.9 X64 ZV250121";

}  // namespace

// The empty first line of the input answers the question for a data directory, here and in the
// other scripts that begin with a line end; "end" then leaves the prompt.
TEST(OrvoStart, FreshDirectoryBannerPreferencesMenuPrompt) {
  TempDir dir;
  ProgramRun run = run_orvo("\nend\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(in_order(
      run.screen,
      {" orvo:\n", " program to analyze xafs data\n", " " + kernels::version_line() + "\n",
       " on:       unix (Mac OS X 10.14) \n", " output for graphics: to gnuplot\n",
       "open file \"gorvo\" with a graphics program\n", " open preferences file \"orvo.pref\"\n",
       " no preferences file found, setting to default values\n", " new preference file created: orvo.pref\n",
       " current directory: " + dir.path() + "\n", " new directory (for data analysis): \n", " directory not changed\n",
       "you may change the default settings for\n", " " + dir.path() + "\n", " ORVO keywords are: \n",
       " (in)put,                   (de)glitching \n", " (he)lp                     (end)\n", " \norvo> "}))
      << run.screen;
  // Compared whole, so a changed default, number format or order of the preferences fails here.
  EXPECT_EQ(read_file("orvo.pref"),
            "   0.00000    \n     20\n  0.100000E-02\n  0.100000E-02\n      2\n      1      1\n      2\ne x \n");
  // A second start reads the file and creates nothing.
  ProgramRun again = run_orvo("\nend\n");
  EXPECT_EQ(count_of(again.screen, "no preferences file found"), 0);
}

// "-h" or "--help" answers with a few lines and touches no file: no orvo.pref, no plot,
// and no answer is read.
TEST(OrvoStart, HelpTouchesNoFile) {
  TempDir dir;
  for (const char* flag : {" -h", " --help"}) {
    // The answers are there for a program that starts in spite of the flag: it would show its
    // prompt and end, and the checks on the screen and the empty directory would catch it.
    ProgramRun run = run_program(std::string(ORVO_BIN) + flag, "\nend\n");
    EXPECT_EQ(run.status, 0) << flag;
    EXPECT_EQ(run.screen.substr(0, 6), "orvo: ") << flag;
    EXPECT_NE(run.screen.find("README.md"), std::string::npos) << flag;
    EXPECT_EQ(run.screen.find("orvo> "), std::string::npos) << flag;
    EXPECT_TRUE(fs::is_empty(dir.path())) << flag;
  }
  // A word beside the help, or alone, is refused as an unknown option is: no run.
  for (const char* args : {" other --help", " x"}) {
    ProgramRun run = run_program(std::string(ORVO_BIN) + args, "\nend\n");
    EXPECT_EQ(run.status, 2) << args;
    // Cuts out the first word after the leading blank. For " other --help" the next blank is at 6,
    // so 5 characters from 1 give "other"; for " x" none is found, the count becomes huge and
    // substr stops at the end of the string, giving "x".
    const std::string word = std::string(args).substr(1, std::string(args).find(' ', 1) - 1);
    EXPECT_EQ(run.screen, "orvo: unexpected argument " + word + "\nusage: orvo [-h | --help]\n") << args;
    EXPECT_TRUE(fs::is_empty(dir.path())) << args;
  }
}

TEST(OrvoDataFile, ReadThenWriteUnderANewNameKeepsHeaderAndRows) {
  TempDir dir;
  write_file("sample.xan", data_file(CURRENT, false, 40));
  // "n" declines the proposed name and "copy" replaces it; the type is not typed but taken from
  // the set, hence copy.xan.
  ProgramRun run = run_orvo("\nre\nsample.xan\n\n\nwr\nn\ncopy\n\nend\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(in_order(run.screen, {" data are of type xan\n", " Cu foil, room temperature",
                                    " number of data:           40\n", "orvo(sample.xan)> ", " open: copy.xan\n",
                                    " writing            5 columns and           40 rows\n", "orvo(copy.xan)> "}))
      << run.screen;
  auto in = split_lines(data_file(CURRENT, false, 40));
  auto out = read_lines("copy.xan");
  ASSERT_EQ(out.size(), in.size());
  // 21 characters of stamp and 256 of name. Index 20 is the last blank before the name, so the
  // next check also fixes where the name begins.
  EXPECT_EQ(out[0].size(), 277u);
  EXPECT_EQ(out[0].substr(20, 9), " copy.xan");
  // Starts at 1 because the first line carries the time of writing and the new name.
  for (std::size_t i = 1; i < in.size(); ++i) EXPECT_EQ(out[i], in[i]) << "line " << i + 1;
}

TEST(OrvoDataFile, OldLayoutIsReadAndWrittenInTheCurrentOne) {
  TempDir dir;
  write_file("old.raw", data_file("orvo version: 1.4", true, 3));
  ProgramRun run = run_orvo("\nre\nold.raw\n\n\nwr\n\n\nend\n");
  auto out = read_lines("old.raw");
  // 23 header lines and 3 rows: no history line was lost or taken for a row when its "# " was
  // missing.
  ASSERT_EQ(out.size(), 26u);
  EXPECT_EQ(out[2], "# " + kernels::version_line());
  EXPECT_EQ(common::rtrim(out[4]), "# input: myform; average absolute error:  0.123000E-02");
  EXPECT_NE(run.screen.find("orvo(old.raw)> "), std::string::npos);
}

TEST(OrvoDataFile, RefusedOverwriteLeavesTheFileByteForByte) {
  TempDir dir;
  std::string text = data_file(CURRENT, false, 5);
  write_file("sample.xan", text);
  // The empty answer before each refusal accepts the proposed name, so these words answer the
  // question about overwriting: a plain no, "end" at once, and "quit" after a no.
  for (const char* refusal : {"n\nn\n", "end\n", "n\nquit\n"}) {
    ProgramRun run = run_orvo(std::string("\nre\nsample.xan\n\n\nwr\n\n") + refusal + "end\n");
    EXPECT_NE(run.screen.find(" exists already, overwrite it ? [y]\n"), std::string::npos);
    EXPECT_NE(run.screen.find(" FILINQ exit\n WRIDAT exit\n"), std::string::npos) << refusal;
    // The stamp is compared too, so even a rewrite with the same rows would fail.
    EXPECT_EQ(read_file("sample.xan"), text) << refusal;
  }
}

TEST(OrvoUndo, RestoresTheSetAndKeywordsMustMatchExactly) {
  TempDir dir;
  write_file("sample.xan", data_file(CURRENT, false, 5));
  // " DE", "DE" and "de x" must not start the command. If one did, it would take the lines after
  // it as its answers, and the count of one glitch report and the files written later would no
  // longer fit.
  ProgramRun run =
      run_orvo("\nre\nsample.xan\n\n\n DE\nDE\nde x\nde\n\n8900 8902\n\n\n9000\n\nwr\n\nun\nwr\nn\nafter\n\nend\n");
  EXPECT_EQ(count_of(run.screen, " 0 glitches detected and removed"), 1) << run.screen;
  auto dgl = read_lines("sample.dgl");
  auto after = read_lines("after.xan");
  auto before = split_lines(data_file(CURRENT, false, 5));
  ASSERT_EQ(dgl.size(), 28u);
  ASSERT_EQ(after.size(), 28u);
  // "de" cleared u and v and set its labels; "un" restored all.
  EXPECT_EQ(dgl[22], " E/eV          ln(I0/I)                                  error(absolut ");
  EXPECT_EQ(dgl[25].substr(29, 28), common::g13(0) + " " + common::g13(0) + " ");
  for (std::size_t i = 1; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << i + 1;
}

TEST(OrvoPlot, WritesPlotFilesInHomeAndRunsGnuplot) {
  TempDir dir;
  fs::create_directory("data");
  write_file("data/sample.xan", data_file(CURRENT, false, 4));
  // The first answer moves the data directory to "data" while the program was started one level
  // above; the plot files are expected at the starting place, not beside the data.
  ProgramRun run = run_orvo("data\nre\nsample.xan\n\n\ngr\n\nend\n");
  EXPECT_EQ(run.plots.substr(0, 17), "gnuplot -persist\n");
  EXPECT_NE(run.plots.find("points = \"'gorvo' u 1:2 w p title orvo_lab2\""), std::string::npos);
  EXPECT_NE(run.screen.find(" \npause graphics "), std::string::npos);
  auto g = read_lines("gorvo");
  // One line of labels and 4 rows.
  ASSERT_EQ(g.size(), 5u);
  EXPECT_EQ(g[0], "# " + common::pad("E/eV", 31) + "\t" + common::pad("ln(I0/I)", 31) + "\t" + common::pad("u", 31) +
                      "\t" + common::pad("v", 31) + "\t" + common::pad("error(absolut", 31));
  EXPECT_EQ(g[1], common::g13(8900) + "\t" + common::g13(1.0f / 3) + "\t" + common::g13(0) + "\t" +
                      common::g13(1.0e7f) + "\t" + common::g13(0.001f));
  // A fresh home gets the example's script, which draws the labels.
  EXPECT_EQ(read_file("gnuorvo"), read_file(source_file("examples/orvo/gnuorvo")));
  EXPECT_FALSE(fs::exists("data/gorvo"));

  // An edited script survives.
  write_file("gnuorvo", "plot 'gorvo' u 1:4 w l\n");
  run_orvo("data\nre\nsample.xan\n\n\ngr\n\nend\n");
  EXPECT_EQ(read_file("gnuorvo"), "plot 'gorvo' u 1:4 w l\n");
}

TEST(OrvoPlot, RealGnuplotDrawsTheDataSet) {
  // The shell's "command -v" returns nonzero when gnuplot is not on the path; the test is then
  // skipped, not failed.
  if (std::system("command -v gnuplot > /dev/null 2>&1") != 0) GTEST_SKIP() << "gnuplot missing";
  TempDir dir;
  write_file("sample.xan", data_file(CURRENT, false, 40));
  // GNUTERM picks gnuplot's default terminal, and "dumb" draws in plain characters, so the plot
  // can be searched as text. The "y" among the reader's answers asks for its plot.
  ProgramRun run = run_orvo("\nre\nsample.xan\n\ny\n\ngr\n\nend\n", true, "GNUTERM=dumb");
  EXPECT_EQ(run.status, 0);
  // The dumb terminal draws a framed plot with the data points as "+" marks: two plots
  // (the reader's and "gr"), each with the tic labels of the energy axis.
  EXPECT_GE(count_of(run.screen, "+-----"), 2) << run.screen;
  EXPECT_GE(count_of(run.screen, "8900"), 2);
  // Marks of gnuplot's error messages: a script line it could not run would show one of them.
  EXPECT_EQ(count_of(run.screen, "gnuplot>"), 0);
  EXPECT_EQ(count_of(run.screen, "line 1:"), 0) << run.screen;
}

TEST(OrvoHelpShellLog, HelpPagesShellRunsLogBookLeavesTheSet) {
  TempDir dir;
  copy_in("examples/orvo/orvo.help");
  write_file("sample.xan", data_file(CURRENT, false, 3));
  write_file("sample.exa.res", "fit result line 1\nfit result line 2\n");
  ProgramRun run = run_orvo(
      "\nhe\n\nre\nend\n!echo hi > o.txt\n\nre\nsample.xan\n\n\n"
      "lo\nsample.xan\n\n\n\nsample.exa.res\n\nn\nwr\nn\nsame\n\nend\n");
  EXPECT_EQ(run.status, 0);
  // The "ke" section (22 to 42 lines) is shown as 21 lines, a pause and the rest.
  EXPECT_TRUE(in_order(run.screen, {" ke  orvo keywords", "pause press return for more ",
                                    " \nORVO HELP: (ke)ywords, (end) > ", " re  read data"}));
  EXPECT_EQ(read_file("o.txt"), "hi\n");
  EXPECT_NE(run.screen.find(" \npause press return to proceed "), std::string::npos);
  auto ses = read_lines("sample.ses");
  // 23 lines from the start of the log book through the data file's history, 4 lines around the
  // row of stars, and the 2 lines of the result file, which therefore start at index 27.
  ASSERT_EQ(ses.size(), 23u + 4 + 2);
  EXPECT_EQ(ses[0].substr(0, 32), common::pad("sample.ses", 31) + " ");
  EXPECT_EQ(ses[1], " ");
  auto data = read_lines("sample.xan");
  for (int i = 2; i < 23; ++i) EXPECT_EQ(ses[i], data[i - 1].substr(0, 80)) << i;
  EXPECT_EQ(ses[25], " " + std::string(90, '*'));
  EXPECT_EQ(ses[27], common::pad("fit result line 1", 80));
  EXPECT_NE(run.screen.find(" included in logbook!\n"), std::string::npos);
  // The log book left the data set alone: it is written back unchanged.
  auto same = read_lines("same.xan");
  // Sizes first: the loop below would read past the end of a shorter file.
  ASSERT_EQ(same.size(), data.size());
  for (std::size_t i = 1; i < data.size(); ++i) EXPECT_EQ(same[i], data[i]) << i + 1;
}

TEST(OrvoInput, EndOfInputEndsAtEveryPrompt) {
  TempDir dir;
  copy_in("examples/orvo/orvo.help");
  write_file("sample.xan", data_file(CURRENT, false, 3));
  // At the start and at the prompt as at "end"; inside a command with a word and status 1.
  for (const char* script : {"", "\n", "\nwr\n", "\nwr\n\n", "\nde\n"}) {
    ProgramRun run = run_orvo(script);
    EXPECT_EQ(run.status, 0) << script;
    EXPECT_EQ(run.screen.find("input ended"), std::string::npos) << script;
  }
  for (const char* script : {"\nre\n", "\nre\nsample.xan\n", "\nre\nsample.xan\n\n", "\nhe\n", "\nhe\nke\n", "\ngr\n",
                             "\nlo\n", "\npa\n", "\n!true\n", "\nini\n"}) {
    ProgramRun run = run_orvo(script);
    EXPECT_EQ(run.status, 1) << script;
    // Element 0 is the empty answer to the directory question, element 1 the command:
    // "\nre\nsample.xan\n" gives "re", whatever answers follow it.
    const std::string command = common::rtrim(split_lines(script)[1]);
    // The message has to be the last thing on the screen, so nothing may run or print after it.
    EXPECT_TRUE(run.screen.ends_with(" input ended inside \"" + command + "\": the command is left, and orvo stops\n"))
        << script << run.screen;
  }
}

TEST(OrvoInput, BadInputIsReportedAndOrvoGoesOn) {
  TempDir dir;
  write_file("short.xan", data_file(CURRENT, false, 3, 2));
  std::string bad = data_file(CURRENT, false, 3);
  bad += " 9000.0       1.0x          0             0             1\n";
  write_file("letters.xan", bad);
  std::string longname(300, 'q');
  // All the failures share one run. Each command must use up exactly its own answers, or the next
  // keyword would be swallowed as an answer and the messages would fall out of order. The name of
  // 300 characters exceeds the limit of 252 and is asked for again, which "none.xan" answers.
  ProgramRun run = run_orvo("\nre\nmissing.xan\n\nre\nletters.xan\n\nre\n" + longname +
                            "\nnone.xan\n\npa\nno/such/dir\nre\nshort.xan\n\nwr\nend\n");
  EXPECT_EQ(run.status, 0);
  // Rows of two numbers are no rows orvo writes: nothing is read with zeros, and a set
  // without data is not written.
  EXPECT_TRUE(in_order(
      run.screen, {" FILOPN could not open file:            2 (no such file) missing.xan\n",
                   " READAT ERROR: open/close file error missing.xan\n",
                   " READAT ERROR: wrong file format: letters.xan, line 27: not a number: 1.0x          0\n",
                   " FILDIA ERROR: a file name has at most 252 characters\n", " filename (at most 252 characters): \n",
                   " is none.xan\n", " READAT ERROR: open/close file error none.xan\n", " directory not changed\n",
                   " READAT ERROR: wrong file format: short.xan, line 24: only 2 of 5 numbers\n",
                   " WRIDAT ERROR: the data set holds no data (0 rows), nothing written\n"}))
      << run.screen;
}

// The screen shows the Angstrom sign as the terminal can show it, prompts and labels
// alike; the files keep their byte 0x81.
TEST(OrvoScreen, AngstromSignOnTheScreenByteInTheFile) {
  for (const bool utf8 : {true, false}) {
    TempDir dir;
    copy_in("examples/orvo/feff0001.dat");
    // The ten empty lines take the defaults of the "ma" dialogue; the locale is set for this run
    // alone through its environment.
    ProgramRun run = run_orvo("\nin\nma\nfeff0001.dat\n" + std::string(10, '\n') + "end\nend\n", false,
                              utf8 ? "LC_ALL=C.UTF-8" : "LC_ALL=C");
    EXPECT_EQ(run.status, 0);
    // C3 85 is the UTF-8 form of the sign; a terminal without UTF-8 gets a plain A.
    const std::string sign = utf8 ? "\xc3\x85" : "A";
    EXPECT_NE(run.screen.find("change effective radius / " + sign + ":"), std::string::npos) << run.screen;
    EXPECT_NE(run.screen.find("debye-waller factor s**2/" + sign + "**2"), std::string::npos) << run.screen;
    // The UTF-8 form does not contain 0x81, so a hit here can only be the file's byte passed on to
    // the screen untranslated.
    EXPECT_EQ(run.screen.find('\x81'), std::string::npos) << run.screen;
    EXPECT_NE(read_file("feff0001.dat.ffc").find("k*A\x81"), std::string::npos);
  }
}

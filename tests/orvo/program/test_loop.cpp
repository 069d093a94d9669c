#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/format.h"
#include "common/text.h"
#include "common/textfile.h"
#include "orvo/program/program.h"
#include "orvo/shell/datafile.h"
#include "orvo/shell/orvo.h"
#include "support/orvo_session.h"
#include "support/tempdir.h"

using namespace orvo;
using testing_support::OrvoSession;
using testing_support::read_lines;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// A three-row data file whose u and v columns are not zero.
void write_sample(const std::string& name) {
  DataSet ds;
  ds.npts = 3;
  for (int i = 0; i < 3; ++i) {
    ds.x[i] = 8979.0f + i;
    ds.y[i] = 1.0f + i;
    ds.u[i] = 5.0f;
    ds.v[i] = 6.0f;
    ds.err[i] = 0.5f;
  }
  ds.set_labels("E/eV", "mu", "uu", "vv");
  ds.set_label(5, "error(absolute)");
  ds.set_title("sample");
  ds.hist[0] = version_line();
  ds.set_history(13, "fft: phase corr.: y");
  ds.set_stem(name.substr(0, name.size() - 4));
  ds.set_type(name.substr(name.size() - 3));
  OrvoSession s("\n");
  ASSERT_EQ(wridat(s.ctx, ds), Outcome::taken);
}

}  // namespace

TEST(Loop, KeywordsMatchExactly) {
  TempDir dir;
  OrvoSession s("\ngr   \n\n gr\nGR\ngr x\nini\n\nin\nend\nend\n");
  EXPECT_EQ(run_orvo(s.ctx), 0);
  std::string out = s.screen();
  EXPECT_EQ(s.plots.size(), 1u);  // only the exact "gr" plotted
  // "ini" repeats the start-up, "in" opens the import menu (left without an import, it
  // changes nothing).
  EXPECT_EQ(testing_support::count_of(out, "open preferences file \"orvo.pref\""), 2);
  EXPECT_NE(out.find("orvo/input> "), std::string::npos);
  EXPECT_EQ(out.find("orvo(.raw)> "), std::string::npos);
  // The menu comes before each of the 7 prompts of the main loop.
  EXPECT_EQ(testing_support::count_of(out, " ORVO keywords are: \n"), 7);
}

TEST(Loop, PromptShowsStoredNameAndType) {
  TempDir dir;
  write_sample("a.dat.raw");
  OrvoSession s("\nre\na.dat.raw\n\n\nend\n");
  run_orvo(s.ctx);
  EXPECT_NE(s.screen().find("orvo(a.dat.raw)> "), std::string::npos);

  DataSet ds;
  ds.set_type("raw");
  ds.set_stem(std::string(100, 'a'));
  EXPECT_EQ(prompt_text(ds, prompt_cut(ds)), "orvo> ");
  ds.set_stem(std::string(99, 'a'));
  EXPECT_EQ(prompt_text(ds, prompt_cut(ds)), "orvo(" + std::string(99, 'a') + ".raw)> ");
  ds.stem = std::string(256, 'b');  // no blank at all
  EXPECT_EQ(prompt_text(ds, prompt_cut(ds)), "orvo> ");
}

// "de" run to its end; its data set with the 3 rows, no glitch found.
const char* const DEGLITCH = "de\n\n8979 8981\n\n\n9000\n\n";

TEST(Loop, UndoRestoresTheSetBeforeTheLastChange) {
  TempDir dir;
  write_sample("run1.xan");
  // "de" clears u and v and relabels; "un" brings them back.
  OrvoSession s("\nre\nrun1.xan\n\n\n" + std::string(DEGLITCH) + "wr\n\nun\nun\nwr\n\n\nend\n");
  run_orvo(s.ctx);
  EXPECT_NE(s.screen().find("orvo(run1.dgl)> "), std::string::npos);
  auto dgl = read_lines("run1.dgl");
  ASSERT_EQ(dgl.size(), 26u);
  EXPECT_EQ(dgl[22].substr(0, 29), " E/eV          ln(I0/I)      ");
  EXPECT_EQ(dgl[23].substr(29, 13), "  0.00000    ");
  auto xan = read_lines("run1.xan");
  ASSERT_EQ(xan.size(), 26u);
  EXPECT_EQ(xan[22].substr(0, 43), " E/eV          mu            uu            ");
  EXPECT_EQ(xan[23].substr(29, 13), "  5.00000    ");
}

// A line with a NUL is warned of once by each command that reads the file: the second
// "re" warns again, though the run is the same.
TEST(Loop, EachCommandThatReadsALineWithANulWarnsOfIt) {
  TempDir dir;
  write_sample("run1.xan");
  std::string text;
  for (const std::string& l : read_lines("run1.xan")) text += l + "\n";
  const std::size_t row = text.find("  5.00000");
  ASSERT_NE(row, std::string::npos);
  text[row] = '\0';
  write_file("run1.xan", text);
  const int line = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(row), '\n')) + 1;
  OrvoSession s("\nre\nrun1.xan\n\n\nre\nrun1.xan\n\n\nend\n");
  run_orvo(s.ctx);
  EXPECT_EQ(testing_support::count_of(s.screen(), common::nul_warning("run1.xan", line) + "\n"), 2) << s.screen();
}

// "re" of a missing file keeps the current set: the deglitched rows are still there to
// be written, with no "un" needed (which would go back past "de").
TEST(Loop, FailedReadKeepsTheCurrentSet) {
  TempDir dir;
  write_sample("run1.xan");
  OrvoSession s("\nre\nrun1.xan\n\n\n" + std::string(DEGLITCH) + "re\nmissing.xan\n\nwr\n\nend\n");
  run_orvo(s.ctx);
  EXPECT_TRUE(
      testing_support::in_order(s.screen(), {"FILOPN could not open file:", "orvo(run1.dgl)> ", " open: run1.dgl\n"}))
      << s.screen();
  auto dgl = read_lines("run1.dgl");
  ASSERT_EQ(dgl.size(), 26u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dgl[23 + i].substr(15, 13), common::g13(1.0f + i)) << i;
  // The history the set had from its file is kept too (line 4 is the deglitch record).
  auto xan = read_lines("run1.xan");
  for (int i = 4; i < 22; ++i)
    if (i != 5) {
      EXPECT_EQ(dgl[i], xan[i]) << "header line " << i + 1;
    }
}

TEST(Loop, UndoBeforeAnyCopyGivesABlankSet) {
  TempDir dir;
  // The blank buffer restored: no rows, so nothing is written, and no NUL on the screen.
  OrvoSession s("\nun\nwr\nend\n");
  run_orvo(s.ctx);
  EXPECT_NE(s.screen().find("orvo(.   )> "), std::string::npos) << s.screen();
  EXPECT_EQ(s.screen().find('\0'), std::string::npos);
  EXPECT_NE(s.screen().find(" WRIDAT ERROR: the data set holds no data (0 rows), nothing written\n"
                            " WRIDAT exit\n"),
            std::string::npos);
  // Its texts blank; the reset gave the buffer's fifth label its text.
  DataSet ds, cur;
  UndoBuffer buffer;
  reset(ds, buffer);
  cur.set_title("a title");
  cur.set_labels("E/eV", "mu", "c", "d");
  undo(cur, buffer);
  EXPECT_EQ(cur.npts, 0);
  EXPECT_EQ(cur.title, std::string(80, ' '));
  for (int i = 2; i <= 20; ++i) EXPECT_EQ(cur.history(i), std::string(80, ' ')) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cur.lab[i], std::string(31, ' ')) << i;
  EXPECT_EQ(common::rtrim(cur.lab[4]), "error(absolute)");
  EXPECT_EQ(cur.data_type, "   ");
}

// A command left at its first question changes nothing, and takes no undo copy.
TEST(Loop, ALeftCommandChangesNothing) {
  TempDir dir;
  write_sample("t.ksp");
  OrvoSession s("\nre\nt.ksp\n\n\nff\nend\nun\nwr\nend\n");
  run_orvo(s.ctx);
  EXPECT_TRUE(testing_support::in_order(
      s.screen(), {" FFT: exit\n", "orvo(t.ksp)> ", " WRIDAT ERROR: the data set holds no data (0 rows)"}))
      << s.screen();
}

// A fit whose data are declined ends without a result: the set keeps its name, type and
// labels, and "un" gives back the undo copy from before the fit (here the blank set of the
// start), not one taken for the fit.
TEST(Loop, DeclinedDataChangeNothing) {
  TempDir dir;
  write_sample("t.chi");
  for (const auto& [fit, declined] : {std::pair{"st", "n\n"}, std::pair{"ge", "\nn\n"}, std::pair{"an", "n\n"},
                                      std::pair{"nu", "n\n"}, std::pair{"cu", "n\n"}}) {
    OrvoSession s(std::string("\nre\nt.chi\n\n\n") + fit + "\n" + declined + "wr\nn\nout\n\nun\nend\n");
    run_orvo(s.ctx);
    EXPECT_TRUE(testing_support::in_order(
        s.screen(), {" input new data set\n", "orvo(t.chi)> ", "orvo(out.chi)> ", "orvo(.   )> "}))
        << fit;
    EXPECT_EQ(read_lines("out.chi").at(22), read_lines("t.chi").at(22)) << fit;
    std::filesystem::remove("out.chi");
  }
}

// A read left at its graphics question lends its version to no later file: a file with
// a blank version line and history without "# " is then read as the first of the run.
TEST(Loop, AReadLeftLendsNoVersion) {
  TempDir dir;
  write_sample("t.ksp");
  auto lines = read_lines("t.ksp");
  std::string blank;
  for (std::size_t i = 0; i < lines.size(); ++i)
    blank += (i == 2 ? "#" : i > 2 && i < 22 ? lines[i].substr(2) : lines[i]) + "\n";
  write_file("blank.ksp", blank);
  for (const auto& [first, history13] :
       {std::pair{"", "# fft: phase corr.: y"}, std::pair{"re\nt.ksp\n\nend\n", "# fft: phase corr.: y"},
        std::pair{"re\nt.ksp\n\n\n", "# t: phase corr.: y"}}) {
    OrvoSession s(std::string("\n") + first + "re\nblank.ksp\n\n\nwr\nn\nout\n\nend\n");
    run_orvo(s.ctx);
    EXPECT_EQ(common::rtrim(read_lines("out.ksp").at(14)), history13) << first;
    std::filesystem::remove("out.ksp");
  }
}

TEST(Loop, IniMakesTheDataDirectoryHome) {
  TempDir dir;
  std::filesystem::create_directory("sub");
  write_file("orvo.pref", " 1\n     30\n 0.5\n 0.25\n      3\n      1      1\n      2\ne x \n");
  OrvoSession s("\npa\nsub\nini\n\nend\n");
  run_orvo(s.ctx);
  EXPECT_EQ(s.ctx.paths.home_directory, dir.path() + "/sub");
  EXPECT_EQ(read_lines(dir.path() + "/sub/orvo.pref").size(), 8u);
  EXPECT_EQ(s.ctx.fitcon.max_iterations, 20);
  EXPECT_EQ(testing_support::count_of(s.screen(), "new preference file created: orvo.pref"), 1);
}

// A field reads the number written in it: "1" is 1, not 1e-6 as six implied decimals made it.
TEST(Preferences, FixedColumnsReadTheNumberWritten) {
  TempDir dir;
  write_file("orvo.pref", " 1\n     30\n 1.\n 0.25          9\n  abc\n      1      1\n");
  OrvoSession s;
  read_preferences(s.ctx);
  EXPECT_FLOAT_EQ(s.ctx.fitcon.error_mode, 1.0f);
  EXPECT_EQ(s.ctx.fitcon.max_iterations, 30);
  EXPECT_FLOAT_EQ(s.ctx.fitcon.convergence_criterion, 1.0f);
  EXPECT_FLOAT_EQ(s.ctx.fitcon.finite_difference, 0.25f);  // column 15 on is ignored
  EXPECT_EQ(s.ctx.fitcon.confidence_limit, 2);             // unreadable: default
  EXPECT_NE(s.screen().find("WARNING: orvo.pref, line 5: not a whole number: abc, default value used"),
            std::string::npos);
}

// At the start and at the prompt the end of input ends orvo as "end" does; inside a
// command it leaves the command, says so and fails the run.
TEST(Loop, EndOfInputEndsAtAnyPrompt) {
  TempDir dir;
  write_sample("run1.xan");
  struct Case {
    const char* script;
    const char* inside;
  };
  for (const Case& c : {Case{"", nullptr},
                        {"\n", nullptr},
                        {"\nwr\n\n", nullptr},
                        {"\nre\n", "re"},
                        {"\nre\nrun1.xan\n", "re"},
                        {"\nhe\n", nullptr},
                        {"\n!true\n", "!true"},
                        {"\nini\n", "ini"}}) {
    OrvoSession s(c.script);
    const std::string said =
        c.inside ? " input ended inside \"" + std::string(c.inside) + "\": the command is left, and orvo stops\n" : "";
    EXPECT_EQ(run_orvo(s.ctx), c.inside ? 1 : 0) << c.script;
    EXPECT_EQ(s.screen().find(" input ended inside"), c.inside ? s.screen().size() - said.size() : std::string::npos)
        << s.screen();
  }
}

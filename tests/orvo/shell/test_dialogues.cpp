#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "common/text.h"
#include "orvo/shell/ask.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/files.h"
#include "support/orvo_session.h"
#include "support/tempdir.h"

using namespace orvo;
using testing_support::OrvoSession;
using testing_support::TempDir;
using testing_support::write_file;

TEST(Fildia, ProposesConfirmsAsksAgainAndLeaves) {
  OrvoSession s("\n");
  std::string name = common::pad("run1.xan", 256);
  EXPECT_EQ(fildia(s.ctx, name, 'w'), 0);
  EXPECT_EQ(s.screen(), " \n is run1.xan\n the correct filname ? [y] \n");

  OrvoSession u("a.dat\nquit\n");
  EXPECT_EQ(fildia(u.ctx, name, 'r'), 1);
  EXPECT_NE(u.screen().find(" FILDIA exit\n"), std::string::npos);
}

// A typed name is taken whole or refused and asked again: a cut one may name another file.
TEST(Fildia, TakesTypedNamesWholeOrAsksAgain) {
  const std::string longest(252, 'a');
  struct Case {
    std::string answers, name, refusal;
  };
  const Case cases[] = {
      {"n\nother name\nother\n\n", "other", " FILDIA ERROR: a file name cannot hold a blank: other name\n"},
      {"n\n" + std::string(253, 'a') + "\nb.dat\n\n", "b.dat",
       " FILDIA ERROR: a file name has at most 252 characters\n"},
      {"n\n" + std::string(300, 'a') + "\nb.dat\n\n", "b.dat",
       " FILDIA ERROR: a file name has at most 252 characters\n"},
      {"n\n\nb.dat\n\n", "b.dat", " FILDIA ERROR: no file name given\n"},
      {"n\n  lead.dat  \n\n", "lead.dat", ""},
      {"n\n" + longest + "\n\n", longest, ""},
  };
  for (const auto& c : cases) {
    OrvoSession s(c.answers);
    std::string name = common::pad("run1.xan", 256);
    EXPECT_EQ(fildia(s.ctx, name, 'w'), 0) << c.answers;
    EXPECT_EQ(common::rtrim(name), c.name) << c.answers;
    if (c.refusal.empty()) continue;
    EXPECT_NE(s.screen().find(c.refusal + " filename (at most 252 characters): \n"), std::string::npos) << s.screen();
  }
}

TEST(Filinq, OverwriteDialogue) {
  TempDir dir;
  write_file("a.xan", "x\n");
  write_file("b.xan", "x\n");
  struct Case {
    const char* answers;
    int result;
    const char* name;
    const char* screen_has;
  };
  const Case cases[] = {
      {"\n", 0, "a.xan", "exists already, overwrite it ? [y]"},
      {"nope\nn\n", 1, "a.xan", "FILINQ exit"},
      // Escape words refuse: "end" must never overwrite.
      {"end\n", 1, "a.xan", "FILINQ exit"},
      {"quit\n", 1, "a.xan", "FILINQ exit"},
      // Any answer that begins with n or N, after blanks, is a no.
      {"N\nn\n", 1, "a.xan", "FILINQ exit"},
      {" n\nn\n", 1, "a.xan", "FILINQ exit"},
      {"No\nn\n", 1, "a.xan", "FILINQ exit"},
      {"   \n", 0, "a.xan", "exists already, overwrite it ? [y]"},
      {"yes\n", 0, "a.xan", "exists already, overwrite it ? [y]"},
      // A new name that exists too is asked about again.
      {"n\n\nb.xan\n\ny\n", 0, "b.xan", " file: b.xan\n"},
      {"n\n\nc.xan\n\n", 0, "c.xan", "make new file ? [y]"},
  };
  for (const auto& c : cases) {
    OrvoSession s(c.answers);
    std::string name = common::pad("a.xan", 256);
    bool exists = false;
    EXPECT_EQ(filinq(s.ctx, name, 'd', exists), c.result) << c.answers;
    EXPECT_EQ(common::rtrim(name), c.name) << c.answers;
    EXPECT_NE(s.screen().find(c.screen_has), std::string::npos) << s.screen();
  }
  OrvoSession s;
  std::string name = "a.xan";
  bool exists = false;
  EXPECT_EQ(filinq(s.ctx, name, 'n', exists), 0);
  EXPECT_TRUE(exists);
  EXPECT_EQ(s.screen(), "");
}

namespace {

// The head of orvo's own outputs: a stamped first line, history, then the label line (a
// data file) or one more comment (an edge-fit table); a results file's rule and "fit of";
// a log book's stamp at its column.
std::string head(const std::string& name, const std::string& line23) {
  std::string text = "# 14:30: 7  3/ 3/26  " + name + "\n";
  for (int i = 1; i < 22; ++i) text += "# \n";
  return text + line23 + "\n     1.0     2.0\n";
}

}  // namespace

// Under a name orvo proposed, Enter replaces only orvo's own output of that kind; a link
// is replaced by a file only on "y"; a FIFO's question does not wait for a writer.
TEST(Filinq, TheDefaultReplacesOnlyOrvosOwnOutputOfThatKind) {
  TempDir dir;
  write_file("own.dat", head("own.dat", " E/eV  mu"));
  write_file("own.dcn", head("own.dcn", "# e0 table"));
  write_file("own.res", std::string(93, '-') + "\n\n\n\nfit of: own.res\n");
  write_file("own.ses", std::string(32, ' ') + "14:30: 7  3/ 3/26\n\n");
  write_file("raw.dat", "8979.0 1.25 0.5\n8980.0 1.26 0.5\n");
  std::filesystem::create_symlink("raw.dat", "link.dat");
  std::filesystem::create_symlink("nowhere.dat", "dangling.dat");
  ASSERT_EQ(::mkfifo("fifo.dat", 0600), 0);
  const std::string ours = " exists already, overwrite it ? [y]\n";
  const std::string link = " exists already as a link, replace the link by a file ? [n]\n";
  const std::string other = " exists already and is no orvo ";
  struct Case {
    std::string name;
    Output kind;
    bool named;
    std::string answers, question;
    int result;
    std::string after;  // the name filinq gives back
  };
  const Case cases[] = {
      {"own.dat", Output::data, false, "\n", ours, 0, "own.dat"},
      {"own.dcn", Output::edge_table, false, "\n", ours, 0, "own.dcn"},
      {"own.res", Output::results, false, "\n", ours, 0, "own.res"},
      {"own.ses", Output::log_book, false, "\n", ours, 0, "own.ses"},
      {"raw.dat", Output::data, false, "\n\nnew.dat\n\n", other + "data file, overwrite it ? [n]\n", 0, "new.dat"},
      {"raw.dat", Output::data, false, "yes\nn\n", other + "data file, overwrite it ? [n]\n", 1, "raw.dat"},
      {"raw.dat", Output::data, false, "y\n", other + "data file, overwrite it ? [n]\n", 0, "raw.dat"},
      {"raw.dat", Output::data, true, "\n", ours, 0, "raw.dat"},
      {"raw.dat", Output::any, false, "\n", ours, 0, "raw.dat"},
      {"own.dat", Output::results, false, "\nn\n", other + "results file, overwrite it ? [n]\n", 1, "own.dat"},
      {"own.dat", Output::edge_table, false, "\nn\n", other + "edge-fit table, overwrite it ? [n]\n", 1, "own.dat"},
      {"own.dcn", Output::data, false, "\nn\n", other + "data file, overwrite it ? [n]\n", 1, "own.dcn"},
      {"own.res", Output::log_book, false, "\nn\n", other + "log book, overwrite it ? [n]\n", 1, "own.res"},
      {"fifo.dat", Output::data, false, "\nn\n", other + "data file, overwrite it ? [n]\n", 1, "fifo.dat"},
      {"link.dat", Output::data, true, "\nn\n", link, 1, "link.dat"},
      {"dangling.dat", Output::any, false, "\nn\n", link, 1, "dangling.dat"},
      {"link.dat", Output::data, false, "y\n", link, 0, "link.dat"},
  };
  for (const auto& c : cases) {
    OrvoSession s(c.answers);
    std::string name = common::pad(c.name, 256);
    bool exists = false;
    common::FileId asked;
    EXPECT_EQ(filinq(s.ctx, name, 'd', exists, &asked, c.kind, c.named), c.result) << c.name << c.answers;
    EXPECT_EQ(common::rtrim(name), c.after) << c.name << c.answers;
    EXPECT_NE(s.screen().find(" file: " + c.name + "\n" + c.question), std::string::npos) << s.screen();
    EXPECT_EQ(asked.link, c.name.find("link") != std::string::npos || c.name == "dangling.dat") << c.name;
  }
  EXPECT_EQ(testing_support::read_file("raw.dat"), "8979.0 1.25 0.5\n8980.0 1.26 0.5\n");
}

// A link at a name written is replaced by the file when the user said so to that link,
// and refused otherwise, dangling or not: nothing is written where it leads.
TEST(Filopn, WritesNeverThroughALink) {
  TempDir dir;
  write_file("theirs.dat", "theirs\n");
  std::filesystem::create_symlink("theirs.dat", "link.dat");
  std::filesystem::create_symlink("nowhere.dat", "dangling.dat");
  for (const char* name : {"link.dat", "dangling.dat"}) {
    OrvoSession s;
    TextFile f;
    std::string status = "unknown";
    EXPECT_EQ(filopn(s.ctx, f, name, status), 1) << name;
    EXPECT_EQ(s.screen(), std::string(" FILOPN could not open file: ") + name + " is a link: it is left as it is\n");
    EXPECT_TRUE(std::filesystem::is_symlink(name)) << name;
  }
  for (const char* name : {"link.dat", "dangling.dat"}) {
    OrvoSession s("y\n");
    std::string asked_name = name;
    bool exists = false;
    common::FileId asked;
    ASSERT_EQ(filinq(s.ctx, asked_name, 'd', exists, &asked), 0) << name;
    TextFile f;
    std::string status = "unknown";
    ASSERT_EQ(filopn(s.ctx, f, name, status, &asked), 0) << name << s.screen();
    f.write_line("ours");
    status = "keep";
    EXPECT_EQ(filcls(s.ctx, f, status), 0) << name;
    EXPECT_FALSE(std::filesystem::is_symlink(name)) << name;
    EXPECT_EQ(testing_support::read_file(name), "ours\n") << name;
  }
  EXPECT_EQ(testing_support::read_file("theirs.dat"), "theirs\n");
  EXPECT_FALSE(std::filesystem::exists("nowhere.dat"));
  // A link put at the name after the question is not taken for the file asked about.
  OrvoSession s("\n");
  std::string name = "late.dat";
  write_file(name, "ours\n");
  bool exists = false;
  common::FileId asked;
  ASSERT_EQ(filinq(s.ctx, name, 'd', exists, &asked), 0);
  std::filesystem::remove(name);
  std::filesystem::create_symlink("theirs.dat", name);
  TextFile f;
  std::string status = "unknown";
  EXPECT_EQ(filopn(s.ctx, f, name, status, &asked), 1);
  EXPECT_NE(s.screen().find(" FILOPN: late.dat was made or changed after the question: it is left as it is\n"),
            std::string::npos)
      << s.screen();
  EXPECT_EQ(testing_support::read_file("theirs.dat"), "theirs\n");
}

TEST(Filopn, StatusWordsAndFailures) {
  TempDir dir;
  OrvoSession s;
  TextFile f;
  std::string status = "o";
  EXPECT_EQ(filopn(s.ctx, f, "missing.dat", status), 1);
  EXPECT_EQ(status, "old    ");
  EXPECT_NE(s.screen().find(" FILOPN could not open file:"), std::string::npos);
  // A missing input file is reported, never created.
  EXPECT_FALSE(file_exists("missing.dat"));
  status = "unknown";
  EXPECT_EQ(filopn(s.ctx, f, "new.dat", status), 0);
  f.write_line("one");
  status = "k";
  EXPECT_EQ(filcls(s.ctx, f, status), 0);
  EXPECT_EQ(status, "keep   ");
  status = "new";
  EXPECT_EQ(filopn(s.ctx, f, "new.dat", status), 1);
}

// Names are opened whole: a blank inside, more than 252 characters to read, or a last
// part beyond 250 characters to write (its temporary needs 5 more) are refused by name.
TEST(Filopn, RefusesNamesItCannotOpenWhole) {
  TempDir dir;
  std::filesystem::create_directory("sub");
  const std::string base250(246, 'a'), read253(253, 'r');
  write_file("a", "another file\n");
  write_file(read253.substr(0, 252), "its first 252 characters\n");
  struct Case {
    std::string name, status, refusal;
  };
  const Case cases[] = {
      {"a b.dat", "old", "a file name cannot hold a blank: a b.dat"},
      {"a b.dat", "unknown", "a file name cannot hold a blank: a b.dat"},
      {read253, "old", "a file name has at most 252 characters: " + read253},
      {base250 + "b.dat", "unknown", "a file name has at most 250 characters: " + base250 + "b.dat"},
      {"sub/" + base250 + "b.dat", "new", "a file name has at most 250 characters: sub/" + base250 + "b.dat"},
      {base250 + ".dat", "unknown", ""},
      {"sub/" + base250 + ".dat", "unknown", ""},
  };
  for (const auto& c : cases) {
    OrvoSession s;
    TextFile f;
    std::string status = c.status;
    const int rc = filopn(s.ctx, f, common::pad(c.name, 256), status);
    if (c.refusal.empty()) {
      // The longest name lets its temporary be made: the file is written under it.
      ASSERT_EQ(rc, 0) << c.name << s.screen();
      f.write_line("one");
      status = "keep";
      EXPECT_EQ(filcls(s.ctx, f, status), 0);
      EXPECT_EQ(testing_support::read_file(c.name), "one\n");
      continue;
    }
    EXPECT_EQ(rc, 1) << c.name;
    EXPECT_EQ(s.screen(), " FILOPN could not open file: " + c.refusal + "\n");
  }
  EXPECT_EQ(testing_support::read_file("a"), "another file\n");
}

TEST(Stpath, ChangesOnlyToAnExistingDirectory) {
  TempDir dir;
  std::filesystem::create_directory("sub");
  for (const char* bad : {"\n", "nowhere\n"}) {
    OrvoSession s(bad);
    EXPECT_EQ(stpath(s.ctx), Outcome::taken);
    EXPECT_NE(s.screen().find(" directory not changed\n"), std::string::npos);
    EXPECT_EQ(current_directory(), dir.path());
    EXPECT_EQ(s.ctx.paths.data_directory, dir.path());
  }
  // A name with shell characters is a name, not a command.
  OrvoSession s("sub;touch hacked\n");
  EXPECT_EQ(stpath(s.ctx), Outcome::taken);
  EXPECT_FALSE(file_exists("hacked"));
  OrvoSession t("sub\n");
  EXPECT_EQ(stpath(t.ctx), Outcome::taken);
  EXPECT_EQ(current_directory(), dir.path() + "/sub");
  EXPECT_EQ(t.ctx.paths.data_directory, dir.path() + "/sub");
  EXPECT_NE(t.screen().find(" changed to new directory: " + dir.path() + "/sub\n"), std::string::npos);
}

namespace {

std::tm moment(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return tm;
}

}  // namespace

TEST(Timdat, BlanksInPlaceOfLeadingZeros) {
  OrvoSession s;
  std::string time, date;
  timdat(s.ctx, time, date);
  EXPECT_EQ(time, "14:30: 7");
  EXPECT_EQ(date, " 3/ 3/26 ");
  s.ctx.clock = [] { return moment(2005, 1, 22, 9, 5, 3); };
  timdat(s.ctx, time, date);
  EXPECT_EQ(time, " 9: 5: 3");
  EXPECT_EQ(date, " 1/22/05 ");
  // A given moment, without a context: the same stamp.
  timdat(moment(2026, 12, 31, 23, 59, 10), time, date);
  EXPECT_EQ(time, "23:59:10");
  EXPECT_EQ(date, "12/31/26 ");
}

TEST(Dia, EscapeWordsAreWholeFields) {
  TempDir dir;
  for (const char* leave : {"end", "exit", "quit", "end   "}) {
    OrvoSession s;
    EXPECT_EQ(dia(s.ctx, leave), 1) << leave;
    EXPECT_EQ(s.screen(), "");
  }
  for (const char* go : {"END", " end", "ends", "e", ""}) {
    OrvoSession s;
    EXPECT_EQ(dia(s.ctx, go), 0) << go;
  }
  // "help" shows the browser (here without a help file) and leaves.
  OrvoSession s;
  EXPECT_EQ(dia(s.ctx, "help"), 1);
  EXPECT_NE(s.screen().find(" HELP: error opening orvo.help:"), std::string::npos);
}

TEST(Fpause, ShowsTheTextUpToItsMark) {
  OrvoSession s("whatever\n");
  fpause(s.ctx, "graphics!");
  EXPECT_EQ(s.screen(), " \npause graphics ");
}

namespace {

std::string section(const std::string& key, int lines) {
  std::string s = key + " section " + key + "\n";
  for (int i = 2; i <= lines; ++i) s += key + "-line " + std::to_string(i) + "\n";
  return s + "**\n";
}

}  // namespace

TEST(Help, SectionsPagingAndKeys) {
  TempDir dir;
  std::filesystem::create_directory("data");
  write_file("orvo.help", section("ke", 3) + section("re", 50) + section("ff", 21) + section("re", 2) +
                              "f  one-letter section\n**\n");
  OrvoSession s("ff\nre\n\n\nfft\nf\nend\n");
  s.ctx.paths.data_directory = dir.path() + "/data";
  help(s.ctx);
  std::string out = s.screen();
  EXPECT_NE(out.find(" ke section ke"), std::string::npos);
  EXPECT_EQ(testing_support::count_of(out, "ORVO HELP: (ke)ywords, (end) > "), 5);
  // 50 lines: 21, pause, 21, pause, 8; 21 lines: no pause.
  EXPECT_EQ(testing_support::count_of(out, "pause press return for more "), 2);
  EXPECT_EQ(testing_support::count_of(out, "re-line"), 49);
  EXPECT_EQ(testing_support::count_of(out, "ff-line"), 20);
  // Only the first of two sections with one key is shown; a three-letter key finds none.
  EXPECT_EQ(testing_support::count_of(out, " re section re"), 1);
  EXPECT_NE(out.find("f  one-letter section"), std::string::npos);
  EXPECT_EQ(out.find("**"), std::string::npos);
  EXPECT_EQ(current_directory(), dir.path() + "/data");
}

TEST(Help, MissingFileReportedOnce) {
  TempDir dir;
  std::filesystem::create_directory("data");
  OrvoSession s;
  s.ctx.paths.data_directory = dir.path() + "/data";
  help(s.ctx);
  EXPECT_EQ(testing_support::count_of(s.screen(), "HELP: error opening orvo.help:"), 1);
  EXPECT_EQ(current_directory(), dir.path() + "/data");
}

TEST(Shell, RunsColumnsTwoToEightyThenPauses) {
  OrvoSession s("\n\n");
  shell(s.ctx, "!echo hi   ");
  std::string longline = "!" + std::string(79, 'a') + "TAIL";
  shell(s.ctx, longline.substr(0, 80));
  ASSERT_EQ(s.shell_log.size(), 2u);
  EXPECT_EQ(s.shell_log[0], "echo hi");
  EXPECT_EQ(s.shell_log[1], std::string(79, 'a'));
  EXPECT_NE(s.screen().find(" \npause press return to proceed "), std::string::npos);
}

// A number question asked again says why: the answer as typed, over the lines it took,
// and what was wanted; a question with its own words says those and quotes the answer.
TEST(AskNumbers, ARefusedAnswerIsNamedBeforeTheQuestionComesAgain) {
  const struct {
    std::string answers;
    bool finite;
    std::string retry, said;
  } cases[] = {
      {"3 x 14\n3 2.5 14\n", false, "", " \"3 x 14\" is not 3 numbers\n"},
      {"3\n  2 x\n3 2.5 14\n", false, "", " \"3 2 x\" is not 3 numbers\n"},
      {"3 nan 14\n3 2.5 14\n", true, "", " \"3 nan 14\" is not 3 finite numbers\n"},
      {"3 x 14\n3 2.5 14\n", false, "numbers, please", " numbers, please (\"3 x 14\")\n"},
  };
  for (const auto& c : cases) {
    testing_support::OrvoSession s(c.answers);
    orvo::NumberQuestion q{" power,xmin, xmax: "};
    q.finite = c.finite;
    q.retry = c.retry;
    float p = 0.0f, lo = 0.0f, hi = 0.0f;
    EXPECT_EQ(orvo::ask_numbers(s.ctx, q, {&p, &lo, &hi}), 0);
    EXPECT_EQ(s.screen(), " power,xmin, xmax: \n" + c.said + " power,xmin, xmax: \n") << c.answers;
    EXPECT_EQ(lo, 2.5f);
  }
}

// A whole number is the whole answer: "2,5" or "1 2" for one count would go on as 2 or
// 1, so it is asked again, quoted; a list of counts takes its own, and a real keeps the
// rule of a read (the rest of the line dropped).
TEST(AskNumbers, ACountWithMoreAfterItIsAskedAgain) {
  const struct {
    std::string answers;
    int counts;  // whole numbers asked
    std::string said;
  } cases[] = {
      {"2,5\n3\n", 1, " \"2,5\" is not a whole number\n"},
      {"1 2\n3\n", 1, " \"1 2\" is not a whole number\n"},
      {"3 shells\n3\n", 1, " \"3 shells\" is not a whole number\n"},
      {"9,0\n3\n", 1, " \"9,0\" is not a whole number\n"},
      {"3 4 5\n3 4\n", 2, " \"3 4 5\" is not 2 whole numbers\n"},
      {"3,4\n", 2, ""},
      {"  3  \n", 1, ""},
  };
  for (const auto& c : cases) {
    testing_support::OrvoSession s(c.answers);
    int a = 0, b = 0;
    std::vector<common::FreeItem> items{&a};
    if (c.counts == 2) items.push_back(&b);
    EXPECT_EQ(orvo::ask_numbers(s.ctx, orvo::NumberQuestion{" count: "}, items), 0) << c.answers;
    EXPECT_EQ(s.screen(), " count: \n" + c.said + (c.said.empty() ? "" : " count: \n")) << c.answers;
    EXPECT_EQ(a, 3) << c.answers;
  }
  testing_support::OrvoSession s("2.5 7\n");
  float x = 0.0f;
  EXPECT_EQ(orvo::ask_numbers(s.ctx, orvo::NumberQuestion{" x: "}, {&x}), 0);
  EXPECT_EQ(x, 2.5f);
}

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "common/text.h"
#include "orvo/shell/logbook.h"
#include "support/orvo_session.h"
#include "support/tempdir.h"

using namespace orvo;
using testing_support::OrvoSession;
using testing_support::read_lines;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

std::string header(int lines) {
  std::string s;
  for (int i = 1; i <= lines; ++i) s += "# line " + std::to_string(i) + (i == 5 ? std::string(90, 'x') : "") + "\n";
  return s;
}

}  // namespace

TEST(LogBook, HeaderOnlyCutLinesAndTheStamp) {
  TempDir dir;
  write_file("sample.chi", header(23) + " 1 2 3\n");
  OrvoSession s("sample.chi\n\n\nn\n");
  EXPECT_EQ(session(s.ctx), Outcome::taken);
  auto ses = read_lines("sample.ses");
  ASSERT_EQ(ses.size(), 23u);
  EXPECT_EQ(ses[0], common::pad("sample.ses", 31) + " 14:30: 7  3/ 3/26 ");
  EXPECT_EQ(ses[2], common::pad("# line 2", 80));
  EXPECT_EQ(ses[5], ("# line 5" + std::string(90, 'x')).substr(0, 80));
  EXPECT_EQ(ses[22], common::pad("# line 22", 80));
}

TEST(LogBook, RefusesItselfAndMissingIncludesThenAsksAgain) {
  TempDir dir;
  write_file("sample.chi", header(22));
  OrvoSession s("sample.chi\n\n\n\nsample.ses\n\n\nnot-there\n\nn\n");
  EXPECT_EQ(session(s.ctx), Outcome::taken);
  EXPECT_NE(s.screen().find("SESSION ERROR: the log book cannot include itself"), std::string::npos);
  EXPECT_NE(s.screen().find("FILOPN could not open file:"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("not-there"));  // includes are never created
  EXPECT_EQ(read_lines("sample.ses").size(), 23u);
  // A FIFO at the name is no log book: it is asked about, never opened to be looked at.
  std::filesystem::remove("sample.ses");
  ASSERT_EQ(::mkfifo("sample.ses", 0600), 0);
  OrvoSession f("sample.chi\n\n\n\nn\n");
  EXPECT_EQ(session(f.ctx), Outcome::left);
  EXPECT_NE(f.screen().find(" file: sample.ses\n exists already and is no orvo log book, overwrite it ? [n]\n"),
            std::string::npos)
      << f.screen();
  EXPECT_TRUE(std::filesystem::is_fifo("sample.ses"));
}

TEST(LogBook, ShortHeaderIsReportedAndNothingWritten) {
  TempDir dir;
  write_file("short.chi", header(10));
  OrvoSession s("short.chi\n\n");
  EXPECT_EQ(session(s.ctx), Outcome::refused);
  EXPECT_NE(s.screen().find("SESSION ERROR: end of file"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("short.ses"));
  OrvoSession t("short.chi\nquit\n");
  EXPECT_EQ(session(t.ctx), Outcome::left);
  EXPECT_NE(t.screen().find(" FILDIA exit\n SESSION: exit\n"), std::string::npos);
}

// The log book named otherwise than by its own name is still itself: refused each time,
// and the log book keeps its 23 lines instead of growing while it is read.
TEST(LogBook, RefusesItselfByAnyName) {
  TempDir dir;
  write_file("sample.chi", header(22));
  std::filesystem::create_symlink("sample.ses", "link.ses");
  const std::string full = dir.path() + "/sample.ses";
  OrvoSession s("sample.chi\n\n\n\n./sample.ses\n\n\n" + full + "\n\n\nlink.ses\n\nn\n");
  EXPECT_EQ(session(s.ctx), Outcome::taken);
  EXPECT_EQ(testing_support::count_of(s.screen(), "SESSION ERROR: the log book cannot include itself"), 3)
      << s.screen();
  EXPECT_EQ(read_lines("sample.ses").size(), 23u);
}

// The proposed name of the log book is never the data file it is made from, nor another
// data file: Enter at every question leaves both byte for byte. An earlier log book of
// that name is offered for replacing as before.
TEST(LogBook, TheProposedNameFallsOnNoDataFile) {
  struct Case {
    std::string data, other, proposed;  // other: a file there before, "" for none
  };
  const std::string earlier_book = common::pad("sample.ses", 31) + " 10:11:12  1/ 2/26 \n \n";
  const Case cases[] = {
      {"run.ses", "", "run.ses.ses"},
      {"run.ses", "run.ses.ses", "run.ses.ses.ses"},
      {"cu_10k_chi", "cu_10k.ses", "cu_10k_chi.ses"},
      {"sample.chi", "sample.ses", "sample.chi.ses"},
      {"sample.chi", "", "sample.ses"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(c.data, header(22));
    if (!c.other.empty()) write_file(c.other, header(23));
    OrvoSession s(c.data + "\n\n\nn\n");
    EXPECT_EQ(session(s.ctx), Outcome::taken);
    EXPECT_NE(s.screen().find(" is " + c.proposed + "\n"), std::string::npos) << s.screen();
    EXPECT_EQ(testing_support::read_file(c.data), header(22)) << c.data;
    if (!c.other.empty()) {
      EXPECT_EQ(testing_support::read_file(c.other), header(23)) << c.other;
    }
    EXPECT_EQ(read_lines(c.proposed).size(), 23u) << c.proposed;
  }
  TempDir dir;
  write_file("sample.chi", header(22));
  write_file("sample.ses", earlier_book);
  OrvoSession s("sample.chi\n\n\n\nn\n");
  EXPECT_EQ(session(s.ctx), Outcome::taken);
  EXPECT_NE(s.screen().find(" file: sample.ses\n exists already, overwrite it ? [y]\n"), std::string::npos)
      << s.screen();
  EXPECT_EQ(read_lines("sample.ses").size(), 23u);
}

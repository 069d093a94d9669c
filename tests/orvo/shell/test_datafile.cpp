#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <streambuf>
#include <tuple>
#include <utility>
#include <vector>

#include "common/format.h"
#include "common/text.h"
#include "kernels/history.h"
#include "orvo/shell/datafile.h"
#include "support/orvo_session.h"
#include "support/record_forms.h"
#include "support/tempdir.h"

using namespace orvo;
using common::pad;
using testing_support::OrvoSession;
using testing_support::range_forms;
using testing_support::read_lines;
using testing_support::record_forms;
using testing_support::RecordForm;
using testing_support::says;
using testing_support::TempDir;
using testing_support::with_form;
using testing_support::write_file;

namespace {

DataSet sample_set() {
  DataSet ds;
  ds.npts = 3;
  const float rows[3][5] = {{8979.0f, 1.25f, -0.5f, 0.0f, 0.01f},
                            {8980.5f, 1.5e-7f, 123456.7f, 3.0f, 0.02f},
                            {8982.0f, -2.0f, 1.0e12f, -1.0e-3f, 0.03f}};
  for (int i = 0; i < 3; ++i) {
    ds.x[i] = rows[i][0];
    ds.y[i] = rows[i][1];
    ds.u[i] = rows[i][2];
    ds.v[i] = rows[i][3];
    ds.err[i] = rows[i][4];
  }
  ds.set_labels("E/eV", "a label longer than thirteen", "u", "v");
  ds.set_label(5, "error(absolute)");
  ds.set_title("Cu foil test");
  ds.hist[0] = version_line();
  ds.set_history(3, "input: myform; average absolute error:  0.100000E-01");
  ds.set_history(12, fft_window_record(3.0f, 2.5f, 14.0f, 'b', 4.0f));
  ds.set_stem("run1");
  ds.set_type("xan");
  return ds;
}

// A file in the old layout (history lines without the "# " prefix) or with a given line 3.
std::string file_text(const std::string& line3, bool prefixed, int rows,
                      const std::string& row = data_row(1, 2, 3, 4, 5)) {
  std::string s = "#  1: 2: 3  1/ 2/03  x.dat\n# a title\n" + line3 + "\n";
  // Line 3 would be an import record, which holds a mean error: blank here.
  for (int i = 2; i <= 20; ++i)
    s += (prefixed ? "# " : "") + (i == 3 ? std::string() : "hist " + std::to_string(i)) + "\n";
  s += " x             y             u             v             err\n";
  for (int i = 0; i < rows; ++i) s += row + "\n";
  return s;
}

}  // namespace

TEST(DataFile, WriteThenReadGivesTheSameSet) {
  TempDir dir;
  DataSet ds = sample_set();
  OrvoSession s("\n");
  EXPECT_EQ(wridat(s.ctx, ds), Outcome::taken);
  EXPECT_EQ(ds.ncol, 5);
  EXPECT_NE(s.screen().find(" open: run1.xan\n"), std::string::npos);
  EXPECT_NE(s.screen().find(" writing            5 columns and            3 rows\n"), std::string::npos);

  auto lines = read_lines("run1.xan");
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0].size(), 277u);
  EXPECT_EQ(lines[0].substr(0, 30), "# 14:30: 7  3/ 3/26  run1.xan ");
  EXPECT_EQ(lines[2], "# " + version_line());
  for (int i = 1; i < 22; ++i) EXPECT_EQ(lines[i].size(), 82u) << i;
  EXPECT_EQ(lines[22], " E/eV          a label longe u             v             error(absolut ");
  EXPECT_EQ(lines[24], " " + common::g13(8980.5f) + " " + common::g13(1.5e-7f) + " " + common::g13(123456.7f) + " " +
                           common::g13(3.0f) + " " + common::g13(0.02f) + " ");

  DataSet back;
  back.hist[0] = common::pad("history line 1 in memory", 80);
  OrvoSession r("run1.xan\n\n\n");
  EXPECT_EQ(readat(r.ctx, back), Outcome::taken);
  EXPECT_EQ(back.npts, 3);
  EXPECT_EQ(common::rtrim(back.stem), "run1");
  EXPECT_EQ(back.data_type, "xan");
  EXPECT_EQ(back.title, ds.title);
  EXPECT_EQ(common::rtrim(back.hist[0]), "history line 1 in memory");
  for (int i = 1; i < 20; ++i) EXPECT_EQ(back.hist[i], ds.hist[i]) << i;
  EXPECT_EQ(common::rtrim(back.lab[1]), "a label longe");
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(back.x[i], ds.x[i]);
    EXPECT_NEAR(back.u[i], ds.u[i], std::abs(ds.u[i]) * 5e-6f);
    EXPECT_NEAR(back.y[i], ds.y[i], std::abs(ds.y[i]) * 5e-6f);
  }
  EXPECT_EQ(back.err[3], 1.0f);
  EXPECT_NE(r.screen().find(" data are of type xan\n"), std::string::npos);
  EXPECT_NE(r.screen().find(" number of data:            3\n"), std::string::npos);
  EXPECT_NE(r.screen().find(" graphics ? [n] \n"), std::string::npos);
}

TEST(DataFile, HeaderLayoutsByVersion) {
  TempDir dir;
  write_file("old.dat", file_text("# orvo version: 1.4", false, 2));
  write_file("cur.dat", file_text("# orvo version: 3.9 X64 ZV250121", true, 2));
  write_file("lorv.dat", file_text("#", true, 2));
  write_file("blank.dat", file_text("#", false, 2));

  // As the first file of a run, a blank version line with "# " history is the current layout.
  OrvoSession s("lorv.dat\n\n\nold.dat\n\n\nblank.dat\n\n\ncur.dat\n\n\nblank.dat\n\n\n");
  DataSet ds;
  EXPECT_EQ(readat(s.ctx, ds), Outcome::taken);
  EXPECT_EQ(common::rtrim(ds.history(2)), "hist 2");
  EXPECT_NE(s.screen().find(" READAT error: reading orvo version information: lorv.dat, line 3: a blank line\n"),
            std::string::npos);
  EXPECT_EQ(readat(s.ctx, ds), Outcome::taken);
  EXPECT_EQ(common::rtrim(ds.history(2)), "hist 2");  // 1.4: taken whole
  // Blank version after a 1.4 file without the prefix: the old layout stays in force.
  EXPECT_EQ(readat(s.ctx, ds), Outcome::taken);
  EXPECT_EQ(common::rtrim(ds.history(20)), "hist 20");
  EXPECT_EQ(readat(s.ctx, ds), Outcome::taken);
  EXPECT_EQ(common::rtrim(ds.history(20)), "hist 20");
  // After a current file, the version 3.9 stays in force: two characters skipped.
  EXPECT_EQ(readat(s.ctx, ds), Outcome::taken);
  EXPECT_EQ(common::rtrim(ds.history(2)), "st 2");
}

// The version line: a number that breaks the rule refuses the file naming the token; a
// line without a number is said, naming file, line and what stands there, and the read
// goes on in the layout of the version before.
TEST(DataFile, VersionLineNumberForms) {
  TempDir dir;
  const struct {
    std::string line3;
    const char* refused;  // the fault that refuses the file, or none
    const char* said;     // the version message's ending, or none
  } cases[] = {
      {"# orvo version: 3.9D+00 X64", nullptr, nullptr},
      {"# orvo version: 3 9 X64", "a blank inside a number: 3 9", nullptr},
      {"# orvo version: 3.9x X64", "not a number: 3.9x", nullptr},
      {"# orvo version: nan", "not a finite number: nan", nullptr},
      {"# orvo version: 1e999", "not a finite number: 1e999", nullptr},
      {"# orvo version: 3,9", "decimal comma: 3,9", nullptr},
      {"# orvo version: X64", nullptr, "v.dat, line 3: not a number: X64"},
      {"# orvo version:", nullptr, "v.dat, line 3: no number after the \":\""},
      {"# orvo version 3.9", nullptr, "v.dat, line 3: no \":\" before the version"},
  };
  for (const auto& c : cases) {
    write_file("v.dat", file_text(c.line3, true, 2));
    OrvoSession s("v.dat\n\n\n");
    DataSet ds;
    EXPECT_EQ(readat(s.ctx, ds), c.refused ? Outcome::refused : Outcome::taken) << c.line3 << s.screen();
    if (c.refused) {
      EXPECT_NE(s.screen().find(std::string(" READAT ERROR: wrong file format: v.dat, line 3: ") + c.refused + "\n"),
                std::string::npos)
          << s.screen();
    }
    const std::string said = " READAT error: reading orvo version information: ";
    EXPECT_EQ(s.screen().find(c.said ? said + c.said + "\n" : said) != std::string::npos, c.said != nullptr)
        << c.line3 << s.screen();
  }
}

// A file refused lends its version to no later file: after a current file with a bad
// row, a file with a blank version is read as it would be first in the run.
TEST(DataFile, ARefusedFileLendsNoVersion) {
  TempDir dir;
  write_file("cur.dat", file_text("# orvo version: 3.9", true, 2));
  write_file("curbad.dat", file_text("# orvo version: 3.9", true, 2) + " 1.0 abc\n");
  write_file("blank.dat", file_text("#", false, 2));
  auto history_after = [](const std::string& first) {
    OrvoSession s(first + "blank.dat\n\n\n");
    DataSet ds;
    (void)readat(s.ctx, ds);  // refused or taken, as the case has it
    EXPECT_EQ(readat(s.ctx, ds), Outcome::taken);
    return common::rtrim(ds.history(2));
  };
  EXPECT_EQ(history_after("missing.dat\n\n"), "hist 2");
  EXPECT_EQ(history_after("curbad.dat\n\n"), "hist 2");
  EXPECT_EQ(history_after("cur.dat\n\n\n"), "st 2");
}

TEST(DataFile, RowLimitsShortRowsAndBadInput) {
  TempDir dir;
  write_file("big.dat", file_text("# orvo version: 3.9", true, 3000));
  write_file("none.dat", file_text("# orvo version: 3.9", true, 0));
  // A row short of its five numbers (a line cut, a field left blank, an empty line) is
  // no row orvo writes: it is named, and the file is refused whole (the set read before,
  // of no rows, stays).
  const std::string rows2 = file_text("# orvo version: 3.9", true, 2);
  write_file("two.dat", rows2 + "  1.5          2.5\n" + data_row(1, 2, 3, 4, 5) + "\n");
  write_file("hole.dat", rows2 + " " + common::g13(1) + " " + std::string(13, ' ') + " " + common::g13(3) + " " +
                             common::g13(4) + " " + common::g13(5) + "\n");
  write_file("empty.dat", rows2 + "\n" + data_row(1, 2, 3, 4, 5) + "\n");
  // A field edited by hand with a blank inside its number is never read as the number joined.
  write_file("joined.dat", rows2 + " 0.24 1131E-01 " + common::g13(2) + " " + common::g13(3) + " " + common::g13(4) +
                               " " + common::g13(5) + "\n");
  write_file("bad.dat", file_text("# orvo version: 3.9", true, 2) + " 1.0 abc\n 1 2 3 4 5\n");
  write_file("short.dat", "# a\n# b\n# orvo version: 3.9\n# h\n");
  write_file("nan.dat",
             file_text("# orvo version: 3.9", true, 1, "  NaN          Infinity      1             1             1"));

  OrvoSession s(
      "big.dat\n\n\nnone.dat\n\n\ntwo.dat\n\nhole.dat\n\nempty.dat\n\njoined.dat\n\nbad.dat\n\nshort.dat\n\nnan."
      "dat\n\n\n"
      "missing.dat\n\n");
  DataSet ds;
  EXPECT_EQ(readat(s.ctx, ds), Outcome::taken);
  EXPECT_EQ(ds.npts, 2048);
  // Stopping at capacity is said, before the count.
  EXPECT_TRUE(testing_support::in_order(
      s.screen(),
      {" WARNING: more than 2048 rows in the file: only the first 2048 read\n", " number of data:         2048\n"}));
  EXPECT_EQ(readat(s.ctx, ds), Outcome::taken);
  EXPECT_EQ(ds.npts, 0);
  EXPECT_EQ(ds.err[0], 1.0f);
  for (const auto& [file, why] :
       {std::pair{"two", "only 2 of 5 numbers"}, std::pair{"hole", "only 4 of 5 numbers"},
        std::pair{"empty", "a blank line"}, std::pair{"joined", "a blank inside a number: 0.24 1131E-01"}}) {
    EXPECT_EQ(readat(s.ctx, ds), Outcome::refused) << file;
    EXPECT_EQ(ds.npts, 0) << file;
    EXPECT_NE(
        s.screen().find(std::string(" READAT ERROR: wrong file format: ") + file + ".dat, line 26: " + why + "\n"),
        std::string::npos)
        << file;
  }
  EXPECT_EQ(readat(s.ctx, ds), Outcome::refused);
  EXPECT_EQ(ds.npts, 0);
  EXPECT_NE(s.screen().find(" READAT ERROR: wrong file format: bad.dat, line 26: not a number: 1.0 abc\n"),
            std::string::npos);
  ds.npts = 77;
  EXPECT_EQ(readat(s.ctx, ds), Outcome::refused);
  EXPECT_EQ(ds.npts, 77);
  EXPECT_NE(s.screen().find(" READAT ERROR: end of file\n"), std::string::npos);
  // NaN and infinity would go on into fits and files: such rows are passed over.
  EXPECT_EQ(readat(s.ctx, ds), Outcome::taken);
  EXPECT_EQ(ds.npts, 0);
  EXPECT_NE(s.screen().find(" WARNING: nan.dat, line 24: not a finite number: NaN: row skipped\n"), std::string::npos);
  EXPECT_EQ(readat(s.ctx, ds), Outcome::refused);
  EXPECT_NE(s.screen().find(" FILOPN could not open file:            2 (no such file) missing.dat\n"
                            " READAT ERROR: open/close file error missing.dat\n"),
            std::string::npos);
  EXPECT_EQ(ds.err[5], 1.0f);
}

TEST(DataFile, OverwriteRefusedLeavesTheFile) {
  TempDir dir;
  DataSet ds = sample_set();
  write_file("run1.xan", "precious\n");
  for (const char* answers : {"\nn\nn\n", "\nend\n"}) {
    OrvoSession s(answers);
    EXPECT_EQ(wridat(s.ctx, ds), Outcome::left);
    EXPECT_NE(s.screen().find(" WRIDAT exit\n"), std::string::npos);
    EXPECT_EQ(testing_support::read_file("run1.xan"), "precious\n");
  }
}

// A set that holds no data is not written: its file would replace a good one.
TEST(DataFile, WriterRefusesASetWithoutData) {
  TempDir dir;
  DataSet none = sample_set(), cleared = sample_set();
  none.npts = 0;
  cleared.clear_columns();
  const std::pair<DataSet*, const char*> cases[] = {{&none, "(0 rows)"}, {&cleared, "(its rows are all 0)"}};
  for (const auto& [ds, why] : cases) {
    write_file("run1.xan", "precious\n");
    OrvoSession s("\n\n");
    EXPECT_EQ(wridat(s.ctx, *ds), Outcome::refused);
    EXPECT_EQ(s.screen(),
              std::string(" WRIDAT ERROR: the data set holds no data ") + why + ", nothing written\n WRIDAT exit\n");
    EXPECT_EQ(testing_support::read_file("run1.xan"), "precious\n");
  }
}

// The name a file is written under is whole: no hidden ".type" for a blank stored name,
// no stem cut to make room for the type. A name that cannot be whole is refused, naming
// it, and another is asked for.
TEST(DataFile, WriterKeepsNamesWholeOrAsksAnother) {
  TempDir dir;
  std::filesystem::create_directory("sub");
  const std::string s246(246, 's'), s247(247, 's'), s243(243, 's');
  struct Case {
    std::string stem, sibling, answers, written, refusal;
  };
  const Case cases[] = {
      // A blank stored name: a name is asked for at once.
      {"", "", "run2\n\n", "run2.xan", ""},
      {"", "", "\n\nrun2\n\n", "run2.xan", " FILDIA ERROR: no file name given\n"},
      // The longest stem whose file and temporary the file system takes.
      {s246, "", "\n", s246 + ".xan", ""},
      {"sub/" + s246, "", "\n", "sub/" + s246 + ".xan", ""},
      {s247, "", "\nshort\n\n", "short.xan",
       " WRIDAT ERROR: a file name has at most 250 characters: " + s247 + ".xan\n"},
      // Room for a companion file named by the stem as well.
      {s243, "_cal.tra", "\nshort\n\n", "short.xan",
       " WRIDAT ERROR: a file name has at most 250 characters: " + s243 + "_cal.tra\n"},
  };
  for (const auto& c : cases) {
    DataSet ds = sample_set();
    ds.set_stem(c.stem);
    OrvoSession s(c.answers);
    EXPECT_EQ(wridat(s.ctx, ds, c.sibling), Outcome::taken) << c.written << s.screen();
    EXPECT_EQ(read_lines(c.written).size(), 26u) << c.written;
    EXPECT_EQ(common::rtrim(ds.stem), c.written.substr(0, c.written.size() - 4));
    if (!c.refusal.empty()) {
      EXPECT_NE(s.screen().find(c.refusal + " filename (at most 252 characters): \n"), std::string::npos) << s.screen();
    }
    if (c.stem.empty()) {
      EXPECT_EQ(s.screen().rfind(" filename (at most 252 characters): \n", 0), 0u) << s.screen();
    }
    std::filesystem::remove(c.written);
  }
  EXPECT_TRUE(std::filesystem::is_empty("sub"));
  for (const auto& e : std::filesystem::directory_iterator(".")) EXPECT_EQ(e.path().filename(), "sub");
}

TEST(DataFile, CrlfFileGivesCleanTitleHistoryAndRows) {
  TempDir dir;
  std::string text = file_text("# orvo version: 3.9 X64 ZV250121", true, 2), crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  write_file("dos.dat", crlf);
  OrvoSession s("dos.dat\n\n\n\n");
  DataSet ds;
  EXPECT_EQ(readat(s.ctx, ds), Outcome::taken);
  EXPECT_EQ(ds.npts, 2);
  EXPECT_EQ(ds.title.find('\r'), std::string::npos);
  for (const auto& h : ds.hist) EXPECT_EQ(h.find('\r'), std::string::npos) << h;
  EXPECT_EQ(common::rtrim(ds.history(20)), "hist 20");
  EXPECT_EQ(ds.err[1], 5.0f);
  // Written back, the header lines hold no carriage return either.
  ds.set_stem("clean");
  EXPECT_EQ(wridat(s.ctx, ds), Outcome::taken);
  EXPECT_EQ(testing_support::read_file("clean.dat").find('\r'), std::string::npos);
}

// A read that fails, in the header or among the rows, leaves the set as it was: columns,
// count, names; so does leaving the name dialogue. The failure is the command's to know.
TEST(DataFile, FailedReadLeavesTheSet) {
  TempDir dir;
  write_file("short.dat", "# a\n# b\n# orvo version: 3.9\n# h\n");
  const std::string rows = file_text("# orvo version: 3.9", true, 80);
  write_file("restarted.dat", rows + " scan restarted\n" + file_text("# orvo version: 3.9", true, 3).substr(0, 200));
  write_file("cut.dat", rows.substr(0, rows.size() - 1));
  DataSet before = sample_set();
  for (const char* answers :
       {"missing.dat\n\n", "short.dat\n\n", "restarted.dat\n\n", "cut.dat\n\n", "x.dat\nquit\n"}) {
    DataSet ds = sample_set();
    OrvoSession s(answers);
    const bool left = std::string(answers).ends_with("quit\n");
    EXPECT_EQ(readat(s.ctx, ds), left ? Outcome::left : Outcome::refused) << answers;
    EXPECT_EQ(ds.npts, before.npts) << answers;
    EXPECT_EQ(ds.y, before.y) << answers;
    EXPECT_EQ(ds.err, before.err) << answers;
    EXPECT_EQ(ds.stem, before.stem) << answers;
    EXPECT_EQ(ds.data_type, before.data_type) << answers;
    EXPECT_EQ(ds.title, before.title) << answers;
    EXPECT_EQ(ds.hist, before.hist) << answers;
  }
}

// Every number field of the history records (the one table of record fields) at every
// number form and at the ends of its range, through the reader of the data file: a number
// whole in its room and in its range is read, also one that fills it or touches its label
// ("kmin=0.25D+01"); anything else (a blank room, digits past it after a blank, a value
// beyond its range or, for kmax and Rmax, not above kmin and Rmin) refuses the file naming
// its line and the token, and the set stays as it was.
TEST(DataFile, EveryHistoryFieldAtEveryNumberForm) {
  TempDir dir;
  namespace f = kernels::fields;
  const std::string feff = feff_record(9, 2.548, 1.0, 0.005, true);
  // kmin and Rmin below the 2.5 the forms write into kmax and Rmax.
  const std::string fft = fft_window_record(3.0f, 2.0f, 14.0f, 'h', 0.1f),
                    bft = back_transform_record(1.5f, 3.0f, 0.0f);
  const struct {
    const kernels::RecordField* field;
    int slot;
    std::string record;
    double other = 0.0;  // the bound the record's other field gives
  } fields[] = {
      {&f::feff_n, 3, feff},
      {&f::feff_r, 3, feff},
      {&f::feff_sig2, 3, feff},
      {&f::mean_error, 3, import_error_record("input: myform; average absolute error: ", 0.5f)},
      {&f::mean_error, 3, average_import_record("input: mmform; av. abs. error: ", 0.5f, 4)},
      {&f::edge_e0, 6, edge_fit_e0_record(8985.1f, 2.68f, "e00")},
      {&f::edge_width, 7, edge_fit_width_record(4.5f)},
      {&f::fft_power, 12, fft},
      {&f::fft_kmin, 12, fft},
      {&f::fft_kmax, 12, fft, 2.0},
      {&f::fft_param, 12, fft},
      {&f::bft_rmin, 15, bft},
      {&f::bft_rmax, 15, bft, 1.5},
  };
  // No field of the data file's records is left out.
  for (const kernels::RecordField* rf : kernels::record_fields()) {
    if (std::string(rf->item.file) != f::DATA) continue;
    EXPECT_TRUE(std::any_of(std::begin(fields), std::end(fields), [&](const auto& c) { return c.field == rf; }))
        << rf->item.name;
  }
  // The fields with a range: what the writer's room holds.
  const std::pair<const kernels::RecordField*, std::string> beyond[] = {
      {&f::feff_n, "degeneracy above 99.9: 9e9"},
      {&f::feff_r, "distance above 99.999: 9e9"},
      {&f::fft_power, "k power above 99.9: 9e9"},
  };
  for (const auto& c : fields) {
    const kernels::RecordField& rf = *c.field;
    std::vector<RecordForm> tried = record_forms(rf);
    for (const RecordForm& end : range_forms(rf, c.other)) tried.push_back(end);
    for (const auto& [with_range, why] : beyond) {
      if (with_range == c.field) tried.push_back({"9e9", 0, 0, why});
    }
    for (const RecordForm& form : tried) {
      const std::string record = with_form(pad(c.record, 80), rf, form);
      const std::string what = std::string(rf.item.name) + " \"" + form.text + "\" in " + common::rtrim(record);
      DataSet ds = sample_set();
      ds.set_history(c.slot, record);
      ASSERT_EQ(write_data_file("edited.dat", ds, "14:30: 7", " 3/ 3/26 ").status, 0);
      const DataSet before = sample_set();
      DataSet read = before;
      OrvoSession s("edited.dat\n\n\n");
      const Outcome rc = readat(s.ctx, read);
      if (form.why.empty()) {
        ASSERT_EQ(rc, Outcome::taken) << what << "\n" << s.screen();
        float v = -1.0f;
        EXPECT_FALSE(kernels::read_record_field(read.history(c.slot), rf, v, {c.other, NAN})) << what;
        EXPECT_EQ(v, form.value) << what;
        continue;
      }
      EXPECT_EQ(rc, Outcome::refused) << what;
      const std::string head =
          " READAT ERROR: wrong file format: edited.dat, line " + std::to_string(c.slot + 2) + ": ";
      const std::size_t shown = s.screen().find(head);
      const std::size_t end = s.screen().find('\n', shown);
      const std::string said =
          shown == std::string::npos ? "" : s.screen().substr(shown + head.size(), end - shown - head.size());
      EXPECT_TRUE(says(said, form)) << what << "\n" << s.screen();
      EXPECT_EQ(read.hist, before.hist) << what;
      EXPECT_EQ(read.npts, before.npts) << what;
      EXPECT_EQ(read.y, before.y) << what;
    }
  }
  // Lines that hold no record with number fields are read as they stand; a word where an
  // import record's mean error stands is no mean error.
  const std::pair<int, std::string> lines[] = {
      {3, ""},
      {3, feffin_record(0.9f)},
      {3, pad("input: a record of words", 39) + "no number"},
      {6, "no edge fit: see notes"},
      {12, ""},
      {15, "bft: not a window record"},
  };
  for (const auto& [slot, line] : lines) {
    DataSet ds = sample_set();
    ds.set_history(slot, line);
    ASSERT_EQ(write_data_file("lines.dat", ds, "14:30: 7", " 3/ 3/26 ").status, 0);
    DataSet read;
    OrvoSession s("lines.dat\n\n\n");
    const bool word = line.ends_with("no number");
    EXPECT_EQ(readat(s.ctx, read), word ? Outcome::refused : Outcome::taken) << line << "\n" << s.screen();
    if (word) {
      EXPECT_NE(s.screen().find(" READAT ERROR: wrong file format: lines.dat, line 5: not a number: no number\n"),
                std::string::npos)
          << s.screen();
    }
  }
}

// The layout without dialogues: written and read back by name, no terminal involved.
TEST(DataFile, ServicesReadAndWriteByName) {
  TempDir dir;
  DataSet ds = sample_set();
  ASSERT_EQ(write_data_file("s.xan", ds, "14:30: 7", " 3/ 3/26 ").status, 0);
  auto lines = read_lines("s.xan");
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0], "# 14:30: 7  3/ 3/26  " + common::pad("s.xan", 256));
  DataSet back;
  DataFileVersion version;
  DataFileRead r = read_data_file("s.xan", back, version);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.warnings.empty());
  EXPECT_TRUE(version.known);
  EXPECT_FLOAT_EQ(version.version, 3.9f);
  EXPECT_EQ(back.npts, 3);
  EXPECT_EQ(back.title, ds.title);
  EXPECT_EQ(back.history(3), ds.history(3));
  EXPECT_EQ(back.x[2], ds.x[2]);

  DataSet none;
  r = read_data_file("absent.xan", none, version);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.message, "READAT ERROR: open/close file error absent.xan");
  EXPECT_NE(r.open_errno, 0);
  EXPECT_NE(write_data_file("no-such-dir/s.xan", ds, "", "").open_errno, 0);
}

namespace {

// Answers served one line at a time; before line `at` (counted from 0) is served, `hook`
// runs, as another session would between two answers.
class HookedAnswers : public std::streambuf {
 public:
  HookedAnswers(std::vector<std::string> lines, std::size_t at, std::function<void()> hook)
      : lines_(std::move(lines)), at_(at), hook_(std::move(hook)) {}

 private:
  int_type underflow() override {
    if (next_ >= lines_.size()) return traits_type::eof();
    if (next_ == at_) hook_();
    current_ = lines_[next_++] + "\n";
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    return traits_type::to_int_type(current_[0]);
  }
  std::vector<std::string> lines_;
  std::size_t at_, next_ = 0;
  std::function<void()> hook_;
  std::string current_;
};

}  // namespace

// A file read with rows or columns left out (rows beyond the set's capacity, a row that
// is not finite, a sixth column) is not written over by a default answer: the question
// says so and its default is no; Enter twice asks for a new name. "y" replaces it. A file
// read whole keeps the question of old, and so does the same file read whole again.
TEST(DataFile, AFileReadInPartIsNotWrittenOverByDefault) {
  TempDir dir;
  const std::string sixth = file_text("# orvo version: 3.9", true, 2) + data_row(1, 2, 3, 4, 5) + " 6\n";
  const std::string nan_row =
      file_text("# orvo version: 3.9", true, 2) + "  NaN          1             1             1             1\n";
  for (const auto& [name, text] :
       {std::pair<std::string, std::string>{"big.dat", file_text("# orvo version: 3.9", true, 3000)},
        {"sixth.dat", sixth},
        {"nan.dat", nan_row}}) {
    write_file(name, text);
    OrvoSession s(name + "\n\n\n" + "\n\n\nother.dat\n\n");
    DataSet ds;
    ASSERT_EQ(readat(s.ctx, ds), Outcome::taken) << name;
    EXPECT_EQ(wridat(s.ctx, ds), Outcome::taken) << name;
    EXPECT_NE(s.screen().find(" file: " + name +
                              "\n exists already and only part of it was read, overwrite it ? [n]\n"
                              " make new file ? [y]\n filename (at most 252 characters): \n"),
              std::string::npos)
        << s.screen();
    EXPECT_EQ(testing_support::read_file(name), text) << name;
    EXPECT_EQ(read_lines("other.dat").size(), 23u + static_cast<std::size_t>(ds.npts)) << name;
    s.answer("\ny\n");
    EXPECT_EQ(wridat(s.ctx, ds), Outcome::taken);
    EXPECT_EQ(read_lines(name).size(), 23u + static_cast<std::size_t>(ds.npts)) << name;
    std::filesystem::remove("other.dat");
  }
  // Read whole, the same question as ever; the mark goes with a whole read of the file.
  write_file("whole.dat", file_text("# orvo version: 3.9", true, 3));
  write_file("big.dat", file_text("# orvo version: 3.9", true, 3000));
  OrvoSession s("big.dat\n\n\n");
  DataSet ds;
  EXPECT_EQ(readat(s.ctx, ds), Outcome::taken);
  write_file("big.dat", file_text("# orvo version: 3.9", true, 3));
  for (const char* name : {"whole.dat", "big.dat"}) {
    s.answer(std::string(name) + "\n\n\n\n\n");
    EXPECT_EQ(readat(s.ctx, ds), Outcome::taken);
    EXPECT_EQ(wridat(s.ctx, ds), Outcome::taken);
    EXPECT_NE(s.screen().find(std::string(" file: ") + name + "\n exists already, overwrite it ? [y]\n"),
              std::string::npos)
        << s.screen();
  }
}

// A name without the point before its last three characters is stored whole: the file
// written under it never replaces another one that the point would have named.
TEST(DataFile, ANameWithoutItsPointIsStoredWhole) {
  TempDir dir;
  const std::string other = file_text("# orvo version: 3.9", true, 5);
  write_file("cu_10k_chi", file_text("# orvo version: 3.9", true, 3));
  write_file("cu_10k.chi", other);
  OrvoSession s("cu_10k_chi\n\n\n\n");
  DataSet ds;
  ASSERT_EQ(readat(s.ctx, ds), Outcome::taken);
  EXPECT_EQ(common::rtrim(ds.stem), "cu_10k_chi");
  EXPECT_EQ(ds.data_type, "chi");
  EXPECT_EQ(wridat(s.ctx, ds), Outcome::taken);
  EXPECT_EQ(testing_support::read_file("cu_10k.chi"), other);
  EXPECT_EQ(read_lines("cu_10k_chi.chi").size(), 26u);
  for (const auto& [name, stem, type] : {std::tuple{"a.dat.raw", "a.dat", "raw"}, std::tuple{".chi", "", "chi"},
                                         std::tuple{"ab", "ab", "ab"}, std::tuple{"dir.x/file", "dir.x/file", "ile"}}) {
    const DataName n = split_data_name(name);
    EXPECT_EQ(n.stem, stem) << name;
    EXPECT_EQ(n.type, type) << name;
  }
}

// Two sessions writing one name: the file is replaced by another while the overwrite
// question waits for its answer. That file is not replaced unasked: the question comes
// again, now about it.
TEST(DataFile, AFileReplacedWhileTheQuestionWaitsIsAskedAboutAgain) {
  TempDir dir;
  // Both are data files orvo wrote: the question keeps its default.
  const std::string asked_about = file_text("# v: 3.9", true, 1), other = file_text("# v: 3.9", true, 2);
  for (const char* again : {"n", ""}) {
    write_file("run1.xan", asked_about);
    HookedAnswers answers({"", "", again, "n"}, 1, [&] {
      write_file("other.tmp", other);
      std::filesystem::rename("other.tmp", "run1.xan");
    });
    std::istream in(&answers);
    std::ostringstream out;
    common::Console con(in, out);
    Context ctx(con);
    ctx.clock = [] { return std::tm{}; };
    DataSet ds = sample_set();
    const Outcome rc = wridat(ctx, ds);
    EXPECT_NE(out.str().find(" FILOPN: run1.xan was made or changed after the question: it is left as it is\n"
                             " file: run1.xan\n exists already, overwrite it ? [y]\n"),
              std::string::npos)
        << out.str();
    if (*again) {
      EXPECT_EQ(rc, Outcome::left);
      EXPECT_EQ(testing_support::read_file("run1.xan"), other);
    } else {
      EXPECT_EQ(rc, Outcome::taken);
      EXPECT_EQ(read_lines("run1.xan").size(), 26u);
    }
  }
}

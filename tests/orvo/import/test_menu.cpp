/*
 * Feeds scripted answers to the import sub-menu and to the readers behind it, then looks at the
 * screen text, the data set and the files left behind. An OrvoRun is built from a string of
 * answers and lends its context and import records to the reader, while the DataSet is the test's
 * own and can outlive several runs. Files go by relative names, so the TempDir has to exist before
 * the first one is written. The last test cuts complete scripts after every answer and checks that
 * running out of input leaves whole files and a set within its bounds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "common/text.h"
#include "import_fixtures.h"
#include "orvo/import/import.h"
#include "support/e2e.h"
#include "support/orvo_run.h"
#include "support/tempdir.h"

using namespace orvo;
using common::rtrim;
using testing_support::count_of;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::read_file;
using testing_support::read_lines;
using testing_support::split_lines;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

// The text ends with the prompt, so one match in the screen output stands for one full display of
// the menu, up to the point where it waits for a choice.
const char* const MENU =
    " \n import raw data\n choose from the following formats:\n \n"
    " (ge)neral,        (ha)sylab, (mu)ltiple hasylab,\n"
    " (a1) hasylab,     (my) format \n"
    "                   (mm) multiple myformat files\n"
    " (se)lect, rebin and merge multiple myformat files\n \n"
    " (fe)ff (chi.dat), (ma)ke chi from feff####.dat\n"
    " (gr)aphics\n \n"
    " set (pa)th,                                (end)\n \norvo/input> ";

}  // namespace

TEST(Dinput, KeysShellPlotPathAndFeff) {
  TempDir dir;
  DataSet ds;
  // Text in both records lets the checks at the end tell an untouched record from one that was
  // blank all along.
  ds.set_history(3, "old import record");
  ds.set_history(4, "old line 4");
  // "fe" belongs to the FEFF reader, left at its file-name dialogue: an import left
  // changes nothing, and no action but a taken import touches the set's records.
  OrvoRun s("MY\n my\n!echo hi\n\ngr\n\npa\n\nfe\nx\nquit\nend\n");
  // A script that is too short ends in InputEnded; catching it here shows the screen up to the
  // question that found no answer.
  try {
    EXPECT_EQ(dinput(s.ctx, s.import, ds), orvo::Outcome::left);
  } catch (const common::InputEnded&) {
    FAIL() << s.screen();
  }
  const std::string out = s.screen();
  EXPECT_GE(count_of(out, MENU), 7);
  // The compared tail is 14 characters long: 11 up to and including the >, two blanks and the line
  // end. A shorter screen text would make the start position wrap round and substr throw.
  EXPECT_EQ(out.substr(out.size() - 14), "orvo/input>  \n");  // an empty line on leaving
  EXPECT_EQ(out.find("input of data"), std::string::npos);    // "MY" and " my" run nothing
  EXPECT_TRUE(in_order(out, {"pause press return to proceed ", "pause graphics ",
                             "current directory: ", "directory not changed", "FEFFIN: exit"}));
  // The count has to be fatal on failure, because the next line reads element 0.
  ASSERT_EQ(s.shell_log.size(), 1u);
  EXPECT_EQ(s.shell_log[0], "echo hi");
  EXPECT_EQ(s.plots.size(), 1u);
  EXPECT_EQ(ds.ncol, 0);
  EXPECT_EQ(rtrim(ds.lab[0]), "");
  EXPECT_EQ(ds.data_type, "raw");
  EXPECT_EQ(rtrim(ds.history(3)), "old import record");
  EXPECT_EQ(rtrim(ds.history(4)), "old line 4");
}

TEST(Dinput, TwoImportsAndTheRememberedAnswer) {
  TempDir dir;
  fixtures::write_pref();
  // Four rows here and two in t.dat, so the final count of points tells which import the set
  // holds.
  write_file("g.dat", "title\n1 1000 50 20\n2 1000 60 25\n3 1000 70 28\n4 1000 80 40\n");
  write_file("t.dat", "title\n1 2\n3 4\n");
  DataSet ds;
  // A single dinput call runs both imports: after the general one the menu comes back and takes
  // "my", and "end" leaves.
  OrvoRun s("ge\ng.dat\n\nt\n\nd\n4\ne r t c\n\n\nn\nmy\n\nt.dat\n\n\n\nn\nend\n");
  EXPECT_EQ(dinput(s.ctx, s.import, ds), orvo::Outcome::taken);
  // Line 2 of the general import stays beside line 3 of the personal one.
  EXPECT_EQ(ds.history(2).substr(0, 26), "input: generl; e0 of cal.:");
  // The 39 characters stop just before the number, so its value is not compared.
  EXPECT_EQ(ds.history(3).substr(0, 39), "input: myform; average absolute error: ");
  EXPECT_EQ(ds.data_type, "myf");
  EXPECT_EQ(ds.npts, 2);

  // The next "in" starts with the word that left: nothing runs until an answer.
  OrvoRun t("quit\n");
  EXPECT_EQ(dinput(t.ctx, t.import, ds), orvo::Outcome::left);
  OrvoRun u("end\n");
  EXPECT_EQ(dinput(u.ctx, u.import, ds), orvo::Outcome::left);
  EXPECT_EQ(u.screen().find("input of data"), std::string::npos);
  // The type was "myf" after the taken import, so a menu that is left without an import still puts
  // it back to "raw".
  EXPECT_EQ(ds.data_type, "raw");
}

TEST(Dinput, HelpLeaves) {
  TempDir dir;
  DataSet ds;
  OrvoRun s("he\nmy\n");
  EXPECT_EQ(dinput(s.ctx, s.import, ds), orvo::Outcome::left);
  EXPECT_TRUE(in_order(s.screen(), {"orvo/input> ", "HELP: error opening orvo.help:"}));
  // One menu means that the help choice ended the call: the "my" waiting in the script never ran.
  EXPECT_EQ(count_of(s.screen(), MENU), 1);
}

namespace {

// A reader run on the first lines of a complete script of answers.
// Each reader with the records it keeps, as the sub-menu hands them in; the scripts are
// cut at every answer, so that the tests look at the set and the files, not the outcome.
void run_myform(testing_support::OrvoRun& r, DataSet& d) { (void)myform(r.ctx, r.import.personal, d); }
void run_generl(testing_support::OrvoRun& r, DataSet& d) { (void)generl(r.ctx, r.import.general, d); }
void run_hasylb(testing_support::OrvoRun& r, DataSet& d) { (void)hasylb(r.ctx, r.import.hasylab, d); }
void run_hasylm(testing_support::OrvoRun& r, DataSet& d) { (void)hasylm(r.ctx, r.import.hasylab_average, d); }
void run_hasa1(testing_support::OrvoRun& r, DataSet& d) { (void)hasa1(r.ctx, r.import.a1, d); }
void run_mmform(testing_support::OrvoRun& r, DataSet& d) { (void)mmform(r.ctx, r.import.mm, d); }
void run_sereme(testing_support::OrvoRun& r, DataSet& d) { (void)sereme(r.ctx, r.import.merge, d); }
// The menu gets the whole import record, where the readers above get just their own member of it.
void run_dinput(testing_support::OrvoRun& r, DataSet& d) { (void)dinput(r.ctx, r.import, d); }

// One complete dialogue: setup creates the input files, reader consumes the answers, and name
// labels the failure messages.
struct Script {
  const char* name;
  std::function<void()> setup;
  void (*reader)(testing_support::OrvoRun&, DataSet&);
  // Holds exactly as many answers as the reader asks for, one per line. A spare one would let the
  // run cut before the last answer finish without InputEnded, so a new or dropped question means a
  // change here.
  std::string answers;
};

void setup_personal() {
  fixtures::write_pref("      1      1", "      4", "e r t c ");
  fixtures::write_scan("s.dat", 1, 30, 8950.0, 1.0, 8979.0);
  for (int k = 0; k < 2; ++k) fixtures::write_scan("m" + std::to_string(k) + ".dat", 1, 30, 8950.0, 1.0, 8979.0);
  fixtures::write_list("list", {"m0.dat", "m1.dat"});
}

// Every file a reader wrote is a whole column data file; orvo.pref keeps its fit settings.
void check_files(const std::string& pref_before, const std::set<std::string>& inputs, const std::string& what) {
  namespace fs = std::filesystem;
  // An empty text means that there was no orvo.pref before the run, and then it is not examined.
  if (!pref_before.empty()) {
    std::string pref = read_file("orvo.pref");
    std::size_t head = 0;
    // Five steps leave head just past the fifth line end, so the first five lines are compared;
    // pref_before must have that many.
    for (int i = 0; i < 5; ++i) head = pref_before.find('\n', head) + 1;
    EXPECT_EQ(pref.substr(0, head), pref_before.substr(0, head)) << what;
    EXPECT_EQ(split_lines(pref).size(), 8u) << what;
  }
  for (const auto& entry : fs::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    if (inputs.count(name) || name == "orvo.pref" || name == "gorvo" || name == "gnuorvo") continue;
    auto lines = read_lines(name);
    // A failure here returns from this helper alone; the calling loop goes on with its next cut.
    ASSERT_GE(lines.size(), 23u) << what << ": " << name;
    EXPECT_EQ(lines[0].substr(0, 2), "# ") << what << ": " << name;
    EXPECT_TRUE(fixtures::all_finite(name)) << what << ": " << name;
  }
}

}  // namespace

TEST(ImportInput, EndOfInputAtEveryQuestion) {
  const Script scripts[] = {
      {"myform", setup_personal, run_myform, "y\n1\n1\n4\ne r t c\n\ns.dat\n\ny\nnew title\n\n\n\n\n\n"},
      {"generl", [] { write_file("g.dat", "title\n# c\n1 1000 50 20\n2 1000 60 25\n3 1000 70 28\n"); }, run_generl,
       "g.dat\n\nt\ny\nnew\n\nd\n4\ne r t c\n\n\n\n\n\n"},
      {"hasylb lettered", [] { fixtures::write_hasylab("l.dat", fixtures::Hasylab{}, 20, 9990.0, 1.0, 8979.0); },
       run_hasylb, "l.dat\n\nn\n4\nm r t c\n\n\n\n\n"},
      {"hasylb sub-spectra",
       [] { fixtures::write_hasylab("long.dat", fixtures::Hasylab{}, 2100, 9000.0, 1.0, 8979.0); }, run_hasylb,
       "long.dat\n\n\n\n\n1\n9000 9500\n\n\n\n\n"},
      {"hasylm",
       [] {
         for (int k = 0; k < 2; ++k)
           fixtures::write_hasylab("h" + std::to_string(k) + ".dat", fixtures::Hasylab{}, 30, 9990.0, 1.0, 8979.0);
         fixtures::write_list("hlist", {"h0.dat", "h1.dat"});
       },
       run_hasylm, "hlist\n\ny\n\n\n\n"},
      {"hasa1", [] { fixtures::write_a1("a1.dat", 20, true); }, run_hasa1, "a1.dat\n\ny\nnew title\n\n\n\n\n"},
      {"mmform", setup_personal, run_mmform, "\nlist\n\ny\n\n\n\n\n"},
      {"sereme", setup_personal, run_sereme,
       "\n8979\nn\n8980\n\nn\n200\n50\n100\n1000\n\nn\n5\n0.5\n0.025\n\nlist\n\n\n\n\n\n"},
      {"dinput", setup_personal, run_dinput, "my\n\ns.dat\n\n\n\n\n\n\nend\n"},
  };
  namespace fs = std::filesystem;
  for (const Script& sc : scripts) {
    auto lines = split_lines(sc.answers);
    // Runs from no answer up to all of them: the eight answers of hasa1 give nine runs.
    for (std::size_t n = 0; n <= lines.size(); ++n) {
      TempDir dir;
      sc.setup();
      std::set<std::string> inputs;
      // Taken after setup and before the reader starts, so that check_files can tell the reader's
      // own files from its input.
      for (const auto& e : fs::directory_iterator(".")) inputs.insert(e.path().filename().string());
      std::string pref_before = fs::exists("orvo.pref") ? read_file("orvo.pref") : "";
      std::string answers;
      for (std::size_t i = 0; i < n; ++i) answers += lines[i] + "\n";
      OrvoRun s(answers);
      DataSet ds;
      const std::string what = std::string(sc.name) + " after " + std::to_string(n) + " answers";
      // Every shortened script has to stop at a question; the complete one has to come through.
      if (n < lines.size())
        EXPECT_THROW(sc.reader(s, ds), common::InputEnded) << what;
      else
        EXPECT_NO_THROW(sc.reader(s, ds)) << what << "\n" << s.screen();
      // Also done after InputEnded, since a reader cut short may already have written files.
      check_files(pref_before, inputs, what);
      EXPECT_LE(ds.npts, ds.ndim) << what;
    }
  }
}

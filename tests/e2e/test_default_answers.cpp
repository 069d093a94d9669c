// Enter at orvo's questions over files that are there already: a default answer replaces
// only orvo's own output of that kind under the name orvo proposed, and no output is
// written through a link at its name. Every file that the user did not name stays byte
// for byte, and so does whatever a link leads to.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "orvo/reduce/reduce_fixtures.h"
#include "support/e2e.h"

using namespace testing_support;

namespace {

namespace fs = std::filesystem;

// Every file below the working directory: a link as where it leads, a file as its bytes.
std::map<std::string, std::string> snapshot() {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(".")) {
    const std::string name = e.path().lexically_relative(".").string();
    if (e.is_symlink())
      all[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      all[name] = read_file(name);
  }
  return all;
}

// A raw scan: energy, I0 and I1 in three columns.
std::string raw_scan(int rows) {
  std::string text;
  for (int i = 0; i < rows; ++i)
    text += std::to_string(8900 + 2 * i) + ".0 " + std::to_string(1.0 + 0.01 * i) + " " +
            std::to_string(0.5 + 0.001 * i) + "\n";
  return text;
}

// Links into a directory beside the files: to files there, and to none.
void links_elsewhere(const std::vector<std::pair<std::string, std::string>>& links) {
  fs::create_directory("elsewhere");
  for (const auto& [name, target] : links) {
    if (target.starts_with("theirs")) write_file("elsewhere/" + target, "their " + target + "\n");
    fs::create_symlink("elsewhere/" + target, name);
  }
}

const std::string LONG_STEM = "sub/" + std::string(244, 'a');

struct Case {
  const char* what;
  std::function<void()> files;
  std::string answers;
  std::vector<std::string> screen;  // in this order
  std::set<std::string> made;       // the files orvo writes, each a file of its own
};

}  // namespace

TEST(DefaultAnswers, OnlyWhatTheUserNamedOrOrvoWroteIsReplaced) {
  // "pr" with the polynomial over its default range, and its fit.
  const std::string pre_edge_fit = "pr\np\n\nfi\n";
  const Case cases[] = {
      {"a raw scan at the import's default name",
       [] {
         write_file("cu_scan", raw_scan(60));
         write_file("cu_scan.dat", raw_scan(10));
       },
       "\nin\nge\ncu_scan\n\nt\n\nd\n3\ne r t\n\n\n\n\n\n\ncu_new.dat\n\nend\nend\n",
       {" file: cu_scan.dat\n exists already and is no orvo data file, overwrite it ? [n]\n make new file ? [y]\n",
        " is cu_new.dat\n"},
       {"cu_new.dat", "orvo.pref", "gorvo", "gnuorvo"}},
      {"a data file at the results name",
       [] {
         reduce_test::write_data("foil.raw", reduce_test::foil());
         fs::copy_file("foil.raw", "foil.pol.res");
       },
       "\nre\nfoil.raw\n\n\n" + pre_edge_fit + "\n\nmine.res\n\n\nend\n\nend\n",
       {" file: foil.pol.res\n exists already and is no orvo results file, overwrite it ? [n]\n", " is mine.res\n"},
       {"mine.res", "orvo.pref", "gorvo", "gnuorvo"}},
      {"a link at every output name",
       [] {
         reduce_test::write_data("foil.raw", reduce_test::foil());
         links_elsewhere({{"foil.pol.res", "theirs.res"},
                          {"foil.pre", "theirs.pre"},
                          {"gorvo", "theirs.gorvo"},
                          {"gnuorvo", "no.gnuorvo"},
                          {"orvo.pref", "no.pref"},
                          {"mine.ses", "no.ses"},
                          {"foil.dcn", "theirs.dcn"}});
       },
       "\nre\nfoil.raw\n\n\n" + pre_edge_fit + "\n\nmine.res\n\n\nend\n\nwr\n\n\n\nmine.pre\n\n" +
           "lo\nmine.pre\n\n\ny\nn\n" + "e0\n\n\n\nfi\n\nend\n\n\ny\n\n\nend\n",
       {" file: foil.pol.res\n exists already as a link, replace the link by a file ? [n]\n", " is mine.res\n",
        " file: foil.pre\n exists already as a link, replace the link by a file ? [n]\n", " is mine.pre\n",
        " file: mine.ses\n exists already as a link, replace the link by a file ? [n]\n",
        " file: foil.dcn\n exists already as a link, replace the link by a file ? [n]\n open: foil.dcn\n"},
       {"mine.res", "mine.pre", "mine.ses", "foil.dcn", "foil.e00.res", "orvo.pref", "gorvo", "gnuorvo"}},
      {"the log book beside data files named as it and with .ses appended",
       [] {
         reduce_test::write_data("run.ses", reduce_test::foil());
         reduce_test::write_data("run.ses.ses", reduce_test::foil());
       },
       "\nlo\nrun.ses\n\n\nn\nend\n",
       {" is run.ses.ses.ses\n"},
       {"run.ses.ses.ses", "orvo.pref"}},
      {"a results name too long after its directory part",
       [] {
         fs::create_directory("sub");
         reduce_test::write_data(LONG_STEM + ".raw", reduce_test::foil());
         // Where a name cut to 244 characters of the path would fall.
         write_file("sub/" + std::string(240, 'a') + ".vic.res", "another file\n");
       },
       "\nre\n" + LONG_STEM + ".raw\n\n\npr\n\n\nfi\nshort.res\n\n\nend\n\nend\n",
       {" FILOPN could not open file: a file name has at most 250 characters: " + LONG_STEM + ".vic.res\n",
        " FITN: open/close file error " + LONG_STEM + ".vic.res\n another name for the results file:\n",
        " is short.res\n", " converged!"},
       {"short.res", "orvo.pref", "gorvo", "gnuorvo"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.files();
    const auto before = snapshot();
    const ProgramRun run = run_orvo(c.answers);
    EXPECT_EQ(run.status, 0) << c.what << "\n" << run.screen;
    EXPECT_TRUE(in_order(run.screen, c.screen)) << c.what << "\n" << run.screen;
    const auto after = snapshot();
    for (const auto& [name, was] : before) {
      if (c.made.contains(name)) continue;
      const auto now = after.find(name);
      EXPECT_TRUE(now != after.end() && now->second == was) << c.what << ": " << name << " changed";
    }
    for (const auto& [name, is] : after) {
      if (c.made.contains(name)) {
        EXPECT_FALSE(fs::is_symlink(name)) << c.what << ": " << name << " is still a link";
        continue;
      }
      EXPECT_TRUE(before.contains(name)) << c.what << ": " << name << " was made";
    }
    for (const std::string& name : c.made) EXPECT_TRUE(fs::is_regular_file(name)) << c.what << ": no " << name;
  }
}

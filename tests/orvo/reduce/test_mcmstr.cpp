#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <sys/stat.h>

#include "orvo/reduce/reduce.h"
#include "orvo/shell/files.h"
#include "reduce_fixtures.h"
#include "support/e2e.h"
#include "support/orvo_session.h"

using namespace orvo;
using namespace reduce_test;
using testing_support::OrvoSession;
using testing_support::TempDir;

namespace {

const std::string FIXTURES = std::string(SUITE_SOURCE_DIR) + "/tests/orvo/reduce/fixtures/";

Columns chi_at(std::initializer_list<float> ks) {
  Columns c;
  for (float k : ks) c.add(k, known_chi(k), 0.01f);
  return c;
}

// orvo started in "home" (which holds the table given), data in the test directory.
// Tables that are no file to read.
const std::string DIRECTORY = "<a directory>", FIFO = "<a FIFO>";

// The relative names resolve in the current directory, so a TempDir must be in force before this
// is built. An empty table name leaves home without a table file, which is the "no table" case.
struct McSession : OrvoSession {
  McSession(const std::string& answers, const std::string& table) : OrvoSession(answers) {
    std::filesystem::create_directory("home");
    if (table == DIRECTORY)
      std::filesystem::create_directory("home/McMaster.dat");
    else if (table == FIFO)
      ::mkfifo("home/McMaster.dat", 0600);
    else if (!table.empty())
      std::filesystem::copy_file(table, "home/McMaster.dat");
    // Home lies below the data directory, so the two differ and a test can tell where the plot
    // landed and whether the command came back.
    ctx.paths.home_directory = ctx.paths.data_directory + "/home";
  }
};

// (E/E0)^2.5 at wave number k above an edge at 20 keV, in double.
double power_law(double k) {
  // (k / 0.512315)^2 is in eV and 0.001 turns it into keV. At k = 10 it is about 381 eV, so e =
  // 20.381 and the factor is 1.01905^2.5, about 1.048.
  double e = 20.0 + 0.001 * (k / 0.512315) * (k / 0.512315);
  return std::pow(e / 20.0, 2.5);
}

}  // namespace

TEST(Mcmstr, TableEntryGivesThePowerLawFactor) {
  TempDir dir;
  Columns c = chi_at({0.0f, 5.0f, 10.0f, 15.0f});
  DataSet ds = data_set(c);
  // The answers in order: element, edge, yes to "mo k", yes to the coefficients, and Enter at the
  // graphics pause.
  McSession s("mo\nk\n\n\n\n", FIXTURES + "McMaster.dat");
  EXPECT_EQ(mcmstr(s.ctx, ds), orvo::Outcome::taken);
  EXPECT_EQ(s.screen(),
            " McMaster correction (energy dependend background)\n \n"
            " element symbol (e.g.: mo):\n egde (e.g.: k):\n is mo k correct [y] ?\n"
            " are     20.0000        5.00000       -2.50000        0.00000        0.00000     correct [y] ?\n"
            " \npause graphics ");
  EXPECT_EQ(ds.v[0], 1.0f);
  EXPECT_NEAR(ds.v[2], 1.048f, 0.001f);
  // The table gives ln sigma = 5 - 2.5 ln E. The constant 5 cancels in sigma(E0) / sigma(E), which
  // leaves (E / E0)^2.5.
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(ds.v[i], power_law(c.x[i]), 2e-6) << i;
    // u keeps chi as it came in, v holds the factor, and y is exactly their float product.
    EXPECT_EQ(ds.u[i], c.y[i]);
    EXPECT_EQ(ds.y[i], ds.v[i] * c.y[i]);
    EXPECT_EQ(ds.x[i], c.x[i]);
  }
  EXPECT_EQ(ds.history(11),
            common::pad("McMa: mok 20.000/keV and ai   5.00      -2.50       0.00       0.00     ", 80));
  // The plot went to the home directory; the command ends in the data directory.
  EXPECT_TRUE(file_exists("home/gorvo"));
  EXPECT_EQ(current_directory(), dir.path());
}

TEST(Mcmstr, TypedCoefficientsWhenTheTableGivesNone) {
  struct Case {
    const char* name;
    std::string table;
    std::string answers;
    std::string message;
  };
  const std::string fixture = FIXTURES + "McMaster.dat";
  // Four zero coefficients make sigma the same at all energies, so the factor is 1 and chi must
  // come out unchanged. E0 still has to be positive, hence the 20.
  const std::string zeros = "20 0 0 0 0\n\n\n";  // typed, accepted, pause
  const Case cases[] = {
      {"key compared with its case", fixture, "Mo\nk\n\n" + zeros,
       " there is no McMaster Table or entry for this edge!\n"},
      {"unreadable entry", fixture, "zz\nk\n\n" + zeros,
       " MCMASTR ERROR: the entry for this edge in \"McMaster.dat\" cannot be read !\n"},
      {"no table", "", zeros, " MCMASTR ERROR: there is no \"McMaster.dat\" !\n"},
      {"a directory at the table", DIRECTORY, zeros,
       " MCMASTR ERROR: \"McMaster.dat\" cannot be read: 21 (is a directory) !\n"},
      {"a FIFO at the table", FIFO, zeros,
       " MCMASTR ERROR: \"McMaster.dat\" cannot be read: 6 (not a regular file) !\n"},
      {"typed values override the table", fixture, "mo\nk\n\nn\n" + zeros, " is mo k correct [y] ?\n"},
      {"a non-positive E0 is asked again", fixture, "Mo\nk\n\n0 5 -2.5 0 0\n\n" + zeros,
       " MCMASTR ERROR: these values give no correction factor\n"},
      {"unreadable numbers are asked again", "", "20 a 0 0 0\n" + zeros,
       " input not readable, numbers expected: please repeat (\"20 a 0 0 0\")\n"},
  };
  for (const Case& k : cases) {
    TempDir dir;
    Columns c = chi_at({0.0f, 5.0f, 10.0f});
    DataSet ds = data_set(c);
    McSession s(k.answers, k.table);
    EXPECT_EQ(mcmstr(s.ctx, ds), orvo::Outcome::taken);
    const std::string out = s.screen();
    EXPECT_NE(out.find(k.message), std::string::npos) << k.name << "\n" << out;
    EXPECT_NE(out.find(" supply E0 and 4 McMaster coefficients (for keV) :\n"), std::string::npos) << k.name;
    // The element is asked for only when a table could be opened. It is asked once even where the
    // typed numbers are rejected and asked for again.
    const bool table = !k.table.empty() && k.table != DIRECTORY && k.table != FIFO;
    EXPECT_EQ(testing_support::count_of(out, "element symbol"), table ? 1 : 0) << k.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ds.y[i], c.y[i]) << k.name;
    EXPECT_EQ(ds.v[2], 1.0f) << k.name;
    // The three characters for element and edge are copied from the record itself, so this checks
    // only the label and E0.
    EXPECT_EQ(ds.history(11).substr(0, 16), "McMa: " + ds.history(11).substr(6, 3) + " 20.000") << k.name;
    EXPECT_EQ(current_directory(), dir.path()) << k.name;
  }
}

// An entry short of a coefficient, or one whose numbers break the number rule, is named
// with its line and token; its coefficients are never offered.
TEST(Mcmstr, AnEntryShortOrBreakingTheNumberRuleIsNamed) {
  const std::string head = "key line\n";
  const std::pair<std::string, std::string> cases[] = {
      {"   mo k 20.000       5.0000      -2.5000       0.0000\n", "only 4 of 5 numbers"},
      {"   mo k 20.000       5,0000      -2.5000       0.0000       0.0000\n", "decimal comma: 5,0000"},
      {"   mo k 20.000       5.0000      -2.5000          nan       0.0000\n", "not a finite number: nan"},
      {"   mo k 20.000  1,5E+00         -2.5000       0.0000       0.0000\n", "decimal comma: 1,5E+00"},
  };
  for (const auto& [entry, why] : cases) {
    TempDir dir;
    // The session copies this file to home/McMaster.dat, so the messages name McMaster.dat and not
    // "table".
    testing_support::write_file("table", head + entry);
    Columns c = chi_at({0.0f, 5.0f, 10.0f});
    DataSet ds = data_set(c);
    McSession s("mo\nk\n\n20 0 0 0 0\n\n\n", "table");
    EXPECT_EQ(mcmstr(s.ctx, ds), orvo::Outcome::taken);
    const std::string out = s.screen();
    // The three lines are matched as one string: nothing, and so no offer of coefficients, may
    // stand between the error and the prompt for typed ones.
    EXPECT_NE(out.find(" MCMASTR ERROR: McMaster.dat, line 2: " + why +
                       "\n MCMASTR ERROR: the entry for this edge in \"McMaster.dat\" cannot be read !\n"
                       " supply E0 and 4 McMaster coefficients (for keV) :\n"),
              std::string::npos)
        << why << "\n"
        << out;
    EXPECT_EQ(ds.v[2], 1.0f) << why;
  }
}

TEST(Mcmstr, EscapeLeavesChiAndTheRecord) {
  // The first script leaves at the "is mo k correct" question, the second one step later at the
  // offered coefficients.
  for (const char* answers : {"mo\nk\nquit\n", "mo\nk\n\nend\n"}) {
    TempDir dir;
    Columns c = chi_at({0.0f, 5.0f, 10.0f});
    DataSet ds = data_set(c);
    // A known text in the slot shows whether an abandoned command wrote its own record.
    ds.set_history(11, "McMaster correction: no");
    McSession s(answers, FIXTURES + "McMaster.dat");
    EXPECT_EQ(mcmstr(s.ctx, ds), orvo::Outcome::left);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ds.y[i], c.y[i]);
      EXPECT_EQ(ds.u[i], c.y[i]);
      EXPECT_EQ(ds.v[i], 0.0f);
    }
    EXPECT_EQ(common::rtrim(ds.history(11)), "McMaster correction: no");
    EXPECT_EQ(current_directory(), dir.path());
    EXPECT_TRUE(s.plots.empty());
  }
}

TEST(Mcmstr, CopperKEdgeOfTheDeliveredTable) {
  TempDir dir;
  Columns c = chi_at({2.0f, 8.0f, 14.0f});
  DataSet ds = data_set(c);
  McSession s("cu\nk\n\n\n\n", std::string(SUITE_SOURCE_DIR) + "/examples/orvo/McMaster.dat");
  EXPECT_EQ(mcmstr(s.ctx, ds), orvo::Outcome::taken);
  // "cu k  8.979   14.581      -1.1838     -0.41385      0.31209E-01"
  auto ln_sigma = [](double e) {
    double l = std::log(e);
    return 14.581 - 1.1838 * l - 0.41385 * l * l + 0.031209 * l * l * l;
  };
  for (int i = 0; i < 3; ++i) {
    // At k = 14 the energy is 8.979 + 0.747 = 9.726 keV and the factor about 1.23. The constant
    // 14.581 cancels here as well.
    double e = 8.979 + 0.001 * std::pow(c.x[i] / 0.512315, 2.0);
    EXPECT_NEAR(ds.v[i], std::exp(ln_sigma(8.979) - ln_sigma(e)), 1e-5) << i;
  }
  // The cross section falls above the edge: the factor grows with k.
  EXPECT_GT(ds.v[2], ds.v[1]);
  EXPECT_GT(ds.v[1], 1.0f);
  // The first 28 characters end just before the coefficients. E0 fills seven columns, so 8.979 has
  // one more blank in front than 20.000.
  EXPECT_EQ(ds.history(11).substr(0, 28), "McMa: cuk  8.979/keV and ai ");
}

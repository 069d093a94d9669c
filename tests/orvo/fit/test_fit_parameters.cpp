// Parameter editing in the fit dialogue ("ch", "va", "rr", "co") and the two operations
// of the Levenberg-Marquardt back end on the parameter set.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "fit_fixture.h"
#include "orvo/fit/parameters.h"
#include "support/e2e.h"
#include "support/tempdir.h"

using namespace fit_testing;
using testing_support::count_of;
using testing_support::in_order;
using testing_support::OrvoRun;
using testing_support::TempDir;

namespace {

// Builds a fit of np parameters named "p1", "p2" and so on, whose values equal their numbers: p3
// starts at 3.0, so a row or a list entry shows at once which parameter it belongs to. The names
// are also what the expression in rows_shown looks for.
FitCase numbered(int np) {
  FitCase f = line_case();
  f.np = np;
  for (int i = 0; i < np; ++i) {
    f.names[i] = "p" + std::to_string(i + 1);
    f.p[i] = static_cast<float>(i + 1);
  }
  return f;
}

// The parameter numbers of the rows shown, in order.
std::vector<int> rows_shown(const std::string& screen) {
  std::vector<int> shown;
  // A match starts at the newline before the row and ends before the one after it, so neighbouring
  // rows are both found. The optional blank takes "( 1)" as well as "(10)". A parameter asked
  // twice gives two entries.
  static const std::regex row(R"(\n p\d+ +\( ?(\d+)\)= )");
  for (auto it = std::sregex_iterator(screen.begin(), screen.end(), row); it != std::sregex_iterator(); ++it)
    shown.push_back(std::stoi((*it)[1]));
  return shown;
}

// Both ends are included; a last below first gives an empty list.
std::vector<int> run_to(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}
std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Parval, WalksAllParametersWithJumps) {
  TempDir dir;
  struct Case {
    std::string answers;
    std::vector<int> shown;
  };
  // An empty answer takes the default "n" and moves on by one parameter, so ten finish the walk
  // from any row. Those left over are read before "end": after "ju 3" seven go to parameters 4 to
  // 10 and three remain.
  const std::string accept(10, '\n');
  // A jump counts from the parameter being asked, so "ju 3" at 1 leads to 4. Going below the first
  // stops at 1, as "ju -5" at 2 does; going past the last ends the walk, so "ju 40" shows 1 alone.
  // Without a readable number the same parameter is shown again.
  const Case cases[] = {
      {"ju 3\n" + accept, join({1}, run_to(4, 10))},       {"ju 0\n" + accept, join({1}, run_to(1, 10))},
      {"\nju -5\n" + accept, join({1, 2}, run_to(1, 10))}, {"ju 40\n", {1}},
      {"ju\n" + accept, join({1}, run_to(1, 10))},         {"ju  x\n" + accept, join({1}, run_to(1, 10))},
  };
  for (const auto& c : cases) {
    FitCase f = numbered(10);
    OrvoRun s("ch\n" + c.answers + "end\n");
    EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
    EXPECT_EQ(rows_shown(s.screen()), c.shown) << c.answers;
    EXPECT_TRUE(in_order(s.screen(), {"orvo/fit>  \n to skip parameters use: (ju)mp (n) times\n \n"}));
  }
}

// A jump is "ju" and one whole number: anything else is quoted and the same parameter
// asked again, in both walks ("ju 1 2" was a jump of 12, "ju 2,5" and "ju2" of 0).
TEST(Parval, AJumpOfMoreThanOneWholeNumberIsAskedAgainQuoted) {
  TempDir dir;
  for (const std::string bad : {"ju 1 2", "ju 2,5", "ju2", "ju 3 x", "jump 3"}) {
    const std::string refused = " \"" + bad + "\" is not a jump: ju, a blank and a whole number (as \"ju 3\")\n";
    FitCase f = numbered(10);
    OrvoRun s("ch\n" + bad + "\nju 3\n" + std::string(10, '\n') + "end\n");
    EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
    // Parameter 1 is shown before and after the refusal, then the good jump leads to 4. Had "ju 1
    // 2" been taken as 12, the walk would have ended after the first row.
    EXPECT_EQ(rows_shown(s.screen()), join({1, 1}, run_to(4, 10))) << bad;
    EXPECT_EQ(count_of(s.screen(), refused), 1) << bad << s.screen();

    FitCase g = numbered(4);
    // Once the bad jump is refused, "ju 2" leads to 3, "n" asks for its status, "f" fixes it, and
    // the two empty answers confirm that and keep 4.
    OrvoRun t("va\n" + bad + "\nju 2\nn\nf\n\n\nend\n");
    EXPECT_EQ(g.run(t), orvo::Outcome::no_result);
    EXPECT_EQ(count_of(t.screen(), refused), 1) << bad << t.screen();
    // lista holds parameter numbers, the free ones first and the fixed ones behind them, so fixing
    // 3 puts it after 4.
    EXPECT_EQ((std::vector<int>(t.fit.parameters.lista.begin(), t.fit.parameters.lista.begin() + 4)),
              (std::vector<int>{1, 2, 4, 3}))
        << bad;
  }
}

// A jump that shows the same parameter again ("ju", "ju 0", one below the first) is
// quoted as well, in both walks; one that moves is not.
TEST(Parval, AJumpThatComesBackIsQuoted) {
  TempDir dir;
  struct Case {
    std::string jump;
    int at;  // the parameter it is answered at, and shown again
  };
  for (const Case& c : {Case{"ju", 1}, Case{"ju 0", 1}, Case{"ju -5", 1}, Case{"ju  0 ", 2}}) {
    // One empty answer for every parameter before c.at: none to reach 1, one to reach 2.
    const std::string to = std::string(static_cast<std::size_t>(c.at - 1), '\n');
    // The quoted jump loses its trailing blanks but keeps the inner ones: "ju  0 " comes back as
    // "ju  0".
    const std::string quoted =
        " \"" + common::rtrim(c.jump) + "\" shows parameter " + std::to_string(c.at) + " again\n";
    FitCase f = numbered(4);
    OrvoRun s("ch\n" + to + c.jump + "\n" + std::string(5, '\n') + "end\n");
    EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
    EXPECT_EQ(count_of(s.screen(), quoted), 1) << c.jump << s.screen();
    FitCase g = numbered(4);
    OrvoRun t("va\n" + to + c.jump + "\n" + std::string(5, '\n') + "end\n");
    EXPECT_EQ(g.run(t), orvo::Outcome::no_result);
    EXPECT_EQ(count_of(t.screen(), quoted), 1) << c.jump << t.screen();
  }
  // Both jumps change the row, from 1 to 2 and from 2 back to 1. Landing on the first parameter is
  // therefore no reason for the message as long as the walk came from another one.
  for (const char* moved : {"ju 1", "\nju -1"}) {
    FitCase f = numbered(4);
    OrvoRun s(std::string("ch\n") + moved + "\n" + std::string(6, '\n') + "end\n");
    EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
    EXPECT_EQ(s.screen().find(" again\n"), std::string::npos) << moved;
  }
}

// The run writes accepted values back into f.p, where they are checked and from where the second
// run starts.
TEST(Parval, ChangesValuesAndConfirms) {
  TempDir dir;
  FitCase f = numbered(2);
  // A value that does not read is asked for again; "n" at the confirmation as well.
  OrvoRun s("ch\ny\nabc\n9\nn\n-8.5\n\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  EXPECT_EQ(f.p[0], -8.5f);
  EXPECT_EQ(f.p[1], 2.0f);
  const std::string head = " p1                  ( 1)= ";
  // "y" brings the bare prompt, "abc" brings it again, 9 is turned down with "n", and -8.5 is
  // confirmed by the empty answer. The last empty answer keeps p2.
  EXPECT_TRUE(in_order(
      s.screen(), {head + "  1.00000       change [n] ? \n", head + "\n", head + "\n",
                   head + "  9.00000       correct [y] ? \n", head + "\n", head + " -8.50000       correct [y] ? \n",
                   " p2                  ( 2)=   2.00000       change [n] ? \n"}));
  // Leaving gives back what was changed before.
  OrvoRun t("ch\ny\n5\n\nend\nend\n");
  // The same fit is used, so p1 starts at -8.5. The 5 is already confirmed when "end" is given at
  // p2; the second "end" closes the dialogue.
  EXPECT_EQ(f.run(t), orvo::Outcome::no_result);
  EXPECT_EQ(f.p[0], -8.5f);
  EXPECT_NE(t.screen().find(" PARVAL: exit\n"), std::string::npos);
}

TEST(Parfix, FixesAndFreesInListOrder) {
  TempDir dir;
  FitCase f = numbered(4);
  // Parameter 1 is kept, 2 is fixed with "n", "f" and an empty confirmation, then 3 and 4 are
  // kept. That leaves 1, 3, 4 free and 2 at the end of the list.
  OrvoRun s("va\n\nn\nf\n\n\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  const auto& par = s.fit.parameters;
  EXPECT_EQ(par.free_count, 3);
  EXPECT_EQ((std::vector<int>(par.lista.begin(), par.lista.begin() + 4)), (std::vector<int>{1, 3, 4, 2}));
  EXPECT_TRUE(in_order(s.screen(),
                       {" \n fix or vary parameters during fit\n \n parameters to be correlated have to be fixed !\n"
                        " \n to skip parameters use: (ju)mp (n) times\n \n",
                        " so far            4 variable and            0 fixed parameters \n \n",
                        " p2                  ( 2)=   2.00000     v correct [y] ? \n",
                        " p2                  ( 2)=   2.00000       status     ? \n",
                        " p2                  ( 2)=   2.00000     f correct [y] ? \n",
                        " \n            3 free of a total of            4 fit parameters !\n \n"}));
}

TEST(Parfix, LettersJumpsAndLeaving) {
  TempDir dir;
  struct Case {
    const char* answers;
    int free_count;
    std::vector<int> lista;
  };
  // In the first case "end" comes at the confirmation, before the new state is accepted. In the
  // second, "V" fixes 1 and "x" fixes 2, which gives two free parameters and the list 3, 4, 1, 2.
  const Case cases[] = {
      // Leaving halfway changes nothing.
      {"n\nf\nend\n", 4, {1, 2, 3, 4}},
      // Any letter but 'v' is fixed.
      {"n\nV\n\nn\nx\n\n\n\n", 2, {3, 4, 1, 2}},
      // A jump from 1 to 3, then fixing 3.
      {"ju 2\nn\nf\n\n\n", 3, {1, 2, 4, 3}},
  };
  for (const auto& c : cases) {
    FitCase f = numbered(4);
    OrvoRun s(std::string("va\n") + c.answers + "end\n");
    EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
    const auto& par = s.fit.parameters;
    EXPECT_EQ(par.free_count, c.free_count) << c.answers;
    EXPECT_EQ((std::vector<int>(par.lista.begin(), par.lista.begin() + 4)), c.lista) << c.answers;
  }
  // A second "va" starts from the states the first left.
  FitCase f = numbered(3);
  // The first walk fixes 2 and the second frees it. The line with 2 variable and 1 fixed has to
  // come from the opening of the second walk, because the first begins with all three free.
  OrvoRun s("va\n\nn\nf\n\n\nva\n\nn\nv\n\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  EXPECT_NE(s.screen().find(" so far            2 variable and            1 fixed parameters \n"), std::string::npos);
  EXPECT_EQ(s.fit.parameters.free_count, 3);
}

// Parameters 1 and 2 free, 3 fixed, then the answers of "rr".
orvo::FitParameters correlate(const std::string& answers, std::string* screen = nullptr) {
  FitCase f = numbered(3);
  // The answers have to lead back to the fit dialogue, since the "end" behind them is meant to
  // close it.
  OrvoRun s("va\n\n\nn\nf\n\nrr\n" + answers + "end\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  if (screen) *screen = s.screen();
  return s.fit.parameters;
}

TEST(Parcor, CorrelatesFixedToFree) {
  TempDir dir;
  std::string screen;
  // The answers accept the correlation, choose p3, decline p1, take p2 as the partner and give
  // offset 0.5 and slope 2.0, in that order.
  const auto par = correlate("\ny\n\ny\n0.5 2.0\n", &screen);
  EXPECT_EQ(par.correlated_count, 1);
  // The index is zero-based while the stored partner is a parameter number from 1, which leaves 0
  // to mean no partner.
  EXPECT_EQ(par.partner[2], 2);
  EXPECT_TRUE(in_order(
      screen,
      {" \n correlate fixed parameters linearly to variable parameters [y]?\n",
       " \n all previous correlation modes are removed\n \n",
       " correlate p3                   =     3.00000     [n] ?\n",
       "  to p1                   =     1.00000     [n] ?\n", "  to p2                   =     2.00000     [n] ?\n",
       " offset and slope: \n", " p3                  =     3.00000     is correlated to\n",
       " p2                  =     2.00000     with \n", " offset=    0.500000     and slope=     2.00000    \n \n"}));
  float v[3] = {1.0f, 3.0f, 0.0f};
  // The fixed value becomes offset plus slope times the partner's value: 0.5 + 2.0 * 3.0 = 6.5.
  orvo::pacorr(par, v);
  EXPECT_EQ(v[2], 6.5f);
}

TEST(Parcor, DeclinedZeroAndAllFree) {
  TempDir dir;
  std::string screen;
  auto par = correlate("\ny\n\n\n", &screen);  // no partner taken
  EXPECT_EQ(par.correlated_count, 0);
  par = correlate("\ny\n\ny\n0 0\n", &screen);
  EXPECT_EQ(par.correlated_count, 0);
  EXPECT_EQ(par.partner[2], 0);
  EXPECT_NE(screen.find(" parameter not correlated since both constants are 0 !\n"), std::string::npos);
  // A second "rr" removes the correlations of the first.
  par = correlate("\ny\n\ny\n1 1\nrr\n\n\n", &screen);
  EXPECT_EQ(par.correlated_count, 0);
  EXPECT_FALSE(par.correlated(2));
  // With "n" at the opening question the notice that earlier correlations are removed must not
  // appear.
  par = correlate("n\n", &screen);
  EXPECT_EQ(screen.find("all previous correlation"), std::string::npos);
  par = correlate("\nquit\n", &screen);
  EXPECT_NE(screen.find(" PARCOR: exit\n"), std::string::npos);

  FitCase f = numbered(2);
  OrvoRun s("rr\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  EXPECT_NE(s.screen().find(" all parameters variable, no corrielation possible\n"), std::string::npos);
}

TEST(Parcon, LimitsOfFreeParameters) {
  TempDir dir;
  struct Case {
    const char* answers;
    float lower, upper;
    int count;
    const char* message;
  };
  // Equal limits are refused like reversed ones, and a NaN or unreadable limit is asked for again.
  // After an accepted pair, one empty answer confirms it and the next passes over p2.
  const Case cases[] = {
      {"y\n0 5\n\n\n", 0.0f, 5.0f, 1, nullptr},
      {"y\n5 5\n1 2\n\n\n", 1.0f, 2.0f, 1, " lower limit can not be larger than upper !\n"},
      {"y\n0 0\n-1 1\n\n\n", -1.0f, 1.0f, 1, " both limits can not be zero !\n"},
      {"y\n3 1\nnan 1\n-1 1\n\n\n", -1.0f, 1.0f, 1, " lower limit can not be larger than upper !\n"},
      {"y\n1 2\nn\n2 3\n\n\n", 2.0f, 3.0f, 1, nullptr},
      {"y\nlow high\n1 2\n\n\n", 1.0f, 2.0f, 1, nullptr},
      {"\n\n", 0.0f, 0.0f, 0, nullptr},
      // Leaving at the confirmation keeps no limits, and the count says so.
      {"y\n1 2\nend\n", 0.0f, 0.0f, 0, " PARCON: exit\n"},
  };
  for (const auto& c : cases) {
    FitCase f = numbered(2);
    OrvoRun s(std::string("co\n") + c.answers + "end\n");
    EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
    const auto& par = s.fit.parameters;
    // Zero in both limits together with a count of 0 is the state of an unconfined parameter,
    // which is why "0 0" cannot be entered as a pair.
    EXPECT_EQ(par.lower[0], c.lower) << c.answers;
    EXPECT_EQ(par.upper[0], c.upper) << c.answers;
    EXPECT_EQ(par.confined_count, c.count) << c.answers;
    if (c.message) {
      EXPECT_NE(s.screen().find(c.message), std::string::npos) << c.answers;
    }
  }
  FitCase f = numbered(2);
  // The second "co" declines both parameters, and that alone drops the limits set by the first:
  // the count goes from 1 to 0.
  OrvoRun s("co\ny\n0 5\n\n\nco\n\n\nend\n");
  EXPECT_EQ(f.run(s), orvo::Outcome::no_result);
  EXPECT_TRUE(
      in_order(s.screen(),
               {" confine fit parameters (variable parameters only) !\n \n",
                " confine p1                   (           1) =     1.00000     ? [n]\n", " lower and upper limit: \n",
                " are     0.00000        5.00000     correct limits ? [y]\n",
                " number of confined parameters:            1\n", " number of confined parameters:            0\n"}));
  EXPECT_FALSE(s.fit.parameters.limited(0));
}

TEST(ParameterOperations, ConfinAndPacorr) {
  orvo::FitParameters par;
  par.reset(3);
  par.lower[0] = 1.0f;
  par.upper[0] = 2.0f;
  par.confined_count = 1;
  const float nan = std::nanf("");
  struct Case {
    float in, out;
  };
  // Values outside 1 to 2 are moved to the nearer limit, 0.5 to 1 and 2.5 to 2; values on a limit
  // stay.
  for (const Case c : {Case{0.5f, 1.0f}, {1.0f, 1.0f}, {1.5f, 1.5f}, {2.0f, 2.0f}, {2.5f, 2.0f}}) {
    float v[3] = {c.in, 9.0f, 9.0f};
    orvo::confin(par, v);
    EXPECT_EQ(v[0], c.out) << c.in;
    EXPECT_EQ(v[1], 9.0f) << "no limits: unchanged";
  }
  // A NaN passes through instead of being turned into a limit, so a failed calculation stays
  // visible.
  float v[3] = {nan, 0.0f, 0.0f};
  orvo::confin(par, v);
  EXPECT_TRUE(std::isnan(v[0]));

  // 1 free; 3 follows 2 follows 1, in list order 2 then 3, so 3 sees 2's new value.
  par.reset(3);
  par.free_count = 1;
  par.partner[1] = 1;
  par.slope[1] = 2.0f;
  par.partner[2] = 2;
  par.offset[2] = 1.0f;
  par.slope[2] = 1.0f;
  float w[3] = {3.0f, 0.0f, 0.0f};
  // Parameter 2 becomes 2 * 3 = 6 and then 3 becomes 1 + 1 * 6 = 7. Taken in the other order, 3
  // would use the old 0 and end at 1.
  orvo::pacorr(par, w);
  EXPECT_EQ(w[1], 6.0f);
  EXPECT_EQ(w[2], 7.0f);
  // Only fixed parameters follow: free ones with correlation entries are left alone.
  par.free_count = 3;
  // Parameter 2 still has partner 1 and slope 2, which would give 6, but with all three counted as
  // free it stays 0.
  float u[3] = {3.0f, 0.0f, 0.0f};
  orvo::pacorr(par, u);
  EXPECT_EQ(u[1], 0.0f);
}

}  // namespace

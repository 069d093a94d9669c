// The table of input items: the docs list the same rows, every entry of the table is
// listed, and a value is refused exactly beyond its item's range.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/freefmt.h"
#include "common/input_items.h"
#include "common/items.h"
#include "support/e2e.h"

namespace {

using common::GivenBounds;
using common::InputItem;
using common::ItemEnd;
using common::ItemKind;
namespace it = common::items;

std::string source(const std::string& rel) {
  std::ifstream in(testing_support::source_file(rel));
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The rows of the docs' table of every item, below its header and rule.
std::vector<std::string> docs_rows() {
  std::istringstream in(source("docs/ploven-inputs.md"));
  std::vector<std::string> rows;
  bool inside = false;
  int skip = 0;
  for (std::string l; std::getline(in, l);) {
    if (l == "## Every item: kind, range and unit") {
      inside = true;
      continue;
    }
    if (!inside) continue;
    if (l.rfind("## ", 0) == 0 || l.rfind("# ", 0) == 0) break;
    if (l.rfind("|", 0) != 0) {
      if (!rows.empty()) break;
      continue;
    }
    if (skip++ < 2) continue;  // header and rule
    rows.push_back(l);
  }
  return rows;
}

TEST(InputItems, TheDocsTableHoldsTheRowOfEveryItemInOrder) {
  const auto docs = docs_rows();
  ASSERT_FALSE(docs.empty()) << "docs/ploven-inputs.md has no section \"Every item: kind, range and unit\"";
  std::vector<std::string> code;
  for (const InputItem* i : common::input_items()) code.push_back(common::item_row(*i));
  const std::set<std::string> in_docs(docs.begin(), docs.end()), in_code(code.begin(), code.end());
  for (const auto& r : code) EXPECT_TRUE(in_docs.count(r)) << "not in the docs: " << r;
  for (const auto& r : docs) EXPECT_TRUE(in_code.count(r)) << "no item of the table: " << r;
  EXPECT_EQ(docs, code);
}

TEST(InputItems, EveryEntryOfTheTableIsListedOnce) {
  const std::string header = source("common/input_items.h");
  std::size_t entries = 0;
  for (std::size_t at = 0; (at = header.find("inline constexpr InputItem ", at)) != std::string::npos; ++at) ++entries;
  const auto all = common::input_items();
  EXPECT_EQ(all.size(), entries);
  EXPECT_EQ(std::set<const InputItem*>(all.begin(), all.end()).size(), all.size());
}

// Every item at its ends and just beyond them, and a whole item given a fraction. A bound
// the reader gives is 7 here.
TEST(InputItems, EveryItemIsRefusedJustBeyondItsEndsAndTakenAtThem) {
  constexpr double given = 7.0;
  for (const InputItem* i : common::input_items()) {
    SCOPED_TRACE(common::item_row(*i));
    const GivenBounds g{given, given};
    const bool whole = i->kind == ItemKind::whole;
    auto end = [&](const ItemEnd& e) { return e.name ? given : e.value; };
    auto check = [&](double v) { return common::check_item(*i, v, "t", {}, g); };
    for (const auto& [e, down] : {std::pair{i->low, true}, std::pair{i->high, false}}) {
      if (e.type == ItemEnd::none) continue;
      // A closed end is taken and the next value out refused; an open end refused and the
      // next value in taken.
      const double b = end(e), out = down ? -INFINITY : INFINITY;
      const double next = whole ? b + (down == (e.type == ItemEnd::closed) ? -1 : 1)
                                : std::nextafter(b, e.type == ItemEnd::closed ? out : -out);
      EXPECT_EQ(static_cast<bool>(check(b)), e.type == ItemEnd::open) << b;
      EXPECT_EQ(static_cast<bool>(check(next)), e.type == ItemEnd::closed) << next;
    }
    if (whole) {
      const double inside = i->low.type != ItemEnd::none ? end(i->low) + (i->low.type == ItemEnd::open) : 0.0;
      EXPECT_FALSE(check(inside)) << inside;
      EXPECT_EQ(check(inside + 0.5).text(), "not a whole number: t");
    }
    EXPECT_EQ(check(NAN).kind, common::Fault::not_finite);
  }
}

// The refusals as the readers quote them.
TEST(InputItems, RefusalsNameTheItemTheBoundAndTheToken) {
  struct Case {
    const InputItem& item;
    double v;
    const char* token;
    const char* of;
    GivenBounds given;
    const char* says;  // "" where the value is taken
  } cases[] = {
      {it::par_phases, 6, "6", "", {}, "number of phases above 5: 6"},
      {it::par_spectra, 10, "10", "", {}, "number of spectra above 9 (one digit in the file names): 10"},
      {it::par_absorbers, 3, "3", "of phase 1", {NAN, 2}, "absorber types of phase 1 above its 2 atom types: 3"},
      {it::par_edge, 0, "0.0", "of phase 1", {}, "cell edge of phase 1 0 or below: 0.0"},
      {it::par_angle, 180, "180", "alpha of phase 1", {}, "angle alpha of phase 1 180 or above: 180"},
      {it::par_radius, 100001, "100001", "", {NAN, 5000}, "radius above 100000 bins (5000 A): 100001"},
      {it::par_radius, 5000, "5000", "", {NAN, 5000}, ""},
      {it::con_upper, 2.2, "2.2", "", {2.2, NAN}, "upper radius not above the lower radius: 2.2"},
      {it::con_sigma, 1e-19, "1e-19", "", {}, "sigma below 1e-10: 1e-19"},
      {it::con_sigma, 1e-10, "1e-10", "", {}, ""},
      {it::con_number, 1e7, "1e7", "", {}, "coordination number above 1000000: 1e7"},
      {it::feff_atom, -8, "-8", "", {}, "atomic number below 1: -8"},
      {it::feff_k, 2.0, "2.0", "", {2.5, NAN}, "k below the k 2.5 of the row before: 2.0"},
      {it::rie_sites, 1.5, "1.5", "of phase 1", {}, "not a whole number: 1.5"},
      {it::rie_sites, 3.999, "3.999", "of phase 1", {}, "not a whole number: 3.999"},
      {it::rie_backgrpos, 0.99, "0.99", "of set 1", {}, "backgrpos of set 1 below 1: 0.99"},
      {it::rie_backgrpos, 1, "1", "of set 1", {}, ""},
      {it::fit_factor, 1, "1", "", {}, "adjust factor 1 or above: 1"},
      {it::reb_x_column, 1025, "1025", "", {}, "x column above 1024 (too many columns): 1025"},
      {it::reb_xmax, 3, "3", "", {3, NAN}, "xmax not above xmin: 3"},
      {it::coo_tool_type, 100, "100", "", {}, "atom type above 99 (the type field has two columns): 100"},
      {it::coo_teskol_type, 3, "3", "", {NAN, 2}, "atom type above teskol.par's 2 atom types: 3"},
      {it::dul_pdf, 2, "2", "of sample 2", {NAN, 1}, "pdf of sample 2 above its file's 1 pdfs: 2"},
      {it::for_type, 0, "0", "of potential 1", {NAN, 1}, "atom type of potential 1 below 1: 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(common::check_item(c.item, c.v, c.token, c.of, c.given).text(), c.says);
  EXPECT_EQ(common::check_letter(it::par_probe, 'q', "q", "of set 1").text(),
            "probe of set 1 is none of x, n and e: q");
  EXPECT_EQ(common::check_letter(it::tra_input, 'q', "q").text(), "no such intput mode: q");
  EXPECT_FALSE(common::check_letter(it::par_mode, 'r', "r"));
  EXPECT_FALSE(common::check_letter(it::par_input_mode, 'c', "c"));  // any letter
}

// Answers typed at a terminal: each value against its entry, the token as typed, read
// as the console reads it; the bounds at their edges, a real too small for its bytes
// refused as one too large is.
TEST(InputItems, AnswersAreCheckedItemByItemQuotingTheAnswer) {
  struct Case {
    const InputItem& item;
    const char* answer;
    const char* says;  // "" where the answer is taken
  } cases[] = {
      {it::cyl_radius, "0", "cylinder radius 0 or below: 0"},
      {it::cyl_radius, "-5", "cylinder radius 0 or below: -5"},
      {it::cyl_radius, "1e-45", ""},  // the least 4-byte real
      {it::cyl_radius, "1e-320", "underflows to 0: 1e-320"},
      {it::cyl_radius, "-1e-320", "underflows to 0: -1e-320"},
      {it::cyl_radius, "1e39", "not a finite number: 1e39"},
      {it::cyl_radius, "0.0", "cylinder radius 0 or below: 0.0"},
      {it::cyl_radius, "0e5", "cylinder radius 0 or below: 0e5"},  // a 0 written is no underflow
      {it::cyl_height, "-10", "cylinder height 0 or below: -10"},
      {it::cyl_shell, "0", ""},
      {it::cyl_shell, "-1e-45", "shell thickness below 0: -1e-45"},
      {it::cyl_distance, "0", "terminating distance 0 or below: 0"},
      {it::cyl_distance, "-1.5", "terminating distance 0 or below: -1.5"},
      {it::cyl_width, "-0.1", "width below 0: -0.1"},
      {it::pan_radius, "0", "sphere radius 0 or below: 0"},
      {it::pan_box, "0", ""},
      {it::pan_box, "-0.5", "search box below 0: -0.5"},
      {it::pan_centre, "-3e38", ""},
      {it::qui_concentration, "1", ""},
      {it::qui_concentration, "1.0000001", "concentration above 1: 1.0000001"},
      {it::qui_concentration, "0", "concentration 0 or below: 0"},
      {it::qui_concentration, "1e-45", ""},
      {it::qui_concentration, "1e-320", "underflows to 0: 1e-320"},
      {it::sub_fraction, "1e-320", "underflows to 0: 1e-320"},
      {it::dul_window, "1E-50", "underflows to 0: 1E-50"},
      {it::lor_kpow, "-1d-60", "underflows to 0: -1d-60"},
  };
  for (const Case& c : cases) {
    float v = 0.0f;
    ASSERT_EQ(common::free_read(c.answer, {&v}), common::FreeStatus::ok) << c.answer;
    EXPECT_EQ(common::check_answer(c.item, c.answer, {&v}).text(), c.says) << c.answer;
  }
  // In 8 bytes 1e-320 is a real; 1e-400 is none.
  double d = 0.0;
  ASSERT_EQ(common::free_read("1e-320", {&d}), common::FreeStatus::ok);
  EXPECT_FALSE(common::check_answer(it::dul_window, "1e-320", {&d}));
  ASSERT_EQ(common::free_read("1e-400", {&d}), common::FreeStatus::ok);
  EXPECT_EQ(common::check_answer(it::dul_window, "1e-400", {&d}).text(), "underflows to 0: 1e-400");

  // Several values: each against the entry, named by its place, the token as typed.
  float a = 0.0f, b = 0.0f;
  const std::vector<common::FreeItem> two{&a, &b};
  a = 0.5f, b = NAN;
  EXPECT_EQ(common::check_answers(it::qui_concentration, " 0.5   nan", two, "type").text(), "not a finite number: nan");
  a = 0.5f, b = 2.0f;
  EXPECT_EQ(common::check_answers(it::qui_concentration, "0.5 2", two, "type").text(),
            "concentration of type 2 above 1: 2");
  a = 0.5f, b = 0.0f;
  EXPECT_EQ(common::check_answers(it::qui_concentration, "0.5 1e-320", two, "type").text(), "underflows to 0: 1e-320");
  int n = 11;
  EXPECT_EQ(common::check_answer(it::dul_pdfs, "  11 ", {&n}).text(), "number of pdfs above 10: 11");
}

// A one-letter answer: the item's letters in either case, blanks around them aside;
// anything else is refused quoting the answer, so that it is asked again.
TEST(InputItems, LetterAnswersAreOneOfTheirLettersInEitherCase) {
  struct Case {
    const InputItem& item;
    const char* answer;
    char letter;  // 0 where refused
  } cases[] = {
      {it::dul_more_same, "y", 'y'}, {it::dul_more_same, "Y", 'y'},     {it::dul_more_same, "n", 'n'},
      {it::dul_more_same, "N", 'n'}, {it::dul_more_same, "  n  ", 'n'}, {it::dul_more_other, "N", 'n'},
      {it::dul_more_same, "yes", 0}, {it::dul_more_same, "no", 0},      {it::dul_more_same, "", 0},
      {it::dul_more_same, "   ", 0}, {it::dul_more_same, "x", 0},       {it::dul_more_same, "n n", 0},
      {it::lor_mode, "a", 'a'},      {it::lor_mode, "A", 'a'},          {it::lor_mode, "N", 'n'},
      {it::lor_mode, "y", 0},        {it::lor_mode, "axs", 0},
  };
  for (const Case& c : cases) {
    const common::TokenFault f = common::check_letter_answer(c.item, c.answer);
    EXPECT_EQ(f ? '\0' : common::answer_letter(c.answer), c.letter) << '"' << c.answer << '"';
  }
  EXPECT_EQ(common::check_letter_answer(it::dul_more_same, "yes").text(),
            "more analysis is none of y, Y, n and N: \"yes\"");
  EXPECT_EQ(common::check_letter_answer(it::dul_more_other, "").text(), "more analysis is none of y, Y, n and N: \"\"");
  EXPECT_EQ(common::check_letter_answer(it::lor_mode, " x ").text(), "fit mode is none of n, N, a and A: \"x\"");
}

}  // namespace

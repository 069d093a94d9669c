#include <gtest/gtest.h>

#include <vector>

#include "common/format.h"
#include "orvo/shell/plot.h"
#include "support/orvo_session.h"
#include "support/tempdir.h"

namespace {

// The plot file is rewritten in place: a shorter plot after a longer one leaves nothing
// of the old rows behind.
TEST(Kgraph, ShorterPlotLeavesNoOldRows) {
  testing_support::TempDir dir;
  testing_support::OrvoSession s;
  std::vector<float> x(10), y(10, 2.0f);
  for (int i = 0; i < 10; ++i) x[i] = static_cast<float>(i);
  const std::array<std::string, 5> lab{"x", "y", "u", "v", "e"};
  orvo::kgraph(s.ctx, 10, x.data(), y.data(), y.data(), y.data(), y.data(), lab);
  orvo::kgraph(s.ctx, 2, x.data(), y.data(), y.data(), y.data(), y.data(), lab);
  auto lines = testing_support::read_lines("gorvo");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], common::g13(1.0f) + "\t" + common::g13(2.0f) + "\t" + common::g13(2.0f) + "\t" +
                          common::g13(2.0f) + "\t" + common::g13(2.0f));
  EXPECT_EQ(testing_support::read_file("gorvo").back(), '\n');
  EXPECT_EQ(s.plots.size(), 2u);
}

}  // namespace

// What gnuplot is handed: the Angstrom sign as the terminal can show it, the labels as
// quoted texts, then the script.
TEST(Kgraph, LabelsForTheWindowAndForTheTextTerminal) {
  const struct {
    std::string label, window, text;
  } cases[] = {
      {"r/A\x81", "r/\xc3\x85", "r/A"},
      {"k*A\x81", "k*\xc3\x85", "k*A"},
      {"k*\x81", "k*\xc3\x85", "k*A"},
      {"mfp(feff)/\x81", "mfp(feff)/\xc3\x85", "mfp(feff)/A"},
      {"E/eV" + std::string(27, ' '), "E/eV", "E/eV"},
      {"a\tb\nc", "a b c", "a b c"},
      {"AA", "AA", "AA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orvo::gnuplot_label(c.label, false), c.window) << c.label;
    EXPECT_EQ(orvo::gnuplot_label(c.label, true), c.text) << c.label;
  }
  EXPECT_EQ(orvo::plot_commands({"r/A\x81", "it's", "", "v", "e"}),
            "reset\n"
            "if (GPVAL_TERM ne 'dumb') set encoding utf8\n"
            "orvo_lab1 = GPVAL_TERM eq 'dumb' ? 'r/A' : 'r/\xc3\x85'\n"
            "orvo_lab2 = 'it'.\"'\".'s'\n"
            "orvo_lab3 = ''\n"
            "orvo_lab4 = 'v'\n"
            "orvo_lab5 = 'e'\n"
            "load 'gnuorvo'\n");
}

// Every tool that asks questions, on its example, against the answers a person may type
// at each kind of question: the letters of a yes/no or a mode in either case, words, an
// empty line, values at and beyond the bounds of their rows, a real too small for its
// bytes, and the end of the input at every question.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/example_files.h"
#include "support/e2e.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

struct Tool {
  const char* name;
  const char* bin;
};

const Tool kAsking[] = {{"quimbrel", QUIMBREL_BIN}, {"holmidran", HOLMIDRAN_BIN}, {"forsande", FORSANDE_BIN},
                        {"dulmet", DULMET_BIN},     {"lorvane", LORVANE_BIN},     {"substitute", SUBSTITUTE_BIN},
                        {"cylinder", CYLINDER_BIN}, {"pandrel", PANDREL_BIN}};

const Tool& tool(const std::string& name) {
  for (const Tool& t : kAsking)
    if (name == t.name) return t;
  throw std::logic_error("no tool " + name);
}

std::string folder(const Tool& t) { return std::string("examples/tools/") + t.name; }

// The example's answers, a line each.
std::vector<std::string> example_answers(const Tool& t) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(source_file(folder(t) + "/answers")));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t k = from; k < to && k < lines.size(); ++k) s += lines[k] + "\n";
  return s;
}

// Every file of the working directory but the example's own, by name; the first line of
// orvo's data files (time and date) left out.
std::map<std::string, std::string> outputs(const Tool& t) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (fs::exists(source_file(folder(t) + "/" + name))) continue;
    std::string text = read_file(name);
    if (text.rfind("# ", 0) == 0) text.erase(0, text.find('\n'));
    files[name] = text;
  }
  return files;
}

// The tool in a fresh copy of its example with these answers.
struct ExampleRun {
  ProgramRun run;
  std::map<std::string, std::string> files;
};
ExampleRun run_example(const Tool& t, const std::string& answers) {
  TempDir dir;
  example_files::copy_folder(folder(t));
  ExampleRun r{run_program(t.bin, answers), {}};
  r.files = outputs(t);
  return r;
}

// The input cut before each answer of the example: the tool stops with "TOOL: input
// ended" as its last line and exit status 1, and writes nothing (dulmet, whose passes
// each write dulmet.res, after the last pass only).
TEST(ToolAnswers, TheEndOfTheInputAtAnyQuestionStopsTheTool) {
  for (const Tool& t : kAsking) {
    const std::vector<std::string> lines = example_answers(t);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      SCOPED_TRACE(std::string(t.name) + ", the input ended before answer " + std::to_string(k + 1));
      const ExampleRun r = run_example(t, joined(lines, 0, k));
      EXPECT_EQ(r.run.status, 1) << r.run.screen;
      const std::string last = " " + std::string(t.name) + ": input ended\n";
      EXPECT_EQ(r.run.screen.substr(r.run.screen.size() - std::min(r.run.screen.size(), last.size())), last)
          << r.run.screen;
      const bool after_a_pass = std::string(t.name) == "dulmet" && k + 1 == lines.size();
      EXPECT_EQ(r.files.size(), after_a_pass ? 1u : 0u);
    }
  }
}

// Answers in place of one answer of the example (at, from 0): taken as the example's
// answer (same: the run ends as the example's, its files byte for byte), refused saying
// so and asked again (the example's answer after them), or the end of the run.
TEST(ToolAnswers, EachAnswerIsTakenRefusedOrEndsTheRunByItsRow) {
  struct Case {
    const char* tool;
    std::size_t at;
    const char* answers;
    const char* says;  // a screen line, "" where none is looked for
    int status = 0;
    bool same = true;
  } cases[] = {
      // dulmet's closing questions: y and n in either case; a word, an empty line or
      // another letter is asked again.
      {"dulmet", 12, "Y", ""},
      {"dulmet", 12, "yes\ny", " more analysis is none of y, Y, n and N: \"yes\""},
      {"dulmet", 12, "\ny", " more analysis is none of y, Y, n and N: \"\""},
      {"dulmet", 12, "x\n y ", " more analysis is none of y, Y, n and N: \"x\""},
      {"dulmet", 18, "N", ""},
      {"dulmet", 18, "no\nn", " more analysis is none of y, Y, n and N: \"no\""},
      {"dulmet", 19, "N", ""},
      {"dulmet", 19, "Nein\nn", " more analysis is none of y, Y, n and N: \"Nein\""},
      {"dulmet", 19, "\n", " more analysis is none of y, Y, n and N: \"\"", 1},
      // A number: blank lines passed over, a value out of its row's range asked again, a
      // word the end of the run.
      {"dulmet", 0, "\n\n2", ""},
      {"dulmet", 2, "11\n1", " number of pdfs above 10: 11"},
      {"dulmet", 11, "2.16 1e-320\n2.16 3.09", " underflows to 0: 1e-320"},
      {"dulmet", 0, "two", " dulmet: input error: \"two\" is not a whole number", 1, false},
      // lorvane's mode: n and a in either case, the mode written in lower case.
      {"lorvane", 1, "N", ""},
      {"lorvane", 1, "normal\nn", " fit mode is none of n, N, a and A: \"normal\""},
      {"lorvane", 1, "\nn", " fit mode is none of n, N, a and A: \"\""},
      {"lorvane", 1, "A", " input          336 ploven data of type a", 0, false},
      {"lorvane", 2, "two\n2", " \"two\" is not a number"},
      {"lorvane", 2, "1e-320\n2", " underflows to 0: 1e-320"},
      // cylinder's lengths above 0 (the shell 0 or more), its widths 0 or more.
      {"cylinder", 1, "0\n2.6", " cylinder radius 0 or below: 0"},
      {"cylinder", 1, "1e-320\n2.6", " underflows to 0: 1e-320"},
      {"cylinder", 1, "R\n\n2.6", " \"R\" is not a number"},
      {"cylinder", 2, "-7.3\n7.3", " cylinder height 0 or below: -7.3"},
      {"cylinder", 3, "-0.5\n0.5", " shell thickness below 0: -0.5"},
      {"cylinder", 4, "0\n1", " atom type below 1: 0"},
      {"cylinder", 5, "100\n2", " atom type above 99 (the type field has two columns): 100"},
      {"cylinder", 6, "0\n1.85", " terminating distance 0 or below: 0"},
      {"cylinder", 8, "0.05 -0.05\n0.05 0.05", " width of type 2 below 0: -0.05"},
      {"pandrel", 1, "0\n3.0", " sphere radius 0 or below: 0"},
      {"pandrel", 1, "three\n3.0", " \"three\" is not a number"},
      {"pandrel", 2, "3.6 3.6 1e-320 1\n3.6 3.6 3.6 1", " underflows to 0: 1e-320"},
      {"pandrel", 3, "-0.1\n0.1", " search box below 0: -0.1"},
      // quimbrel's concentrations above 0 and at most 1.
      {"quimbrel", 2, "0.75 0\n0.75 0.25", " concentration of type 2 0 or below: 0"},
      {"quimbrel", 2, "1.5 0.25\n0.75 0.25", " concentration of type 1 above 1: 1.5"},
      {"quimbrel", 2, "0.75 1e-320\n0.75 0.25", " underflows to 0: 1e-320"},
      {"quimbrel", 0, "Two", " quimbrel: input error at the terminal: \"Two\" is not a whole number", 1, false},
      {"substitute", 1, "1e-320\n0.25", " underflows to 0: 1e-320"},
      {"substitute", 1, "quarter\n0.25", " \"quarter\" is not a number"},
      {"substitute", 1, "1.5\n0.25", " fraction above 1: 1.5"},
      {"holmidran", 1, "0\n1", " number of crystallographic phases below 1: 0"},
      {"holmidran", 0, "one", " holmidran: input error at the terminal: \"one\" is not a whole number", 1, false},
      {"forsande", 0, "0\n1", " atom type of potential 1 below 1: 0"},
      {"forsande", 0, "one", " forsande: read error at the terminal: an integer type is wanted", 1, false},
  };
  std::map<std::string, ExampleRun> example;
  for (const Tool& t : kAsking) {
    example[t.name] = run_example(t, joined(example_answers(t), 0, 1000));
    ASSERT_EQ(example[t.name].run.status, 0) << t.name << "\n" << example[t.name].run.screen;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + ", answer " + std::to_string(c.at + 1) + ": \"" + c.answers + "\"");
    const Tool& t = tool(c.tool);
    const std::vector<std::string> lines = example_answers(t);
    const ExampleRun r =
        run_example(t, joined(lines, 0, c.at) + c.answers + "\n" + joined(lines, c.at + 1, lines.size()));
    EXPECT_EQ(r.run.status, c.status) << r.run.screen;
    if (*c.says) {
      EXPECT_NE(r.run.screen.find("\n" + std::string(c.says) + "\n"), std::string::npos) << r.run.screen;
    }
    if (c.same) {
      EXPECT_EQ(r.files, example[c.tool].files);
    }
  }
}

}  // namespace

// The help file that comes with orvo, read through orvo's own browser: every keyword of
// the main menu, the import menu and the fit dialogue finds its section, and the
// workflow section is shown, also from inside a fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "common/text.h"
#include "support/e2e.h"

using namespace testing_support;

namespace {

const char* const HELP_PROMPT = "ORVO HELP: (ke)ywords, (end) > ";

// The keywords "(xx)" of the menu text from `from` to the prompt after it.
std::vector<std::string> menu_keywords(const std::string& screen, const std::string& from, const std::string& prompt) {
  std::size_t a = screen.find(from);
  std::size_t b = a == std::string::npos ? a : screen.find(prompt, a);
  if (b == std::string::npos) return {};
  std::string menu = screen.substr(a, b - a);
  std::vector<std::string> keys;
  static const std::regex key("\\(([a-z0-9]+)\\)");
  for (std::sregex_iterator i(menu.begin(), menu.end(), key), end; i != end; ++i) keys.push_back((*i)[1]);
  return keys;
}

// The browser's key for a keyword: it compares the first two characters of a line.
std::string head_of(const std::string& keyword) { return keyword.substr(0, 2); }

// Lines of the section the browser shows for a key (the first head in the file), so
// that the script can answer its pages.
int section_lines(const std::vector<std::string>& help, const std::string& key) {
  std::size_t i = 0;
  while (i < help.size() && common::rtrim(common::pad(help[i], 80).substr(0, 2)) != key) ++i;
  int n = 0;
  for (; i < help.size() && help[i].compare(0, 2, "**") != 0; ++i) ++n;
  return n;
}

// The answers to the pauses ("press return for more") of a key's section: one per 21
// lines shown before its end.
std::string pages(const std::vector<std::string>& help, const std::string& key) {
  const int lines = section_lines(help, key);
  return std::string(lines > 0 ? (lines - 1) / 21 : 0, '\n');
}

std::string ask(const std::vector<std::string>& help, const std::string& key) { return key + "\n" + pages(help, key); }

// What the browser showed after each key typed at its prompt, in typing order.
std::vector<std::string> shown_after_prompts(const std::string& screen) {
  std::vector<std::string> parts;
  std::size_t p = screen.find(HELP_PROMPT);
  while (p != std::string::npos) {
    p += std::string(HELP_PROMPT).size();
    std::size_t next = screen.find(HELP_PROMPT, p);
    parts.push_back(screen.substr(p, next == std::string::npos ? std::string::npos : next - p));
    p = next;
  }
  return parts;
}

// The Cu foil imported with the personal layout, then the pre-edge fit's dialogue.
std::string to_fit_dialogue() { return "\nin\nmy\ny\n26\n24\n4\ne r t d\n\ncu_metal_rt.xdi\n\n\n\nn\nend\npr\n\n\n"; }

}  // namespace

TEST(OrvoHelpFile, EveryMenuKeywordHasItsSectionAndTheWorkflowIsShownFromAFit) {
  TempDir dir;
  copy_in("examples/orvo/orvo.help");
  copy_in("examples/orvo/cu_metal_rt.xdi");
  const std::vector<std::string> help = read_lines("orvo.help");

  // The menus as orvo prints them; the browser is opened from the fit dialogue.
  ProgramRun menus = run_orvo(to_fit_dialogue() + "he\n" + pages(help, "ke") + ask(help, "wo") + "end\nend\n\nend\n");
  ASSERT_EQ(menus.status, 0) << menus.screen;
  const auto main_keys = menu_keywords(menus.screen, " ORVO keywords are: ", "orvo> ");
  const auto input_keys = menu_keywords(menus.screen, " import raw data", "orvo/input> ");
  const auto fit_keys = menu_keywords(menus.screen, " (na)me fit results", "orvo/fit> ");
  auto has = [](const std::vector<std::string>& keys, const char* k) {
    return std::find(keys.begin(), keys.end(), k) != keys.end();
  };
  EXPECT_TRUE(has(main_keys, "ini") && has(main_keys, "end")) << menus.screen;
  EXPECT_TRUE(has(input_keys, "ma") && has(input_keys, "my")) << menus.screen;
  EXPECT_TRUE(has(fit_keys, "set") && has(fit_keys, "rr")) << menus.screen;

  // The workflow: listed in "ke", shown with its steps in order, then back to the fit.
  auto from_fit = shown_after_prompts(menus.screen);
  ASSERT_GE(from_fit.size(), 2u) << menus.screen;
  EXPECT_TRUE(in_order(menus.screen, {" ke  orvo keywords", "    wo   the workflow", HELP_PROMPT}));
  EXPECT_EQ(from_fit[0].rfind(" \n wo ", 0), 0u) << from_fit[0];
  EXPECT_TRUE(in_order(from_fit[0], {" 1  in, my", "26", "24", "e r t d", " 2  pr", " 3  e0", " 4  ba", " 5  ff",
                                     " 6  bf", " 7  wr", " 8  in, ma", "feff0001.dat.ffc", " 9  re", " 10 st", "E0"}))
      << from_fit[0];
  EXPECT_TRUE(in_order(menus.screen, {HELP_PROMPT, " wo ", HELP_PROMPT, "orvo/fit> "}));

  // Every keyword through the browser at "orvo> ": its two-letter head starts what is
  // shown; a longer keyword is named in that section, a sub-menu's keyword with its menu.
  struct Entry {
    std::string keyword, menu;
  };
  std::vector<Entry> entries;
  for (const auto& k : main_keys) entries.push_back({k, ""});
  for (const auto& k : input_keys) entries.push_back({k, "orvo/input> "});
  for (const auto& k : fit_keys) entries.push_back({k, "orvo/fit> "});
  std::string script = "\nhe\n" + pages(help, "ke");
  for (const auto& e : entries) script += ask(help, head_of(e.keyword));
  ProgramRun browse = run_orvo(script + "end\nend\n");
  ASSERT_EQ(browse.status, 0);
  const auto shown = shown_after_prompts(browse.screen);
  ASSERT_EQ(shown.size(), entries.size() + 1) << browse.screen;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const std::string& s = shown[i];
    EXPECT_EQ(s.rfind(" \n " + head_of(e.keyword), 0), 0u) << e.keyword << ":\n" << s;
    if (e.keyword.size() > 2) {
      EXPECT_NE(s.find("\"" + e.keyword + "\""), std::string::npos) << s;
    }
    if (!e.menu.empty()) {
      EXPECT_NE(s.find(e.menu), std::string::npos) << e.keyword << ":\n" << s;
    }
  }
}

// The world, the sections and the run of one program on them (fuzz_program.h).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string_view>
#include <utility>

#include "common/console.h"
#include "fuzz_dir.h"
#include "fuzz_program.h"
#include "support/tempdir.h"

namespace fuzzing {

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// The files of the world folders; a later folder's file replaces an earlier one of the
// same name.
Files load_world(const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  Files files;
  for (const auto& folder : folders) {
    const fs::path dir = fs::path(SUITE_SOURCE_DIR) / "tests/fuzz/worlds" / folder;
    if (!fs::is_directory(dir)) {
      std::fprintf(stderr, "fuzz: no world folder %s\n", dir.c_str());
      std::abort();
    }
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    for (const auto& p : names) {
      std::ifstream in(p, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      const std::string name = p.filename().string();
      std::erase_if(files, [&](const auto& f) { return f.first == name; });
      files.emplace_back(name, text.str());
    }
  }
  return files;
}

// Read once per world: a program fuzzes one target, but nothing here relies on it.
const Files& world_of(const std::vector<std::string>& folders) {
  static std::map<std::vector<std::string>, Files> cache;
  auto it = cache.find(folders);
  if (it == cache.end()) it = cache.emplace(folders, load_world(folders)).first;
  return it->second;
}

}  // namespace

void run_program(const Target& t, const uint8_t* data, std::size_t size,
                 const std::function<int(std::istream&, std::ostream&)>& body) {
  const Files& world = world_of(t.world);
  fresh_directory();
  for (const auto& [name, text] : world) testing_support::write_file(name, text);
  const auto parts = sections_of(text_of(data, size), t.slots.size());
  std::string answers;
  for (std::size_t i = 0; i < t.slots.size(); ++i) {
    const bool given = i < parts.size();
    if (t.slots[i] == "-") {
      if (given) answers = parts[i];
    } else if (given) {
      testing_support::write_file(t.slots[i], parts[i]);
    } else {
      std::filesystem::remove(t.slots[i]);
    }
  }
  std::istringstream in(answers);
  std::ostringstream screen;
  int status = 1;
  try {
    status = body(in, screen);
  } catch (const common::InputEnded&) {
  } catch (const common::RunStop& s) {
    screen << "\n(stop: " << s.message << ")\n";
  }
  if (chdir(start_directory().c_str()) != 0) std::abort();
  // For looking at what a program made of an input: FUZZ_SCREEN=1 prog input.
  static const bool show = std::getenv("FUZZ_SCREEN") != nullptr;
  if (show) std::fputs(screen.str().c_str(), stderr);
  static const bool clean = std::getenv("FUZZ_CLEAN_END") != nullptr;
  if (clean && status != 0) {
    std::fprintf(stderr, "fuzz: the run did not end normally (status %d):\n%s", status, screen.str().c_str());
    std::abort();
  }
}

std::vector<std::string> sections_of(const std::string& text, std::size_t n) {
  std::vector<std::string> parts(1);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    if (std::string_view(text.data() + pos, end - pos) == "%%" && parts.size() < n)
      parts.emplace_back();
    else
      parts.back().append(text, pos, end - pos + (last ? 0 : 1));
    pos = last ? end : end + 1;
  }
  return parts;
}

void run_tool(const Target& t, const uint8_t* data, std::size_t size, int (*tool_main)(int, char**)) {
  run_program(t, data, size, [&](std::istream& in, std::ostream& screen) {
    // Put back on every way out, and the end-of-input state cleared for the next input.
    struct Redirect {
      std::streambuf *cin, *cout, *cerr;
      Redirect(std::istream& in, std::ostream& out)
          : cin(std::cin.rdbuf(in.rdbuf())), cout(std::cout.rdbuf(out.rdbuf())), cerr(std::cerr.rdbuf(out.rdbuf())) {}
      ~Redirect() {
        std::cin.rdbuf(cin);
        std::cout.rdbuf(cout);
        std::cerr.rdbuf(cerr);
        std::cin.clear();
        std::cout.clear();
        std::cerr.clear();
      }
    } redirect(in, screen);
    // No arguments: the program as started for its dialogue.
    char name[] = "tool";
    char* argv[] = {name, nullptr};
    return tool_main(1, argv);
  });
}

}  // namespace fuzzing

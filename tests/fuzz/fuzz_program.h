// One libFuzzer input through a whole program of PLOVEN or the tools, in-process: a
// seed working directory (a "world" under tests/fuzz/worlds) is written afresh, the
// input's sections replace some of its files or the terminal answers, and the program's
// body runs with its terminal captured. A stop or the end of the answers is a normal
// end; anything that escapes, and everything the sanitizers see, is a finding.
//
// The input is cut at lines that hold only "%%": the first section goes to the first
// slot, the next to the second, and so on. A slot that the input does not reach is a
// missing file (or a terminal without answers).
//
// With FUZZ_CLEAN_END set, a run that does not end normally (status 0, no stop, answers
// not run out) is a finding too: a target's clean seed is run so, and a world that a new
// check stops before its reader then fails its test.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace fuzzing {

struct Target {
  std::vector<std::string> world;  // folders under tests/fuzz/worlds, later ones override
  std::vector<std::string> slots;  // files, or "-" for the terminal, in input order
};

// The input's sections, at most n.
std::vector<std::string> sections_of(const std::string& text, std::size_t n);

// body on a fresh world with the input in the target's slots; it gets the terminal
// input (empty without a "-" slot) and the stream its screen goes to, and returns the
// program's status.
void run_program(const Target& t, const uint8_t* data, std::size_t size,
                 const std::function<int(std::istream&, std::ostream&)>& body);

// PLOVEN's body on the target's world.
void run_ploven(const Target& t, const uint8_t* data, std::size_t size);

// A tool's main (compiled into its fuzz program as tool_main) on the target's world,
// with the process's standard streams pointed at the answers and the captured screen.
void run_tool(const Target& t, const uint8_t* data, std::size_t size, int (*tool_main)(int, char**));

}  // namespace fuzzing

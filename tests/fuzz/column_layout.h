// The layout a user reads off a column file: the lines before the first one that starts
// with a number are its header, that line's numbers its columns.
#pragma once
#include <algorithm>
#include <sstream>
#include <string>

#include "fuzz_reader.h"

namespace fuzzing {

struct ColumnLayout {
  int header_lines = 0;
  int columns = 1;
  std::string letters;  // "e r t ..." as typed
};

inline ColumnLayout guess_layout(const std::string& text) {
  ColumnLayout l;
  const auto lines = lines_of(text);
  std::size_t i = 0;
  auto numeric = [](const std::string& s) {
    std::istringstream in(s);
    double v;
    return static_cast<bool>(in >> v);
  };
  while (i < lines.size() && !numeric(lines[i])) ++i;
  l.header_lines = static_cast<int>(i);
  if (i < lines.size()) {
    std::istringstream in(lines[i]);
    double v;
    int n = 0;
    while (in >> v) ++n;
    l.columns = std::clamp(n, 1, 10);
  }
  // Energy, reference, transmission, calibration, error, then dummies.
  static const char order[] = {'e', 'r', 't', 'c', 'a', 'd', 'd', 'd', 'd', 'd'};
  for (int j = 0; j < l.columns; ++j) l.letters += std::string(1, l.columns == 2 && j == 1 ? 'x' : order[j]) + " ";
  return l;
}

}  // namespace fuzzing

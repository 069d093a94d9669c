// Example folders copied into the working directory, and the numbers of table files.
#pragma once
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace example_files {

// Every file of a folder of the repository, e.g. copy_folder("examples/tools/dulmet").
inline void copy_folder(const std::string& rel) {
  namespace fs = std::filesystem;
  for (const auto& e : fs::directory_iterator(testing_support::source_file(rel)))
    fs::copy_file(e.path(), e.path().filename(), fs::copy_options::overwrite_existing);
}

// One vector per non-blank line.
inline std::vector<std::vector<double>> numbers(const std::string& file) {
  std::vector<std::vector<double>> rows;
  for (const std::string& line : testing_support::read_lines(file)) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    if (!v.empty()) rows.push_back(v);
  }
  return rows;
}

}  // namespace example_files

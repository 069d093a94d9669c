// A fresh working directory for one test, removed afterwards.
#pragma once
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// A new directory under the system's temporary directory, named stem and six characters.
inline std::string fresh_directory(const std::string& stem) {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/" + stem + ".XXXXXX";
  std::vector<char> t(tmpl.begin(), tmpl.end());
  // mkdtemp writes the final name over the X's in place, so it gets a writable copy that ends in a
  // NUL.
  t.push_back('\0');
  const char* made = mkdtemp(t.data());
  if (!made) std::abort();
  return made;
}

// The working directory belongs to the whole process, so nested objects must go in reverse order
// of their making, each returning to the directory it found.
class TempDir {
 public:
  TempDir() {
    char buf[PATH_MAX];
    old_ = getcwd(buf, sizeof buf) ? buf : "/";
    path_ = fresh_directory("suite-test");
    if (chdir(path_.c_str()) != 0) std::abort();
  }
  ~TempDir() {
    // Step out first, so that the process isn't left standing in a removed directory.
    if (chdir(old_.c_str()) != 0) std::abort();
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string old_, path_;
};

// A file that can't be opened reads as empty text.
inline std::string read_file(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b". A '\r' stays on its line.
inline std::vector<std::string> read_lines(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

inline void write_file(const std::string& name, const std::string& text) {
  std::ofstream f(name, std::ios::binary);
  f << text;
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  return lines;
}

inline int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  // Moving on by one character counts overlapping matches too: "aa" is found twice in "aaa".
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// Each part found after the one before it.
inline bool in_order(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t p = 0;
  for (const auto& s : parts) {
    p = text.find(s, p);
    if (p == std::string::npos) return false;
    // Going on from the match's end keeps parts from sharing characters: "ab" then "b" holds in
    // "abb", not in "ab".
    p += s.size();
  }
  return true;
}

}  // namespace testing_support

// orvo's data set: five columns, their labels, title, stored name, type and the
// twenty history lines that carry each processing step's record between commands.
#pragma once
#include <array>
#include <string>
#include <vector>

namespace kernels {

constexpr int NDIM = 2048;
constexpr int LABEL_LEN = 31;
constexpr int TITLE_LEN = 80;
constexpr int STEM_LEN = 256;
constexpr int HIST_LEN = 80;
constexpr int NHIST = 20;
constexpr int MAX_NAME_LEN = 252;  // longest typed file name: room for "." and a type

// The version field; history line 1 of every set and line 3 of every data file.
extern const char* const VERSION_TEXT;
std::string version_line();  // VERSION_TEXT blank-padded to 80

struct DataSet {
  explicit DataSet(int ndim = NDIM);

  int ndim;
  int npts = 0;
  std::vector<float> x, y, u, v, err;  // ndim entries each
  std::array<std::string, 5> lab;      // 31 characters each
  int ncol = 0;
  std::string stem;                     // 256 characters
  std::string title;                    // 80 characters
  std::array<std::string, NHIST> hist;  // 80 characters each; hist[0] is history line 1
  std::string data_type;                // 3 characters

  // History line n, counted from 1 as the records name them.
  std::string& history(int n) { return hist[n - 1]; }
  const std::string& history(int n) const { return hist[n - 1]; }
  // Blank history lines 2 to 20.
  void blank_history();
  // Assignments that keep the fields at their fixed lengths.
  void set_label(int i, const std::string& s);  // i = 1..5
  void set_labels(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4);
  void set_title(const std::string& s);
  void set_stem(const std::string& s);
  void set_type(const std::string& s);
  void set_history(int n, const std::string& s);
  // All ndim rows of x, y, u, v set to 0.0 and of err to 1.0.
  void clear_columns();
  // All ndim rows of one column set to a value.
  static void fill(std::vector<float>& col, float value);
};

}  // namespace kernels

/*
 * Builds a data set with ndim entries in each column and blank text fields at full length; the
 * setters pad to those same lengths, so a field keeps its width through later assignments.
 */
#include "kernels/dataset.h"

#include <algorithm>

#include "common/text.h"

namespace kernels {

const char* const VERSION_TEXT = "orvo version: 3.9 X64 ZV250121";

std::string version_line() { return common::pad(VERSION_TEXT, HIST_LEN); }

// err starts at 0.0 here but becomes 1.0 in clear_columns, so a new set and a cleared one differ.
DataSet::DataSet(int n) : ndim(n), x(n, 0.0f), y(n, 0.0f), u(n, 0.0f), v(n, 0.0f), err(n, 0.0f) {
  lab.fill(std::string(LABEL_LEN, ' '));
  stem.assign(STEM_LEN, ' ');
  title.assign(TITLE_LEN, ' ');
  hist.fill(std::string(HIST_LEN, ' '));
  data_type.assign(3, ' ');
}

void DataSet::blank_history() {
  for (int i = 1; i < NHIST; ++i) hist[i].assign(HIST_LEN, ' ');
}

void DataSet::set_label(int i, const std::string& s) { lab[i - 1] = common::pad(s, LABEL_LEN); }

// Label 5 keeps its text.
void DataSet::set_labels(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4) {
  set_label(1, l1);
  set_label(2, l2);
  set_label(3, l3);
  set_label(4, l4);
}

void DataSet::set_title(const std::string& s) { title = common::pad(s, TITLE_LEN); }
void DataSet::set_stem(const std::string& s) { stem = common::pad(s, STEM_LEN); }
void DataSet::set_type(const std::string& s) { data_type = common::pad(s, 3); }
void DataSet::set_history(int n, const std::string& s) { hist[n - 1] = common::pad(s, HIST_LEN); }

// npts is not reset; read_data_file sets it to 0 itself once the header is read.
void DataSet::clear_columns() {
  fill(x, 0.0f);
  fill(y, 0.0f);
  fill(u, 0.0f);
  fill(v, 0.0f);
  fill(err, 1.0f);
}

void DataSet::fill(std::vector<float>& col, float value) { std::fill(col.begin(), col.end(), value); }

}  // namespace kernels

// What the import readers keep from one import to the next within a run, and their
// working columns; the program owns one ImportState and hands it to the sub-menu.
#pragma once
#include <string>
#include <vector>

#include "common/text.h"
#include "kernels/dataset.h"
#include "orvo/import/rules.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// Rows a HASYLAB file may hold, and the personal-format files of "mm".
constexpr int HASYLAB_ROWS = 10000;
constexpr int MM_ROWS = 20000;

// "my" and "ge": the layout, the calibration's counting errors and the companion file's
// zero column.
struct SingleImportState {
  imp::Layout layout;
  std::vector<float> calerr, zero;
  void start(int ndim) {
    calerr.assign(ndim, 1.0f);
    zero.assign(ndim, 0.0f);
  }
};

// "ha": one file's columns.
struct HasylabState {
  imp::Columns work{HASYLAB_ROWS};
};

// "mu": the files of a list and their average.
struct HasylabAverageState {
  imp::Columns file{HASYLAB_ROWS}, average{HASYLAB_ROWS};
  std::vector<float> error_sum = std::vector<float>(HASYLAB_ROWS, 0.0f);
  std::string list_name = common::pad("", STEM_LEN);
};

// "a1": the encoder offset of the last file that gave one (0 before the first).
struct A1State {
  float encoder_offset = 0.0f;
};

// "mm": personal-format files of a list, averaged.
struct MmAverageState {
  imp::Layout layout;
  imp::Columns file{MM_ROWS}, average{MM_ROWS};
  std::vector<float> file_calerr = std::vector<float>(MM_ROWS, 1.0f);
  std::vector<float> calerr = std::vector<float>(MM_ROWS, 1.0f);  // sum of squares, then the error
  std::vector<float> zero = std::vector<float>(NDIM, 0.0f);
  std::string list_name = common::pad("", STEM_LEN);
};

// "se": personal-format files rebinned and merged.
struct MergeState {
  imp::Layout layout;
  std::vector<int> bin_count = std::vector<int>(NDIM, 0);
  std::vector<float> calerr = std::vector<float>(NDIM, 0.0f);  // sum of squares, then the error
  std::string list_name = common::pad("", STEM_LEN);
};

struct ImportState {
  std::string menu_answer;  // on entry it still holds the word that left the menu before
  SingleImportState personal, general;
  HasylabState hasylab;
  HasylabAverageState hasylab_average;
  A1State a1;
  MmAverageState mm;
  MergeState merge;
};

}  // namespace orvo

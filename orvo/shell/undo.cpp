#include "orvo/shell/undo.h"

#include <algorithm>

namespace orvo {

namespace {

// Rows 1..npts only: rows beyond the count keep what they held.
void copy_set(const DataSet& from, DataSet& to) {
  to.ncol = from.ncol;
  to.data_type = from.data_type;
  to.npts = from.npts;
  to.title = from.title;
  // The name goes with the data: a restored set is never written under the name of a
  // file read since.
  to.stem = from.stem;
  to.hist = from.hist;
  int n = std::clamp(from.npts, 0, std::min(from.ndim, to.ndim));
  std::copy_n(from.x.begin(), n, to.x.begin());
  std::copy_n(from.y.begin(), n, to.y.begin());
  std::copy_n(from.u.begin(), n, to.u.begin());
  std::copy_n(from.v.begin(), n, to.v.begin());
  std::copy_n(from.err.begin(), n, to.err.begin());
  to.lab = from.lab;
}

}  // namespace

void unbuf(const DataSet& cur, UndoBuffer& buf) { copy_set(cur, buf); }
void undo(DataSet& cur, const UndoBuffer& buf) { copy_set(buf, cur); }

}  // namespace orvo

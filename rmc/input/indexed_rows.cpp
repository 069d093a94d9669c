/*
 * Reads configuration rows one by one into slots addressed by the index each row carries, so gaps
 * in the numbering stay as unfilled slots. A row that fails a check ends the loop, and the caller
 * gets the atoms stored up to there together with the error.
 */
#include "rmc/input/indexed_rows.h"

#include <algorithm>
#include <cmath>

#include "common/format.h"
#include "common/text.h"
#include "rmc/input/coofile.h"

namespace rmc {

IndexedRows read_indexed_rows(std::istream& in, int max_index,
                              const std::function<void(int index, IndexedAtom&)>& on_row) {
  IndexedRows r;
  // Slot 0 is there from the start, so natom() gives 0 for empty input.
  r.slots.resize(1);
  std::string line;
  int row = 0, natom = 0;
  while (std::getline(in, line)) {
    ++row;
    // The last line ends without its line end before z ends (column 51): it was cut while
    // it was written.
    if (in.eof() && line.size() < 51) {
      r.error = "row " + std::to_string(row) + " is cut";
      break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (common::trim(line).empty()) continue;
    int index = 0;
    IndexedAtom a;
    float v[3];
    if (!coo_fields(line, &index, a.type, v, 3)) {
      r.error = "row " + std::to_string(row) + " is not numbers";
      break;
    }
    a.x = v[0];
    a.y = v[1];
    a.z = v[2];
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) {
      r.error = "row " + std::to_string(row) + " holds a coordinate that is not finite";
      break;
    }
    if (index < 1 || index > max_index) {
      r.skipped.push_back(row);
      continue;
    }
    a.filled = true;
    // The callback may change the atom before it is stored. When an index repeats, it sees both
    // rows, but the later one takes the slot.
    if (on_row) on_row(index, a);
    if (static_cast<int>(r.slots.size()) <= index) r.slots.resize(static_cast<std::size_t>(index) + 1);
    r.slots[static_cast<std::size_t>(index)] = a;
    natom = std::max(natom, index);
  }
  r.slots.resize(static_cast<std::size_t>(natom) + 1);
  return r;
}

}  // namespace rmc

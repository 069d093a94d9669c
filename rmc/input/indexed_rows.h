// Configuration rows stored by the index each row carries (not by its position), as the
// tools that cut or select from a configuration read them: index, type, x, y, z by fixed
// columns, the rms and flag columns not read.
#pragma once
#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace rmc {

struct IndexedAtom {
  bool filled = false;  // a slot no row names holds no atom
  int type = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct IndexedRows {
  std::vector<IndexedAtom> slots;  // slots[1..natom]; natom is the highest index stored
  std::vector<int> skipped;        // 1-based rows whose index lies outside 1..max_index
  std::string error;               // empty, or why the reading stopped
  int natom() const { return static_cast<int>(slots.size()) - 1; }
};

// Blank rows are passed over. on_row, when given, sees each stored atom in file order
// before it goes to its slot. A row whose fields are not numbers, or whose coordinates
// are not finite, ends the reading with error set ("row N is not numbers", ...).
IndexedRows read_indexed_rows(std::istream& in, int max_index,
                              const std::function<void(int index, IndexedAtom&)>& on_row = {});

}  // namespace rmc

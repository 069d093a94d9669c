// One-level undo: a copy of the data set, its stored name with it.
#pragma once
#include "kernels/dataset.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// The buffer starts as a blank set: zero counts, zero columns, blank texts.
using UndoBuffer = DataSet;

void unbuf(const DataSet& cur, UndoBuffer& buf);  // take the copy
void undo(DataSet& cur, const UndoBuffer& buf);   // restore it

}  // namespace orvo

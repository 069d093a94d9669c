// The configuration of the lowest chi-square, kept in memory through the cycles and
// written as "rmc.coo.min." + phase digit at every periodic output and at the end of the
// run. Early in a run nearly every accepted move is a new minimum: a file for each would
// cost far more than the moves, and only the last survives.
#pragma once
#include <vector>

#include "rmc/input/runio.h"
#include "rmc/run/structure_model.h"

namespace rmc {

class LowestBox {
 public:
  // Atom a of phase p (0-based) may have changed since the last copy.
  void touched(int p, int a) {
    Kept& ph = phases_[static_cast<std::size_t>(p)];
    if (ph.all || ph.flag[static_cast<std::size_t>(a)]) return;
    ph.flag[static_cast<std::size_t>(a)] = 1;
    ph.touched.push_back(a);
  }
  // Every atom, the box and the cell may have changed.
  void everything();
  // The configuration is the new lowest: copies what changed since the last copy. The
  // starting box is taken before the first move, so that every run has one.
  void take(const StructureModel& structure, bool start = false);
  // Whether a move made the configuration taken, not the start.
  bool moved() const { return moved_; }
  // Writes the files when a configuration was taken since the last write.
  void write(RunIO& io);
  // Sized for the phases before the first cycle; with cells_on_log every file written
  // has its box's cell on the log.
  void start(const StructureModel& structure, bool cells_on_log);

 private:
  struct Kept {
    int natom = 0;
    bool all = true;
    std::vector<int> typ, touched;
    std::vector<char> flag;
    std::vector<float> x, y, z, rms, tmove;
  };
  std::vector<Kept> phases_;
  std::vector<Cell> cells_;  // the cells of the boxes taken
  bool unwritten_ = false, moved_ = false;
  bool cells_on_log_ = false;
};

}  // namespace rmc

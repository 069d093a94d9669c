/*
 * Keeps the best configuration in memory, refreshed atom by atom, and turns it into files on
 * request. Once the phases are sized, the moves report their atoms, and each take copies just
 * those unless a full copy is pending. Writing depends on the stored copy alone, so the live
 * structure may have moved on since.
 */
#include "rmc/run/lowest.h"

#include "rmc/input/coofile.h"
#include "rmc/input/geometry.h"
#include "rmc/input/outputs.h"
#include "rmc/run/progress.h"

namespace rmc {

void LowestBox::start(const StructureModel& s, bool cells_on_log) {
  // Fresh entries have all set, so the first take copies whole phases and sizes the arrays.
  phases_.assign(static_cast<std::size_t>(s.nphas()), {});
  unwritten_ = false;
  moved_ = false;
  cells_on_log_ = cells_on_log;
}

void LowestBox::everything() {
  for (Kept& ph : phases_) ph.all = true;
}

void LowestBox::take(const StructureModel& s, bool start) {
  for (int p = 0; p < s.nphas(); ++p) {
    Kept& ph = phases_[static_cast<std::size_t>(p)];
    const rmc::Phase& from = s.phase(p);
    const int* typ = from.typ().data();
    const float *x = from.x().data(), *y = from.y().data(), *z = from.z().data(), *rms = from.rms().data(),
                *tmove = from.tmove().data();
    auto copy = [&](int a) {
      const auto i = static_cast<std::size_t>(a);
      ph.typ[i] = typ[i];
      ph.x[i] = x[i];
      ph.y[i] = y[i];
      ph.z[i] = z[i];
      ph.rms[i] = rms[i];
      ph.tmove[i] = tmove[i];
    };
    if (ph.all) {
      const auto n = static_cast<std::size_t>(from.natom());
      ph.natom = from.natom();
      ph.typ.resize(n);
      for (auto* v : {&ph.x, &ph.y, &ph.z, &ph.rms, &ph.tmove}) v->resize(n);
      ph.flag.assign(n, 0);
      ph.touched.clear();
      for (int a = 0; a < ph.natom; ++a) copy(a);
      ph.all = false;
    } else {
      // Relies on the atom count being unchanged since the last full copy. An atom moved three
      // times between takes is listed once and copied once; clearing its flag lets it be listed
      // again.
      for (int a : ph.touched) {
        copy(a);
        ph.flag[static_cast<std::size_t>(a)] = 0;
      }
      ph.touched.clear();
    }
  }
  cells_.resize(static_cast<std::size_t>(s.nphas()));
  for (int p = 0; p < s.nphas(); ++p) cells_[static_cast<std::size_t>(p)] = s.phase(p).cell();
  unwritten_ = true;
  // Once a move has been taken this stays true until the next start, whatever is taken later.
  moved_ = moved_ || !start;
}

void LowestBox::write(RunIO& io) {
  if (!unwritten_) return;
  for (std::size_t p = 0; p < phases_.size(); ++p) {
    Kept& ph = phases_[p];
    CartesianRows cart(ph.natom);
    const Cell& cell = cells_[p];
    // Positions are stored in box units, so they need the cell saved with them, not the
    // structure's present one.
    for (int i = 0; i < ph.natom; ++i) cell.to_cartesian(ph.x[i], ph.y[i], ph.z[i], cart.x[i], cart.y[i], cart.z[i]);
    const std::string name = numbered_name(outputs::coo_min, static_cast<int>(p) + 1);
    write_configuration(io, ph.natom, cart.rows(ph.typ.data(), ph.rms.data(), ph.tmove.data()), name);
    if (cells_on_log_) log_box_cell(io, name, cell);
  }
  // Cleared after the last phase, so a write cut short by an exception is repeated in full next
  // time.
  unwritten_ = false;
}

}  // namespace rmc

#include "rmc/run/lowest.h"

#include "rmc/input/coofile.h"
#include "rmc/input/geometry.h"

namespace rmc {

void LowestBox::start(const Run& r) {
  phases_.assign(static_cast<std::size_t>(r.nphas), {});
  unwritten_ = false;
}

void LowestBox::everything() {
  for (Kept& ph : phases_) ph.all = true;
}

void LowestBox::take(const Run& r) {
  for (int p = 0; p < r.nphas; ++p) {
    Kept& ph = phases_[static_cast<std::size_t>(p)];
    const rmc::Phase& from = r.phases[static_cast<std::size_t>(p)];
    auto copy = [&](int a) {
      const auto i = static_cast<std::size_t>(a);
      ph.typ[i] = from.typ[i];
      ph.x[i] = from.x[i];
      ph.y[i] = from.y[i];
      ph.z[i] = from.z[i];
      ph.rms[i] = from.rms[i];
      ph.tmove[i] = from.tmove[i];
    };
    if (ph.all) {
      const auto n = static_cast<std::size_t>(from.natom);
      ph.natom = from.natom;
      ph.typ.resize(n);
      for (auto* v : {&ph.x, &ph.y, &ph.z, &ph.rms, &ph.tmove}) v->resize(n);
      ph.flag.assign(n, 0);
      ph.touched.clear();
      for (int a = 0; a < ph.natom; ++a) copy(a);
      ph.all = false;
    } else {
      for (int a : ph.touched) {
        copy(a);
        ph.flag[static_cast<std::size_t>(a)] = 0;
      }
      ph.touched.clear();
    }
  }
  cells_.resize(r.phases.size());
  for (std::size_t p = 0; p < cells_.size(); ++p) cells_[p] = r.phases[p].cell;
  unwritten_ = true;
}

void LowestBox::write(Run& r, RunIO& io) {
  if (!unwritten_) return;
  for (int p = 0; p < r.nphas; ++p) {
    Kept& ph = phases_[static_cast<std::size_t>(p)];
    CartesianRows cart(ph.natom);
    const Cell& cell = cells_[static_cast<std::size_t>(p)];
    for (int i = 0; i < ph.natom; ++i) cell.to_cartesian(ph.x[i], ph.y[i], ph.z[i], cart.x[i], cart.y[i], cart.z[i]);
    outcoo(io, ph.natom, cart.rows(ph.typ.data(), ph.rms.data(), ph.tmove.data()), numbered_name("rmc.coo.min.", p + 1));
  }
  unwritten_ = false;
}

}  // namespace rmc

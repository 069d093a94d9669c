#include "rmc/run/lowest.h"

#include "rmc/input/coofile.h"
#include "rmc/input/geometry.h"

namespace rmc {

void LowestBox::start(const Run& r) {
  phases_.assign(static_cast<std::size_t>(r.nphas), {});
  unwritten_ = false;
}

void LowestBox::everything() {
  for (Phase& ph : phases_) ph.all = true;
}

void LowestBox::take(const Run& r) {
  for (int p = 0; p < r.nphas; ++p) {
    Phase& ph = phases_[static_cast<std::size_t>(p)];
    auto copy = [&](int a) {
      const auto i = static_cast<std::size_t>(a);
      ph.typ[i] = r.phases.TYP(i, p);
      ph.x[i] = r.phases.XCO(i, p);
      ph.y[i] = r.phases.YCO(i, p);
      ph.z[i] = r.phases.ZCO(i, p);
      ph.rms[i] = r.phases.RMS(i, p);
      ph.tmove[i] = r.phases.TMOVE(i, p);
    };
    if (ph.all) {
      const auto n = static_cast<std::size_t>(r.phases.NATOM(p));
      ph.natom = r.phases.NATOM(p);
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
  cells_ = r.phases.cell;
  unwritten_ = true;
}

void LowestBox::write(Run& r, RunIO& io) {
  if (!unwritten_) return;
  for (int p = 0; p < r.nphas; ++p) {
    Phase& ph = phases_[static_cast<std::size_t>(p)];
    CartesianRows cart(ph.natom);
    const Cell& cell = cells_[static_cast<std::size_t>(p)];
    for (int i = 0; i < ph.natom; ++i) cell.to_cartesian(ph.x[i], ph.y[i], ph.z[i], cart.x[i], cart.y[i], cart.z[i]);
    outcoo(io, ph.natom, cart.rows(ph.typ.data(), ph.rms.data(), ph.tmove.data()), numbered_name("rmc.coo.min.", p + 1));
  }
  unwritten_ = false;
}

}  // namespace rmc

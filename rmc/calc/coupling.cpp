/*
 * Converts between a box of atoms and one averaged unit cell, in both directions. Folding takes
 * two passes over the atoms: the first gives each site its mean position and the second the spread
 * about that mean, with the drift worked out in between. Rebuilding goes the other way: partner
 * occupancies are normalised, atoms are placed cell by cell in cell units, converted to box units
 * and, at the higher couplings, blurred in Cartesian axes. Both directions share the 1-based site
 * number per atom, which ties it to its site's position and u.
 */
#include "rmc/calc/coupling.h"

#include <cmath>

#include "common/freefmt.h"
#include "rmc/input/lattice.h"
#include "rmc/input/periodic.h"
#include "rmc/input/runio.h"

namespace rmc {

namespace {

float wrap_unit(float v) { return CellPosition{v}.wrapped().v; }

}  // namespace

AveragedCell fold_box_into_cell(const Cell& cell, const BoxAtoms& box, const FoldSites& sites) {
  const int nu = static_cast<int>(sites.x.size());
  const std::size_t natom = box.x.size();
  AveragedCell out(nu);
  auto at = [](int s) { return static_cast<std::size_t>(s); };
  // Atom n's position in its cell, the image nearest its site.
  auto position = [&](std::size_t n, int s, float& fx, float& fy, float& fz) {
    // Averaging needs images on one side of the cell edge: about a site at 0, atoms at 0.02 and
    // 0.98 become 0.02 and -0.02 with mean 0, where the raw values would give 0.5.
    fx = cell.in_cell(0, {box.x[n]}).near({sites.x[at(s)]}).v;
    fy = cell.in_cell(1, {box.y[n]}).near({sites.y[at(s)]}).v;
    fz = cell.in_cell(2, {box.z[n]}).near({sites.z[at(s)]}).v;
  };
  for (std::size_t n = 0; n < natom; ++n) {
    // Site numbers must lie in 1 to nu, as s indexes the sums unchecked.
    const int s = box.lsite[n] - 1;
    float fx, fy, fz;
    position(n, s, fx, fy, fz);
    ++out.nuc[at(s)];
    out.x[at(s)] += fx;
    out.y[at(s)] += fy;
    out.z[at(s)] += fz;
  }
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  int occupied = 0;
  for (int s = 0; s < nu; ++s) {
    const float xin = wrap_unit(sites.x[at(s)]), yin = wrap_unit(sites.y[at(s)]), zin = wrap_unit(sites.z[at(s)]);
    // No atom, no mean: the site stays where it is, keeps its u and does not enter the drift.
    if (out.nuc[at(s)] == 0) {
      out.x[at(s)] = xin, out.y[at(s)] = yin, out.z[at(s)] = zin;
      out.umsq[at(s)] = sites.umsq[at(s)];
      continue;
    }
    const float cnt = static_cast<float>(out.nuc[at(s)]);
    out.x[at(s)] = wrap_unit(out.x[at(s)] / cnt);
    out.y[at(s)] = wrap_unit(out.y[at(s)] / cnt);
    out.z[at(s)] = wrap_unit(out.z[at(s)] / cnt);
    const float dx = out.x[at(s)] - xin, dy = out.y[at(s)] - yin, dz = out.z[at(s)] - zin;
    // Both positions are wrapped, so a site at 0 whose mean is 0.98 differs by 0.98; the nearest
    // image makes that the true shift of -0.02.
    sx += nearest_image(dx);
    sy += nearest_image(dy);
    sz += nearest_image(dz);
    ++occupied;
  }
  if (occupied > 0) {
    const float m = static_cast<float>(occupied);
    sx /= m, sy /= m, sz /= m;
  }
  // The offsets were averaged with their signs, so opposite shifts of two sites cancel and only a
  // common shift counts: (0.03, 0, 0) gives about 0.017, in cell units.
  out.drift = std::sqrt((sx * sx + sy * sy + sz * sz) / 3.0f);
  if (out.drift < 1e-6f) out.drift = 1e-6f;
  std::vector<float> sum(at(nu), 0.0f);
  const double* g = cell.gmet1().data();
  // A second pass, because the distances need the finished means.
  for (std::size_t n = 0; n < natom; ++n) {
    const int s = box.lsite[n] - 1;
    float fx, fy, fz;
    position(n, s, fx, fy, fz);
    const float d =
        metric_distance(g, wrap_unit(fx), wrap_unit(fy), wrap_unit(fz), out.x[at(s)], out.y[at(s)], out.z[at(s)]);
    sum[at(s)] += d * d;
  }
  // Per direction, as the structure factor's exp(-u Q^2) and the rebuilt box's blur take
  // it.
  for (int s = 0; s < nu; ++s)
    if (out.nuc[at(s)] > 0) out.umsq[at(s)] = sum[at(s)] / (3.0f * static_cast<float>(out.nuc[at(s)]));
  return out;
}

int box_from_cell(const BoxGrid& g, const common::Array<int>& utypr, AveragedCell& refined, int* typ,
                  const Xyz<float>& cr, RandomStream& rs, int& seed, const common::Array<int>& llatp, int* lsite,
                  int coupling, const Cell& cell) {
  const int p = g.p, matom = g.matom, na = g.na, nb = g.nb, nc = g.nc, nu = g.nu;
  float *occ = refined.occ.data(), *xcr = cr.x, *ycr = cr.y, *zcr = cr.z;
  const float *xuc = refined.x.data(), *yuc = refined.y.data(), *zuc = refined.z.data(), *umsq = refined.umsq.data();
  const int* partner = llatp.data() + llatp.extent(0) * static_cast<std::size_t>(p);
  // Partners are 1-based, and k > i scales a pair only from its lower site: 0.6 and 0.2 become
  // 0.75 and 0.25. This must precede occupy, which reads occ.
  for (int i = 0; i < nu; ++i) {
    int k = partner[i] - 1;
    if (occ[i] < 1.0f && k > i) {
      float sum = occ[i] + occ[k];
      occ[k] = occ[k] / sum;
      occ[i] = occ[i] / sum;
    }
  }
  int natom = 0;
  occupy(na, nb, nc, nu, occ, partner, rs, seed, [&](int t, int ia, int ib, int ic) {
    // Tested before the writes, so that nothing lands past the matom entries of the output arrays.
    if (natom >= matom) stop(common::FreeLine() << "ERROR: box exceeds atom storage " << matom);
    typ[natom] = utypr(t, p);
    xcr[natom] = xuc[t] + static_cast<float>(ia);
    ycr[natom] = yuc[t] + static_cast<float>(ib);
    zcr[natom] = zuc[t] + static_cast<float>(ic);
    lsite[natom] = t + 1;
    ++natom;
  });
  for (int n = 0; n < natom; ++n) {
    xcr[n] = BoxPosition::of_cells(xcr[n], na).v;
    ycr[n] = BoxPosition::of_cells(ycr[n], nb).v;
    zcr[n] = BoxPosition::of_cells(zcr[n], nc).v;
  }
  if (coupling > 2) {
    for (int n = 0; n < natom; ++n) {
      // The blur is done in Cartesian axes because sigma is a length in A, while box units scale
      // with the box edges.
      float cx, cy, cz;
      cell.to_cartesian(xcr[n], ycr[n], zcr[n], cx, cy, cz);
      // A negative mean-square displacement has no width: it takes the floor.
      float msq = umsq[lsite[n] - 1];
      // u is per direction: each axis takes its own sqrt(u), the fold's fixed point.
      float sigma = std::sqrt(msq > 0.0f ? msq : 0.0f);
      if (sigma < 0.01f) sigma = 0.01f;
      // Three draws per atom in a fixed order: reordering them or the atoms changes the box a
      // given seed produces.
      cx += sigma * random_gaussian(rs, seed);
      cy += sigma * random_gaussian(rs, seed);
      cz += sigma * random_gaussian(rs, seed);
      float bx, by, bz;
      cell.to_box(cx, cy, cz, bx, by, bz);
      // Back into the box, as a generated box's blur is: an atom past the edge is its image.
      xcr[n] = BoxPosition{bx}.wrapped().v;
      ycr[n] = BoxPosition{by}.wrapped().v;
      zcr[n] = BoxPosition{bz}.wrapped().v;
    }
  }
  return natom;
}

}  // namespace rmc

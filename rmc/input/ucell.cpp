#include "rmc/input/ucell.h"

#include <cmath>
#include <sstream>
#include <vector>

#include "common/errno_words.h"
#include "common/format.h"
#include "common/text.h"
#include "common/textfile.h"
#include "rmc/input/lattice.h"

namespace rmc {

using common::FreeLine;

namespace {

// Column p of a sites x phases array; an empty one (no unit cells) has no element.
template <class T>
T* col(common::Array<T>& a, int p) {
  return a.data() + a.extent(0) * static_cast<std::size_t>(p);
}
template <class T>
const T* col(const common::Array<T>& a, int p) {
  return a.data() + a.extent(0) * static_cast<std::size_t>(p);
}

// Why a site line read as st breaks the number rule, holds a token that does not read, or
// holds fewer than type, x, y and z (a line is a site: it never takes them from the next).
std::string site_fault(std::string_view l, const std::vector<common::FreeItem>& items, const common::FreeTrace& trace,
                       common::FreeStatus st) {
  if (st == common::FreeStatus::ok) return common::number_fault(l, items, trace);
  if (const std::string pair = common::decimal_comma_token(l, trace); !pair.empty()) return "decimal comma: " + pair;
  if (st == common::FreeStatus::error) return common::read_fault(l, items, trace);
  return common::short_row_fault(common::count_numbers(l), items.size());
}

}  // namespace

int unit_cell_lines(RunIO&, const std::string& name) {
  std::string content;
  int status = 0;
  if (!read_input(name, content, status)) {
    stop(FreeLine() << "SIZEUC: open file error: rmc.ucc" << status
                    << " (" + common::errno_words(status) + ") " + name);
  }
  std::istringstream in(content);
  int n = 0;
  for (std::string l; std::getline(in, l);) ++n;
  return n;
}

int read_unit_cell(RunIO& io, int mucell, int tmin, int tmax, const CellSites& c, const std::string& name) {
  for (int i = 0; i < mucell; ++i) c.occ[i] = 0.0f;
  std::string content;
  int status = 0;
  if (!read_input(name, content, status))
    stop(FreeLine() << "INUCC ERROR: open file error" << status << " (" + common::errno_words(status) + ") " + name);
  put(io.log, FreeLine() << "input lattice points of unit cell"
                         << " (if occ# is missing occ# = 1.0)");
  put(io.log, FreeLine());
  put(io.log, FreeLine() << "#   ID  x             y             "
                         << "z             occ");
  std::istringstream in(content);
  int n = 0;
  for (std::string l; std::getline(in, l);) {
    if (l.size() > 256) l.resize(256);
    if (n >= mucell) {
      int total = n + 1;
      while (std::getline(in, l)) ++total;
      stop(FreeLine() << "INUCC ERROR: too many atoms in unit cell: " << total << " > " << mucell);
    }
    int typ = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f, occ = 0.0f;
    // The occupancy may be left out; the numbers read are held to the rule either way.
    common::FreeTrace trace;
    std::vector<common::FreeItem> items{&typ, &x, &y, &z, &occ};
    if (common::free_read(l, items, &trace) != common::FreeStatus::ok) {
      items.pop_back();
      occ = 0.0f;
      x = y = z = 0.0f;
    }
    const common::FreeStatus st = common::free_read(l, items, &trace);
    const bool ok = st == common::FreeStatus::ok;
    if (const std::string fault = site_fault(l, items, trace, st); !fault.empty())
      stop(FreeLine() << "INUCC ERROR: wrong format in line: " << n + 1 << " of " + name + ": " + fault);
    // The type indexes the phase's tables: it must be one of the phase's own.
    if (!ok || typ < tmin || typ > tmax)
      stop(FreeLine() << "INUCC ERROR: wrong format in line: " << n + 1 << " of " + name);
    if (occ == 0.0f) occ = 1.0f;
    c.typ[n] = typ;
    c.x[n] = x;
    c.y[n] = y;
    c.z[n] = z;
    c.occ[n] = occ;
    ++n;
    std::string row = common::fmt_i(n, 3) + " " + common::fmt_i(typ, 3);
    for (float v : {x, y, z, occ}) row += " " + common::g13(v);
    put(io.log, row);
  }
  if (common::ends_open(content)) put_both(io, FreeLine() << common::open_end_warning(name));
  put(io.log, FreeLine());
  put(io.log, FreeLine() << "input " << n << " lattice points in unit cell");
  return n;
}

int generate_box(RunIO& io, const BoxGrid& g, const Cell& cell, PhaseSites& s, const Xyz<float>& cr, RandomStream& rs,
                 int& seed, float disp, int* typ1) {
  const int p = g.p, matom = g.matom, na = g.na, nb = g.nb, nc = g.nc, nu = g.nu;
  float *xcr = cr.x, *ycr = cr.y, *zcr = cr.z;
  float* oci = col(s.OCI, p);
  int* llatp = col(s.lattice_partner, p);
  const float* xui = col(s.XUI, p);
  const float* yui = col(s.YUI, p);
  const float* zui = col(s.ZUI, p);
  // Partner sites: two sites at one position share it, their occupancies summing to 1. A
  // position whole cells away (1.0 beside 0) is the same lattice point.
  for (int i = 0; i < nu; ++i) llatp[i] = 0;
  for (int i = 0; i < nu; ++i) {
    if (llatp[i] == 0) llatp[i] = i + 1;
    if (oci[i] < 1.0f)
      for (int j = i + 1; j < nu; ++j)
        if (same_lattice_coordinate(xui[i], xui[j]) && same_lattice_coordinate(yui[i], yui[j]) &&
            same_lattice_coordinate(zui[i], zui[j])) {
          llatp[i] = j + 1;
          llatp[j] = i + 1;
          float sum = oci[i] + oci[j];
          oci[i] = oci[i] / sum;
          oci[j] = oci[j] / sum;
        }
  }
  int natom = 0;
  occupy(na, nb, nc, nu, oci, llatp, rs, seed, [&](int t, int ia, int ib, int ic) {
    if (natom >= matom) stop(FreeLine() << "ERROR: box exceeds atom storage " << matom);
    typ1[natom] = s.UTYPR(t, p);
    xcr[natom] = xui[t] + static_cast<float>(ia);
    ycr[natom] = yui[t] + static_cast<float>(ib);
    zcr[natom] = zui[t] + static_cast<float>(ic);
    s.lsite[natom] = t + 1;
    ++natom;
  });
  for (int n = 0; n < natom; ++n) {
    float bx = cell_to_box(xcr[n], na), by = cell_to_box(ycr[n], nb), bz = cell_to_box(zcr[n], nc);
    cell.to_cartesian(bx, by, bz, xcr[n], ycr[n], zcr[n]);
  }
  if (disp < 0.0f) {
    float sigma = std::sqrt(std::fabs(disp));
    put_both(io, FreeLine() << "gaussian randomization of coordinates with DW= " << sigma);
    for (int n = 0; n < natom; ++n) {
      xcr[n] += sigma * random_gaussian(rs, seed);
      ycr[n] += sigma * random_gaussian(rs, seed);
      zcr[n] += sigma * random_gaussian(rs, seed);
      float bx, by, bz;
      cell.to_box(xcr[n], ycr[n], zcr[n], bx, by, bz);
      bx -= round_half_away(bx);
      by -= round_half_away(by);
      bz -= round_half_away(bz);
      cell.to_cartesian(bx, by, bz, xcr[n], ycr[n], zcr[n]);
    }
  }
  put_both(io, FreeLine() << "generated " << natom << " lattice points");
  return natom;
}

}  // namespace rmc

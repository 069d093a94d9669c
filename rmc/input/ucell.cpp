#include "rmc/input/ucell.h"

#include <cmath>
#include <vector>

#include "common/errno_words.h"
#include "common/format.h"
#include "common/input_items.h"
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

// A coordinate that a 4-byte real does not hold to a hundred-thousandth of the cell (a
// large one loses its fraction, and the cells added to it) would build another box.
void warn_lost_fraction(RunIO& io, std::string_view line, const std::string& name, int number) {
  double v[3] = {};
  int typ = 0;
  if (!common::read_row(line, {&typ, &v[0], &v[1], &v[2]}, 4, 5).ok()) return;
  for (int k = 0; k < 3; ++k) {
    const auto f = static_cast<float>(v[k]);
    if (std::fabs(static_cast<double>(f) - v[k]) <= 1e-5 && std::fabs(f) < 8388608.0f) continue;
    put_both(io, FreeLine() << "WARNING: " + name + ", line " + std::to_string(number) + ": " +
                                   std::string(1, static_cast<char>('x' + k)) + " = " + common::shortest(v[k]) +
                                   " is read as " + common::shortest(f) + " by a 4-byte real: the site moves");
  }
}

}  // namespace

common::RowRead read_site_row(std::string_view line, int& type, float& x, float& y, float& z, float& occ) {
  // The fitted cell's rows hold a site's mean-square displacement and the phase's drift
  // after the occupancy: values the row may hold, though they are not read.
  const float before = occ;
  common::RowRead r = common::read_row(line, {&type, &x, &y, &z, &occ}, 4, kSiteRowValues);
  // 0 and a missing occupancy are 1; one outside 0 to 1 would empty the site in every
  // cell, or fill it beyond its share.
  if (r.ok() && r.present == 5)
    if (common::TokenFault f = common::check_item(common::items::ucc_occupancy, occ,
                                                  common::row_token(line, {&type, &x, &y, &z, &occ}, 4))) {
      r.fault = f;
      occ = before;
    }
  return r;
}

int unit_cell_lines(RunIO&, const std::string& name) {
  std::string content;
  int status = 0;
  if (!read_input(name, content, status)) {
    stop(FreeLine() << "SIZEUC: open file error: rmc.ucc" << status
                    << " (" + common::errno_words(status) + ") " + name);
  }
  return static_cast<int>(common::text_lines(content).size());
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
  const std::vector<std::string_view> lines = common::text_lines(content);
  int n = 0;
  for (std::string_view l : lines) {
    if (n >= mucell)
      stop(FreeLine() << "INUCC ERROR: too many atoms in unit cell: " << static_cast<int>(lines.size()) << " > "
                      << mucell);
    int typ = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f, occ = 0.0f;
    // A line is a site: type, x, y, z and an occupancy that may be left out.
    const common::RowRead r = read_site_row(l, typ, x, y, z, occ);
    if (!r.ok())
      stop(FreeLine() << "INUCC ERROR: wrong format in line: " << n + 1 << " of " + name + ": " + r.fault.text());
    // A number after them may be a site run on from the next line (a NUL for its line end).
    if (r.more_numbers) put_both(io, FreeLine() << common::more_items_warning(name, n + 1));
    // The type indexes the phase's tables: it must be one of the phase's own.
    if (const common::TokenFault f = common::check_item(common::items::ucc_type, typ, common::row_token(l, {&typ}, 0),
                                                        {}, {static_cast<double>(tmin), static_cast<double>(tmax)}))
      stop(FreeLine() << "INUCC ERROR: wrong format in line: " << n + 1 << " of " + name + ": " + f.text());
    warn_lost_fraction(io, l, name, n + 1);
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
    const float bx = BoxPosition::of_cells(xcr[n], na).v, by = BoxPosition::of_cells(ycr[n], nb).v,
                bz = BoxPosition::of_cells(zcr[n], nc).v;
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
      cell.to_cartesian(BoxPosition{bx}.wrapped().v, BoxPosition{by}.wrapped().v, BoxPosition{bz}.wrapped().v, xcr[n],
                        ycr[n], zcr[n]);
    }
  }
  put_both(io, FreeLine() << "generated " << natom << " lattice points");
  return natom;
}

}  // namespace rmc

// "no": the normalised XANES below a join energy, 1 + chi(k) above it.
#include <cmath>
#include <vector>

#include "common/text.h"
#include "kernels/history.h"
#include "kernels/numeric.h"
#include "orvo/reduce/dialogue.h"
#include "orvo/reduce/reduce.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/datafile.h"
#include "orvo/shell/kernels.h"

namespace orvo {

namespace {

constexpr float KCONV = 0.512315f;  // k = 0.512315 sqrt(E - E0), E in eV, k in 1/Angstrom

// The command ended by an error: the message, "NORXAN: exit".
Outcome refuse(Context& ctx, const char* why) {
  const Outcome refused = orvo::refuse(ctx, std::string("NORXAN ERROR: ") + why + ", data unchanged");
  ctx.con.line("NORXAN: exit");
  return refused;
}

// A file for the join: read, and long enough to interpolate in.
Outcome read_input(Context& ctx, DataSet& set) {
  // A file left at its plot question leaves the command too.
  if (const Outcome read = readat(ctx, set); read != Outcome::taken) {
    ctx.con.line("NORXAN: exit");
    return read;
  }
  if (set.npts < 2) return refuse(ctx, "at least 2 data points needed");
  return Outcome::taken;
}

}  // namespace

Outcome norxan(Context& ctx, DataSet& ds) {
  auto& con = ctx.con;
  DataSet xan(ds.ndim), chi(ds.ndim);
  con.line();
  con.line("generate normalized XANES from e0- and spline-fits");
  con.line();
  con.line("input XANES data from *.xan file: ");
  con.line();
  if (const Outcome o = read_input(ctx, xan); o != Outcome::taken) return o;
  con.line();
  con.line("input CHI data from *.chi file: ");
  con.line();
  if (const Outcome o = read_input(ctx, chi); o != Outcome::taken) return o;

  float e0 = 0.0f;
  const std::string& line6 = chi.history(slot::edge_fit_e0);
  const std::string shown = common::trim(common::blank_out(line6));
  if (const RecordRead r = edge_energy(line6, e0); r.fault || (r.absent && !shown.empty())) {
    // History line h stands on line h + 2 of the file.
    const std::string where =
        common::rtrim(chi.stem) + "." + chi.data_type + ", line " + std::to_string(slot::edge_fit_e0 + 2);
    return refuse(ctx, (where + ": history line 6 gives no E0: " + (r.fault ? r.fault.text() : shown)).c_str());
  }
  // A chi set made without an edge fit: energies relative to the edge on both sides.
  if (shown.empty()) con.line("WARNING: history line 6 of the chi data holds no E0: E0 = 0.0 taken");
  con.line();
  const int nx = xan.npts, nc = chi.npts;
  std::vector<float> ec(nc), mu(nc);
  for (int i = 0; i < nc; ++i) {
    ec[i] = chi.x[i] * chi.x[i] / (KCONV * KCONV) + e0;
    mu[i] = chi.y[i] + 1.0f;
  }
  if (!ascending(ec.data(), nc)) return refuse(ctx, "k of the chi data is not ascending");

  // From here the data set holds the join's working state, as an early exit leaves it.
  for (int h = 1; h < NHIST; ++h) ds.hist[h] = chi.hist[h];
  ds.title = chi.title;
  ds.stem = chi.stem;
  ds.x = xan.x;
  ds.y = xan.y;
  ds.err = xan.err;
  DataSet::fill(ds.u, 0.0f);
  DataSet::fill(ds.v, 0.0f);
  for (int i = 0; i < nc; ++i) ds.v[i] = mu[i];
  for (int i = 0; i < nx; ++i) ds.x[i] = ds.x[i] + e0;

  // mu_c where the chi data reach; elsewhere the XANES stays (no zeros spliced in).
  std::vector<float> muc(nx);
  std::vector<char> covered(nx);
  for (int i = 0; i < nx; ++i) {
    muc[i] = approx(ec.data(), mu.data(), nc, ds.x[i]);
    covered[i] = ds.x[i] >= ec[0] && ds.x[i] <= ec[nc - 1];
  }

  int join = -1;
  float best = 1e35f;
  for (int i = 0; i < nx; ++i) {
    if (!covered[i] || ds.x[i] < e0 + 5.0f || ds.x[i] > e0 + 50.0f) continue;
    const float dist = std::abs(ds.y[i] - muc[i]);
    if (dist < best) {
      best = dist;
      join = i;
    }
  }
  if (join < 0) {
    con.line("no XANES point with chi data between E0+5 and E0+50 eV: the last one is proposed");
    join = nx - 1;
  }
  float ej = ds.x[join];

  std::vector<float> pe, px, pc;
  for (int i = 0; i < nx; ++i) {
    if (ds.x[i] < e0 - 30.0f || ds.x[i] > e0 + 70.0f) continue;
    pe.push_back(ds.x[i]);
    px.push_back(ds.y[i]);
    pc.push_back(muc[i]);
  }
  const int np = static_cast<int>(pe.size());
  for (int i = 0; i < np; ++i) ds.u[i] = pc[i];
  plot_and_pause(ctx, np, pe.data(), px.data(), pc.data(), pc.data(), ds.err.data(),
                 {"E/eV", "ln(I0/I0)(normalized)", "ln(I0/I0)(spline removed)", "", "error(absolute)"});

  if (confirm_real(ctx, "join *.xan and *.chi at: e/eV = ", ej, " [y] ?",
                   "energy above which *.chi should be used: ", "NORXAN: exit", true))
    return Outcome::left;
  for (int i = 0; i < nx; ++i) {
    if (ds.x[i] > ej && covered[i]) ds.y[i] = muc[i];
    const float k = KCONV * std::sqrt(std::abs(ds.x[i] - e0));
    ds.u[i] = ds.x[i] > e0 ? k : -k;
    ds.v[i] = ds.y[i] - 1.0f;
  }
  ds.npts = nx - 1;
  return Outcome::taken;
}

}  // namespace orvo

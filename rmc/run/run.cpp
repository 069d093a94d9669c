#include "rmc/run/run.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "common/freefmt.h"

namespace rmc {
namespace {

using u64 = std::uint64_t;
u64 ext(int v) { return static_cast<u64>(std::max(v, 0)); }

// Beyond these a run cannot be held: one array of more elements than an index can
// reach, or more memory than any machine running it has.
constexpr u64 kMaxElements = u64{1} << 31;
constexpr u64 kMaxBytes = u64{8} << 30;

// Visits every array allocated here with its name and extents.
template <class F>
void each_array(Run& r, F&& f) {
  const Capacities& c = r.cap;
  u64 ph = ext(c.mphas), ty = ext(c.mtyp), sp = ext(c.mspec), df = ext(c.mdiff), mr = ext(c.mr);
  u64 at = ext(c.matom), uc = ext(c.mucell), px = ext(c.mpx), pd = ext(c.mpd), pr = ext(c.mpair);
  u64 pa = ext(c.mpar), ri = ext(c.mrie), ss = ext(c.mspar);
  r.spectra.resize(sp);
  for (auto* a : {&r.H1, &r.K1, &r.L1, &r.NPDF, &r.NPDFIND, &r.IPDFA, &r.IPDFEX, &r.IPDFED, &r.IPDFE}) f("per phase", *a, ph, 1, 1, 1);
  f("VOLUME", r.VOLUME, ph, 1, 1, 1);
  for (auto* a : {&r.VFRAC, &r.RHO, &r.DXMAX, &r.DYMAX, &r.DZMAX, &r.COGX, &r.COGY, &r.COGZ}) f("per phase", *a, ph, 1, 1, 1);
  for (auto* a : {&r.HMAT, &r.HINV, &r.GMET, &r.HMAT1, &r.GMET1}) f("cell matrices", *a, 3, 3, ph, 1);
  for (auto* a : {&r.LABSTY, &r.NTPA, &r.NTPE}) f("per type", *a, ty, 1, 1, 1);
  for (auto* a : {&r.CONC, &r.DENS, &r.WEIGHT, &r.WSPC, &r.ffc.A1, &r.ffc.A2, &r.ffc.A3, &r.ffc.A4, &r.ffc.B1, &r.ffc.B2, &r.ffc.B3, &r.ffc.B4, &r.ffc.C})
    f("per type", *a, ty, 1, 1, 1);
  f("LPAIR", r.LPAIR, ty, ty, 1, 1);
  f("LTYPES", r.LTYPES, 2, pr, 1, 1);
  for (auto* a : {&r.TYP, &r.LSITE}) f("TYP", *a, at, ph, 1, 1);
  for (auto* a : {&r.XCO, &r.YCO, &r.ZCO, &r.TMOVE, &r.RMS}) f("XCO", *a, at, ph, 1, 1);
  f("TYP1", r.TYP1, at, 1, 1, 1);
  for (auto* a : {&r.XCR, &r.YCR, &r.ZCR, &r.RMS1, &r.TMOVE1}) f("XCR", *a, at, 1, 1, 1);
  f("RAD", r.RAD, mr, 1, 1, 1);
  for (auto* a : {&r.GIJ, &r.GIJTRY, &r.DGINO, &r.CON}) f("GIJ", *a, mr, pr, 1, 1);
  for (auto* a : {&r.LPDFX, &r.LPDFD, &r.LPDFU, &r.INCST1, &r.INCST2, &r.LCPAIR}) f("per pair", *a, pr, 1, 1, 1);
  for (auto* a : {&r.CNCST, &r.SIGCST}) f("per pair", *a, pr, 1, 1, 1);
  ExafsTables& x = r.exafs;
  for (auto* a : {&x.AMP, &x.PHA, &x.LAMFF, &x.GAM}) f("AMP", *a, px, mr, ty, ty);
  f("CHITRUNC", x.CHITRUNC, px, ty, ty, 1);
  f("SITSIM", x.SITSIM, px, ty, 1, 1);
  for (Spectrum& s : r.spectra)
    for (auto* a : {&s.VEC, &s.DAT, &s.ERY, &s.KPOW, &s.SIM, &s.GSIM, &s.TSIM}) f("VEC", *a, px, 1, 1, 1);
  for (auto* a : {&r.RAGD, &r.RAGR}) f("per set", *a, df, 1, 1, 1);
  for (auto* a : {&r.QV, &r.DI, &r.DE, &r.DS, &r.DT}) f("QV", *a, pd, df, 1, 1);
  f("AFF", r.AFF, ty, pd, df, 1);
  f("AFF1", r.AFF1, ty, pd, 1, 1);
  for (auto* a : {&r.QV1, &r.DI1, &r.DE1, &r.DS1, &r.DT1}) f("QV1", *a, pd, 1, 1, 1);
  // A parameter table, its columns named as for the file they hold.
  auto table = [&f](const char* ints, const char* reals, const char* names, ParameterTable& t, u64 rows, u64 sets) {
    for (auto* a : {&t.IPAR, &t.ICRR}) f(ints, *a, rows, sets, 1, 1);
    for (auto* a : {&t.PARA, &t.PMIN, &t.PMAX, &t.PMOV, &t.ACRR, &t.BCRR, &t.PERR}) f(reals, *a, rows, sets, 1, 1);
    f(names, t.PNAM, rows, sets, 1, 1);
  };
  table("IPAR", "PARA", "PNAM", r.axs.table, pa, sp);
  table("IPARD", "PARAD", "PNAMD", r.deb.table, pa, df);
  table("IPARR", "PARAR", "PNAMR", r.rietveld.table, ri, 1);
  f("SPAR", r.rietveld.SPAR, ss, 1, 1, 1);
  for (auto* a : {&r.UTYPR, &r.ACOUNT, &r.LLATP}) f("UTYPR", *a, uc, ph, 1, 1);
  for (auto* a : {&r.XUI, &r.YUI, &r.ZUI, &r.OCI, &r.XUR, &r.YUR, &r.ZUR, &r.UMSQS}) f("XUI", *a, uc, ph, 1, 1);
  for (auto* a : {&r.UTYP, &r.NUC}) f("UTYP", *a, uc, 1, 1, 1);
  for (auto* a : {&r.XUC, &r.YUC, &r.ZUC, &r.OCC, &r.XUIN, &r.YUIN, &r.ZUIN, &r.UMSQ}) f("XUC", *a, uc, 1, 1, 1);
}

// The arrays of the records are common::Array or, when one-dimensional, std::vector.
template <class T>
void resize(common::Array<T>& a, u64 n0, u64 n1, u64 n2, u64 n3) {
  a.resize(n0, n1, n2, n3);
}
template <class T>
void resize(std::vector<T>& a, u64 n0, u64 n1, u64 n2, u64 n3) {
  a.assign(n0 * n1 * n2 * n3, T{});
}

// n0 * n1 * n2 * n3, or 0 when the product overflows 64 bits.
bool product(u64 n0, u64 n1, u64 n2, u64 n3, u64& out) {
  out = 1;
  for (u64 n : {n0, n1, n2, n3}) {
    if (n != 0 && out > UINT64_MAX / n) return false;
    out *= n;
  }
  return true;
}

}  // namespace

std::string check_storage(Run& run) {
  std::string bad;
  u64 bytes = 0;
  bool over = false;
  each_array(run, [&](const char* name, auto& a, u64 n0, u64 n1, u64 n2, u64 n3) {
    if (!bad.empty()) return;
    u64 n = 0;
    if (!product(n0, n1, n2, n3, n) || n > kMaxElements) {
      bad = (common::FreeLine() << std::string("ERROR: storage too large for array ") + name << " (elements) > "
                                << static_cast<long long>(kMaxElements))
                .str()
                .substr(1);
      return;
    }
    u64 size = n * sizeof(*a.data());
    if (bytes + size > kMaxBytes) over = true;
    bytes += size;
  });
  if (bad.empty() && over)
    bad = (common::FreeLine() << "ERROR: storage of the run too large (bytes):" << static_cast<long long>(bytes)
                              << " > " << static_cast<long long>(kMaxBytes))
              .str()
              .substr(1);
  return bad;
}

void allocate(Run& run) {
  run.RunParameters::allocate(run.cap);
  each_array(run, [](const char*, auto& a, u64 n0, u64 n1, u64 n2, u64 n3) { resize(a, n0, n1, n2, n3); });
  run.rietveld.work.mpts = run.cap.mpd;
}

}  // namespace rmc

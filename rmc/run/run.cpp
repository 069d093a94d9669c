#include "rmc/run/run.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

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
  for (auto* a : {&r.H1, &r.K1, &r.L1, &r.NPDF, &r.NPDFIND, &r.IPDFA, &r.IPDFEX, &r.IPDFED, &r.IPDFE}) f("per phase", *a, ph, 1, 1, 1);
  f("VOLUME", r.VOLUME, ph, 1, 1, 1);
  for (auto* a : {&r.VFRAC, &r.RHO, &r.DXMAX, &r.DYMAX, &r.DZMAX, &r.COGX, &r.COGY, &r.COGZ}) f("per phase", *a, ph, 1, 1, 1);
  for (auto* a : {&r.HMAT, &r.HINV, &r.GMET, &r.HMAT1, &r.GMET1}) f("cell matrices", *a, 3, 3, ph, 1);
  for (auto* a : {&r.LABSTY, &r.NTPA, &r.NTPE}) f("per type", *a, ty, 1, 1, 1);
  for (auto* a : {&r.CONC, &r.DENS, &r.WEIGHT, &r.WSPC, &r.A1, &r.A2, &r.A3, &r.A4, &r.B1, &r.B2, &r.B3, &r.B4, &r.C})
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
  for (auto* a : {&r.AMP, &r.PHA, &r.LAMFF, &r.GAM}) f("AMP", *a, px, mr, ty, ty);
  f("CHITRUNC", r.CHITRUNC, px, ty, ty, 1);
  f("SITSIM", r.SITSIM, px, ty, 1, 1);
  for (auto* a : {&r.RESQ, &r.ONE, &r.LCHIMX, &r.CHISQX1, &r.RAG}) f("per spectrum", *a, sp, 1, 1, 1);
  for (auto* a : {&r.VEC, &r.DAT, &r.ERY, &r.KPOW, &r.SIM, &r.GSIM, &r.TSIM}) f("VEC", *a, px, sp, 1, 1);
  for (auto* a : {&r.VEC1, &r.DAT1, &r.ERY1, &r.RES1, &r.KPOW1, &r.GSIM1}) f("VEC1", *a, px, 1, 1, 1);
  for (auto* a : {&r.RAGD, &r.RAGR}) f("per set", *a, df, 1, 1, 1);
  for (auto* a : {&r.QV, &r.DI, &r.DE, &r.DS, &r.DT}) f("QV", *a, pd, df, 1, 1);
  f("AFF", r.AFF, ty, pd, df, 1);
  f("AFF1", r.AFF1, ty, pd, 1, 1);
  for (auto* a : {&r.QV1, &r.DI1, &r.DE1, &r.DS1, &r.DT1}) f("QV1", *a, pd, 1, 1, 1);
  for (auto* a : {&r.IPAR, &r.ICRR}) f("IPAR", *a, pa, sp, 1, 1);
  for (auto* a : {&r.PARA, &r.PMIN, &r.PMAX, &r.PMOV, &r.ACRR, &r.BCRR, &r.PERR}) f("PARA", *a, pa, sp, 1, 1);
  f("PNAM", r.PNAM, pa, sp, 1, 1);
  for (auto* a : {&r.IPARD, &r.ICRRD}) f("IPARD", *a, pa, df, 1, 1);
  for (auto* a : {&r.PARAD, &r.PMIND, &r.PMAXD, &r.PMOVD, &r.ACRRD, &r.BCRRD, &r.PERRD}) f("PARAD", *a, pa, df, 1, 1);
  f("PNAMD", r.PNAMD, pa, df, 1, 1);
  f("ICRR1", r.ICRR1, pa, 1, 1, 1);
  for (auto* a : {&r.PARA1, &r.PMIN1, &r.PMAX1, &r.PMOV1, &r.ACRR1, &r.BCRR1, &r.PERR1}) f("PARA1", *a, pa, 1, 1, 1);
  for (auto* a : {&r.IPARR, &r.ICRRR}) f("IPARR", *a, ri, 1, 1, 1);
  for (auto* a : {&r.PARAR, &r.PMINR, &r.PMAXR, &r.PMOVR, &r.ACRRR, &r.BCRRR, &r.PERRR}) f("PARAR", *a, ri, 1, 1, 1);
  f("PNAMR", r.PNAMR, ri, 1, 1, 1);
  f("SPAR", r.SPAR, ss, 1, 1, 1);
  for (auto* a : {&r.UTYPR, &r.ACOUNT, &r.LLATP}) f("UTYPR", *a, uc, ph, 1, 1);
  for (auto* a : {&r.XUI, &r.YUI, &r.ZUI, &r.OCI, &r.XUR, &r.YUR, &r.ZUR, &r.UMSQS}) f("XUI", *a, uc, ph, 1, 1);
  for (auto* a : {&r.UTYP, &r.NUC}) f("UTYP", *a, uc, 1, 1, 1);
  for (auto* a : {&r.XUC, &r.YUC, &r.ZUC, &r.OCC, &r.XUIN, &r.YUIN, &r.ZUIN, &r.UMSQ}) f("XUC", *a, uc, 1, 1, 1);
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

void load_rows(Run& r, int np, int s, const Arr<float>& para, const Arr<float>& pmin, const Arr<float>& pmax,
               const Arr<float>& pmov, const Arr<int>& icrr, const Arr<float>& acrr, const Arr<float>& bcrr) {
  for (int i = 0; i < np; ++i) {
    r.PARA1(i) = para(i, s);
    r.PMIN1(i) = pmin(i, s);
    r.PMAX1(i) = pmax(i, s);
    r.PMOV1(i) = pmov(i, s);
    r.ICRR1(i) = icrr(i, s);
    r.ACRR1(i) = acrr(i, s);
    r.BCRR1(i) = bcrr(i, s);
  }
}

void allocate(Run& run) {
  run.RunParameters::allocate(run.cap);
  each_array(run, [](const char*, auto& a, u64 n0, u64 n1, u64 n2, u64 n3) { a.resize(n0, n1, n2, n3); });
}

}  // namespace rmc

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

// Rows a call allocates for itself (one phase's atoms, one set's points and form factors,
// one cell's sites): counted with the run's storage, so that a run is refused as before.
// Each is smaller than an array of the run visited before it, so never the first too large.
template <class T>
struct Work {
  T* data() const { return nullptr; }
};

// Visits every array allocated here with its name and extents.
template <class F>
void each_array(Run& r, F&& f) {
  const Capacities& c = r.cap;
  u64 ph = ext(c.mphas), ty = ext(c.mtyp), sp = ext(c.mspec), df = ext(c.mdiff), mr = ext(c.mr);
  u64 at = ext(c.matom), uc = ext(c.mucell), px = ext(c.mpx), pd = ext(c.mpd), pr = ext(c.mpair);
  u64 pa = ext(c.mpar), ri = ext(c.mrie), ss = ext(c.mspar);
  Work<int> wi;
  Work<float> wf;
  Work<double> wd;
  r.spectra.resize(sp);
  // The phases (their columns are allocated by allocate) are counted as the arrays they
  // once were: the cell's three counts, volume and five matrices, eight values, the atoms'
  // seven columns.
  r.structure.size_phases(c.mphas);
  for (int i = 0; i < 3; ++i) f("per phase", wi, ph, 1, 1, 1);
  for (auto* a : {&r.pairs.used.first, &r.pairs.used.last}) f("per phase", *a, ph, 1, 1, 1);
  f("VOLUME", wd, ph, 1, 1, 1);
  for (int i = 0; i < 8; ++i) f("per phase", wf, ph, 1, 1, 1);
  for (int i = 0; i < 5; ++i) f("cell matrices", wd, 3, 3, ph, 1);
  AtomTypes& types = r.structure.types;
  for (auto* a : {&types.LABSTY, &types.NTPA, &types.NTPE}) f("per type", *a, ty, 1, 1, 1);
  for (auto* a : {&types.CONC, &types.DENS, &types.WEIGHT, &types.spectrum_share}) f("per type", *a, ty, 1, 1, 1);
  for (int i = 0; i < 9; ++i) f("per type", wf, ty, 1, 1, 1);  // one set's form-factor coefficients
  f("LPAIR", r.pairs.LPAIR, ty, ty, 1, 1);
  f("LTYPES", r.pairs.LTYPES, 2, pr, 1, 1);
  for (int i = 0; i < 2; ++i) f("TYP", wi, at, ph, 1, 1);
  for (int i = 0; i < 5; ++i) f("XCO", wf, at, ph, 1, 1);
  f("phase work rows", wi, at, 1, 1, 1);
  for (int i = 0; i < 5; ++i) f("phase work rows", wf, at, 1, 1, 1);
  f("RAD", wf, mr, 1, 1, 1);  // the bin centres, counted as the array they once were
  for (auto* a : {&r.pairs.GIJ, &r.pairs.GIJTRY, &r.pairs.g_change}) f("GIJ", *a, mr, pr, 1, 1);
  f("GIJ", wf, mr, pr, 1, 1);  // the coordination numbers, made where they are used
  for (auto* a : {&r.pairs.used.list, &r.cst.INCST1, &r.cst.INCST2, &r.cst.LCPAIR}) f("per pair", *a, pr, 1, 1, 1);
  for (auto* a : {&r.cst.CNCST, &r.cst.SIGCST}) f("per pair", *a, pr, 1, 1, 1);
  ExafsTables& x = r.exafs;
  for (auto* a : {&x.AMP, &x.PHA, &x.LAMFF, &x.GAM}) f("AMP", *a, px, mr, ty, ty);
  f("CHITRUNC", x.CHITRUNC, px, ty, ty, 1);
  f("SITSIM", x.SITSIM, px, ty, 1, 1);
  for (Spectrum& s : r.spectra)
    for (auto* a : {&s.VEC, &s.DAT, &s.ERY, &s.KPOW, &s.SIM, &s.GSIM, &s.TSIM}) f("VEC", *a, px, 1, 1, 1);
  for (auto* a : {&r.sets.RAGD, &r.sets.RAGR}) f("per set", *a, df, 1, 1, 1);
  for (auto* a : {&r.sets.QV, &r.sets.DI, &r.sets.DE, &r.sets.DS, &r.sets.DT}) f("QV", *a, pd, df, 1, 1);
  f("AFF", r.sets.AFF, ty, pd, df, 1);
  f("set work rows", wf, ty, pd, 1, 1);
  for (int i = 0; i < 5; ++i) f("set work rows", wf, pd, 1, 1, 1);
  // A parameter table, its columns named as for the file they hold.
  auto table = [&f](const char* ints, const char* reals, const char* names, ParameterTable& t, u64 rows, u64 sets) {
    for (auto* a : {&t.IPAR, &t.ICRR}) f(ints, *a, rows, sets, 1, 1);
    for (auto* a : {&t.PARA, &t.PMIN, &t.PMAX, &t.PMOV, &t.ACRR, &t.BCRR, &t.PERR}) f(reals, *a, rows, sets, 1, 1);
    f(names, t.PNAM, rows, sets, 1, 1);
  };
  table("IPAR", "PARA", "PNAM", r.fits.axs.table, pa, sp);
  table("IPARD", "PARAD", "PNAMD", r.fits.deb.table, pa, df);
  table("IPARR", "PARAR", "PNAMR", r.rietveld.table, ri, 1);
  f("SPAR", wf, ss, 1, 1, 1);  // the scattering set-up, counted by its values
  Sites& st = r.structure.sites;
  for (auto* a : {&st.UTYPR, &st.lattice_partner}) f("UTYPR", *a, uc, ph, 1, 1);
  f("UTYPR", wi, uc, ph, 1, 1);  // the accepted moves per site, counted as the array they once were
  for (auto* a : {&st.XUI, &st.YUI, &st.ZUI, &st.OCI}) f("XUI", *a, uc, ph, 1, 1);
  // The folds' displacements and the sites' first positions, counted as the arrays they once were.
  for (int i = 0; i < 4; ++i) f("XUI", wf, uc, ph, 1, 1);
  for (int i = 0; i < 2; ++i) f("cell work rows", wi, uc, 1, 1, 1);
  for (int i = 0; i < 8; ++i) f("cell work rows", wf, uc, 1, 1, 1);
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

template <class T>
void resize(Work<T>&, u64, u64, u64, u64) {}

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
  run.structure.allocate(run.cap.mphas, run.cap.matom);
  run.rietveld.work.mpts = run.cap.mpd;
}

}  // namespace rmc

// VOSKIRA: EXAFS spectra from the partial pair distributions of an RMC run, with chosen
// r ranges of chosen distributions overwritten by constant values.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "common/array.h"
#include "common/console.h"
#include "common/constants.h"
#include "common/errno_words.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/input_items.h"
#include "common/logfile.h"
#include "common/outfile.h"
#include "common/program.h"
#include "common/text.h"
#include "common/textfile.h"
#include "kernels/numeric.h"
#include "rmc/calc/exafs.h"
#include "rmc/calc/feff_paths.h"
#include "rmc/calc/pdf.h"
#include "rmc/calc/pdftable.h"
#include "rmc/input/expdata.h"
#include "rmc/input/parread.h"
#include "rmc/input/runio.h"

namespace tools::voskira {

// Its outputs, named once for their writers and for the frame (common::ProgramFrame::outputs).
constexpr const char* kLog = "voskira.log";
constexpr const char* kPdf = "rmc.pdf.sim";
// The stem that the spectrum's digit ends.
constexpr const char* kSpectrum = "rmc.spe.sim.";

constexpr int kMaxPhases = 3, kMaxSpectra = 3, kMaxTypes = 5, kMaxRegions = 100;

struct Region {
  int pdf = 0;  // as the file numbers it (from 1), echoed as read; it may name none
  float rstart = 0.0f, rend = 0.0f, gval = 0.0f;
};

// A spectrum's lines of "voskira.par" (its file name padded to 31 characters), its
// data and its simulated spectrum.
using rmc::Spectrum;

// Everything "voskira.par" gives; tables sized to the run's counts.
struct Params {
  std::string title;  // 80 characters
  int nphas = 0, nspec = 0, ntyp = 0;
  std::vector<int> nscat, nabs;   // per phase
  std::vector<float> xfrac, rho;  // per phase
  std::vector<int> lspec;         // per type
  std::vector<float> conc;        // per type
  float kpow = 0.0f;
  std::vector<Spectrum> spectra;  // nspec of them
  std::string pdffile;            // 31 characters
  std::vector<Region> regions;
};

[[noreturn]] void stop(const std::string& why) { throw common::RunStop{why}; }

// Atom types listed on line 2 beyond which line 3 is not read: the file stops anyway,
// since no more than kMaxTypes types can be held.
constexpr long long kMaxTypeSum = 1000;

Params inpar(rmc::RunIO& io) {
  std::ostream& log = io.log;
  std::ostream& term = io.term;
  Params p;
  log << " \n";
  rmc::ParReader rd("inpar", &io, {"voskira.par", rmc::ParMessages::plain, true});
  auto read = [&](int line, const std::vector<common::FreeItem>& items) { (void)rd.read(line, items); };

  // The spectrum count decides which lines follow; it sits behind two lines of other kind.
  rd.skip_text(1);
  rd.skip(2);
  p.nspec = rd.peek_int(3);
  rd.rewind();

  p.title = common::pad(rd.text(1), 80);

  namespace items = common::items;
  p.nphas = rd.peek_int(2);
  // No pair beyond the capacity is read or stored.
  static_assert(kMaxPhases == 3 && kMaxSpectra == 3 && kMaxTypes == 5);
  rd.check(2, 0, items::vos_phases, p.nphas);
  {
    const int np = std::max(p.nphas, 0);
    std::vector<int> pairs(2 * static_cast<std::size_t>(np));
    int dummy = 0;
    std::vector<common::FreeItem> items{&dummy};
    for (int& v : pairs) items.emplace_back(&v);
    const std::string l2 = rd.read(2, items);
    for (int k = 0; k < np; ++k) {
      p.nscat.push_back(pairs[2 * k]);
      p.nabs.push_back(pairs[2 * k + 1]);
      rmc::check_type_counts(rd, l2, items, k, pairs[2 * k], pairs[2 * k + 1],
                             {items::vos_types, items::vos_absorbers});
    }
  }
  long long types = 0;
  for (int v : p.nscat) types += v;
  if (types > kMaxTypeSum) {
    std::string counts;
    for (int k = 0; k < std::max(p.nphas, 0); ++k)
      counts += (k ? " " : "") + rd.token(static_cast<std::size_t>(2 * k + 1));
    rd.fail(2, "the phases' atom types sum to " + std::to_string(types) + ", above the " + std::to_string(kMaxTypes) +
                   " a run holds: " + counts);
  }
  const int nsum = static_cast<int>(std::max<long long>(types, std::numeric_limits<int>::min()));

  std::vector<int> lspec(static_cast<std::size_t>(std::max(nsum, 0)));
  if (p.nspec > 0) {
    std::vector<common::FreeItem> items{&p.nspec};
    for (int& v : lspec) items.emplace_back(&v);
    read(3, items);
    rd.check(3, 0, items::vos_spectra, p.nspec);
    // The absorbers of a phase are its first NABS types, each with a spectrum, the others
    // none: the pPDF numbering and the absorber list both rest on it.
    for (int ph = 0, f = 0; ph < p.nphas; f += p.nscat[static_cast<std::size_t>(ph)], ++ph)
      for (int k = 0; k < p.nscat[static_cast<std::size_t>(ph)]; ++k)
        rmc::check_type_spectrum(rd, f + k, ph, k, p.nabs[static_cast<std::size_t>(ph)],
                                 lspec[static_cast<std::size_t>(f + k)], p.nspec, items::vos_spectrum);
  } else {
    // Without spectra the line holds the count, and may hold a 0 for each type.
    (void)rd.count_and_zeros(3, static_cast<std::size_t>(std::clamp<long long>(types, 0, kMaxTypes)));
    rd.check(3, 0, items::vos_spectra, p.nspec);
  }

  read(4, {&p.ntyp});
  rmc::check_type_sum(rd, 4, p.ntyp, nsum);
  rd.check(4, 0, items::vos_ntyp, p.ntyp);
  const auto nt = static_cast<std::size_t>(std::max(p.ntyp, 0));
  const auto nph = static_cast<std::size_t>(std::max(p.nphas, 0));
  lspec.resize(nt);
  p.lspec = lspec;
  p.xfrac.assign(nph, 0.0f);
  p.rho.assign(nph, 0.0f);
  p.conc.assign(nt, 0.0f);

  int n = 4;  // layout line of the read under way
  const int nspec = std::max(p.nspec, 0);
  if (nspec > 0) {
    p.spectra.resize(static_cast<std::size_t>(nspec));
    auto per_spectrum = [&](int line, float Spectrum::*field) {
      std::vector<common::FreeItem> items;
      for (Spectrum& s : p.spectra) items.emplace_back(&(s.*field));
      read(line, items);
    };
    auto all = [&](int line, std::vector<float>& v) {
      std::vector<common::FreeItem> items;
      for (float& x : v) items.emplace_back(&x);
      read(line, items);
    };
    read(5, {&p.kpow});
    per_spectrum(6, &Spectrum::E0SHFT);
    per_spectrum(7, &Spectrum::S02);
    per_spectrum(8, &Spectrum::SIG2);
    per_spectrum(9, &Spectrum::ERRMOD);
    for (std::size_t k = 0; k < p.spectra.size(); ++k) {
      p.spectra[k].ERRMOD_token = rd.token(k);
      p.spectra[k].ERRMOD_line = "line " + std::to_string(rd.next_line() - 1) + " of voskira.par";
    }
    // Fractions and densities of the phases (a density divides), concentrations of the types.
    auto check = [&](int line, const std::vector<float>& v, const common::InputItem& item, const char* of) {
      for (std::size_t k = 0; k < v.size(); ++k) rd.check(line, k, item, v[k], of + std::to_string(k + 1));
    };
    all(10, p.xfrac);
    check(10, p.xfrac, items::vos_fraction, "of phase ");
    // The spectra weigh the phases by their fractions, normalised by the sum.
    rmc::check_fraction_sum(rd, 10, items::vos_fraction_sum, p.xfrac.data(), p.nphas);
    all(11, p.rho);
    check(11, p.rho, items::vos_density, "of phase ");
    all(12, p.conc);
    check(12, p.conc, items::vos_concentration, "of type ");
    n = 12;
    for (Spectrum& s : p.spectra) {
      ++n;
      std::string name;
      rmc::DataFile& f = s.file;
      read(n, {&f.nh, &f.nx, &f.ny, &f.ne, &name});
      // The reader of the spectrum holds a row up to its highest column.
      rmc::check_data_columns(rd, n, f.nh, f.nx, f.ny, f.ne,
                              {items::vos_header, items::vos_x_column, items::vos_y_column, items::vos_error_column});
      f.name = common::pad(rmc::file_name_item(rd, n, name, &io), 31);
      f.named_in = "line " + std::to_string(n) + " of voskira.par";
    }
  }

  ++n;
  {
    std::string name;
    read(n, {&name});
    p.pdffile = common::pad(rmc::file_name_item(rd, n, name, &io), 31);
  }
  term << " pPDFs from " << p.pdffile << '\n';

  // A region that lost a value would take it from the next one, the last one was dropped:
  // either is an input error of its line.
  int npdf = 0;
  for (int v : p.nscat) npdf += v * (v + 1) / 2;
  common::FreeRecords regions(rd.rest(), rd.next_line());
  for (;;) {
    ++n;
    Region r;
    const common::RecordStatus st = regions.read({&r.pdf, &r.rstart, &r.rend, &r.gval}, 4, 4);
    if (st == common::RecordStatus::end) break;
    if (st != common::RecordStatus::ok) rd.fail_at(regions.line(), regions.fault());
    if (regions.last().more_numbers) rd.warn_more_items(regions.line());
    // A region of no pPDF of the run, or of no r, changes nothing in silence.
    const std::string line = regions.line_text();
    const std::vector<common::FreeItem> row{&r.pdf, &r.rstart, &r.rend, &r.gval};
    auto check = [&](std::size_t k, const common::InputItem& item, double v, common::GivenBounds given = {}) {
      if (const common::TokenFault f = common::check_item(item, v, common::row_token(line, row, k), {}, given))
        rd.fail_at(regions.line(), f.text());
    };
    check(0, items::vos_region_pair, r.pdf, {NAN, static_cast<double>(npdf)});
    check(2, items::vos_region_end, r.rend, {r.rstart, NAN});
    if (static_cast<int>(p.regions.size()) == kMaxRegions)
      stop("inpar: # regions in g(r) > " + std::to_string(kMaxRegions));
    p.regions.push_back(r);
  }
  term << " number of regions in g(r) to be changed: " << p.regions.size() << '\n';

  auto put = [&](const common::FreeLine& l) { log << l.str() << '\n'; };
  auto values = [&](common::FreeLine l, const auto& v) {
    for (const auto& x : v) l << x;
    put(l);
  };
  put(common::FreeLine() << p.title);
  put(common::FreeLine());
  put(common::FreeLine() << "STRUCTURAL MODEL ");
  put(common::FreeLine() << "number of phases:              " << p.nphas);
  values(common::FreeLine() << "molar fractions of phases:    ", p.xfrac);
  put(common::FreeLine() << "number of atoms types:         " << p.ntyp);
  put(common::FreeLine());
  put(common::FreeLine() << "number of spectra:             " << p.nspec);
  {
    common::FreeLine l;
    l << "# scatt. & # abs. / phase:     ";
    for (std::size_t k = 0; k < nph; ++k) l << p.nscat[k] << p.nabs[k];
    put(l);
  }
  values(common::FreeLine() << "correl. absorber to spectrum:  ", p.lspec);
  values(common::FreeLine() << "phase fractions:               ", p.xfrac);
  values(common::FreeLine() << "density of phases:             ", p.rho);
  values(common::FreeLine() << "molar fractions of atoms       ", p.conc);
  put(common::FreeLine() << "power of k-vector used:        " << p.kpow);
  for (int s = 0; s < nspec; ++s) {
    const Spectrum& sp = p.spectra[static_cast<std::size_t>(s)];
    put(common::FreeLine());
    put(common::FreeLine() << "parameters for spectrum:       " << s + 1);
    put(common::FreeLine() << "e0 shift / eV :                " << sp.E0SHFT);
    put(common::FreeLine() << "amplitude reduction factor s02:" << sp.S02);
    put(common::FreeLine() << "DW-factor (-#:pdf,+#feff):     " << sp.SIG2);
    put(common::FreeLine() << "error mode used:               " << sp.ERRMOD);
    put(common::FreeLine() << "experimental file(s) exafs:    " << sp.file.name);
  }
  put(common::FreeLine() << "pPDFs from:    " << p.pdffile);
  put(common::FreeLine());
  put(common::FreeLine() << "# g(r) start    end      value");
  for (const Region& r : p.regions) put(common::FreeLine() << r.pdf << r.rstart << r.rend << r.gval);
  put(common::FreeLine());
  if (!log.good()) stop("inpar: output error");
  return p;
}

// A spectrum with points left, and with them a chi-square factor that is a number (a sum
// of 0 makes it infinite).
void check_points(const Spectrum& sp, int s) {
  if (sp.NDAT < 1) stop("ERROR: no experimental data found ");
  if (const std::string why = rmc::chisq_scale_fault(sp, common::items::vos_error, s); !why.empty())
    stop("voskira: spectrum " + std::to_string(s + 1) + " has no chi-square factor: " + why);
}

// Types, absorbers and weights of the run; types counted from 1 in the values, pPDFs
// from 0.
struct Bookkeeping {
  std::vector<int> labsty;                // absorber types, in type order
  std::vector<int> ipdfa, ipdfe;          // per phase, first and last pPDF with an absorber
  std::vector<int> lpdfx;                 // the pPDFs EXAFS needs
  std::vector<float> dens, weight, wspc;  // per type
};

Bookkeeping inipdf(const Params& p, std::span<const float> xfrac, std::ostream& log, std::ostream& term) {
  Bookkeeping b;
  const auto nt = static_cast<std::size_t>(p.ntyp);
  for (int t = 1; t <= p.ntyp; ++t)
    if (p.lspec[t - 1] != 0) b.labsty.push_back(t);
  int o = 0;
  for (int ph = 0; ph < p.nphas; ++ph) {
    const int n = p.nscat[ph], a = p.nabs[ph];
    b.ipdfa.push_back(o);
    b.ipdfe.push_back(o + n * (n + 1) / 2 - (n - a) * (n - a + 1) / 2 - 1);
    for (int l = b.ipdfa.back(); l <= b.ipdfe.back(); ++l) b.lpdfx.push_back(l);
    o += n * (n + 1) / 2;
  }
  b.dens.assign(nt, 0.0f);
  b.weight.assign(nt, 0.0f);
  b.wspc.assign(nt, 1.0f);
  // Types of phase ph: first[ph] .. first[ph] + nscat - 1 (0-based).
  std::vector<int> first;
  for (int ph = 0, f = 0; ph < p.nphas; f += p.nscat[ph], ++ph) first.push_back(f);
  for (int ph = 0; ph < p.nphas; ++ph)
    for (int t = first[ph]; t < first[ph] + p.nscat[ph]; ++t) {
      b.dens[t] = p.conc[t] * p.rho[ph];
      b.weight[t] = xfrac[ph];
      log << (common::FreeLine() << "fraction of atom type " << t + 1 << " in phase " << ph + 1 << " = " << p.conc[t])
                 .str()
          << '\n';
    }
  for (int ph = 0; ph < p.nphas; ++ph) {
    std::map<int, float> f;  // absorber fractions of the phase by spectrum
    for (int t = first[ph]; t < first[ph] + p.nscat[ph]; ++t)
      if (p.lspec[t] != 0) f[p.lspec[t]] += p.conc[t];
    for (int t = first[ph]; t < first[ph] + p.nscat[ph]; ++t)
      if (p.lspec[t] != 0) b.wspc[t] = f[p.lspec[t]] == 0.0f ? 0.0f : p.conc[t] / f[p.lspec[t]];
    // No share can be formed: those absorbers add nothing rather than NaN.
    for (const auto& [spectrum, total] : f)
      if (total == 0.0f) {
        const std::string w = (common::FreeLine() << "WARNING: the absorber types of phase" << ph + 1 << " on spectrum"
                                                  << spectrum << " have concentration 0: their share is 0")
                                  .str();
        log << w << '\n';
        term << w << '\n';
      }
  }
  std::vector<float> sum(static_cast<std::size_t>(std::max(p.nspec, 0)), 0.0f);
  for (int t : b.labsty) {
    const int s = p.lspec[t - 1];
    if (1 <= s && s <= p.nspec) sum[s - 1] += b.weight[t - 1];
  }
  for (int t : b.labsty) {
    const int s = p.lspec[t - 1];
    const float st = 1 <= s && s <= p.nspec ? sum[s - 1] : 0.0f;
    if (st == 0.0f)
      b.weight[t - 1] = 0.0f;
    else if (b.weight[t - 1] / st == 1.0f)
      b.weight[t - 1] = 1.0f;
  }
  return b;
}

// The pair-distribution table: r and, for the k-th pPDF of list, g and the running
// coordination number under that pPDF's number. Rows beyond mr are counted, not kept.
struct PdfTable {
  int nread = 0;
  std::vector<float> rad;
  common::Array<float> gij, con;  // (rows kept, pPDF count)
};

// False when the table could not be opened or a record not read (the log says which).
bool inpdf(int mr, int npair, std::span<const int> list, const std::string& pdffile, PdfTable& tab, std::ostream& log,
           std::ostream& term) {
  log << (common::FreeLine() << "INPDF " << pdffile).str() << "\n \n";
  const std::string name = common::rtrim(pdffile);
  std::string text;
  // A missing table reads as empty; any other failure to reach it (a link that loops, a
  // directory on the way that may not be searched) is an open error.
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(name, ec);
  if (st.type() != std::filesystem::file_type::not_found) {
    if (const int rc = ec ? ec.value() : common::read_text_file(name, text)) {
      // On the terminal too: a run that stops leaves no log of its own.
      const std::string message =
          (common::FreeLine() << "inpdf: open file error" << rc << " (" + common::errno_words(rc) + ") " + name).str();
      log << message << '\n';
      term << message << '\n';
      return false;
    }
  }
  const int npdf = static_cast<int>(list.size());
  const rmc::PdfTableRows rows = rmc::read_pdf_table(std::move(text), npdf, mr);
  const int count = rows.count;
  // Refused: a row that does not read as numbers, also a quote left open, a number that
  // is not finite, which would run through the edit into both written tables, and an r
  // that does not rise, which would misplace the edited regions and the bins.
  auto refuse = [&](const std::string& why) {
    const std::string message =
        (common::FreeLine() << "inpdf: input error in row" << count + 1 << " of " + name + why).str();
    log << message << '\n';
    term << message << '\n';
    return false;
  };
  switch (rows.fault) {
    case rmc::PdfRowFault::none:
      break;
    // A row that lost a number would take it from the next one.
    case rmc::PdfRowFault::short_row:
    case rmc::PdfRowFault::number:
      return refuse((common::FreeLine() << " (line" << rows.line << "): " + rows.why).str().substr(1));
    case rmc::PdfRowFault::r_not_rising:
      return refuse(": r does not rise");
    case rmc::PdfRowFault::open_end: {
      const std::string message = (common::FreeLine() << "inpdf: input error in line" << rows.line
                                                      << " of " + name + ": " + std::string(common::kOpenEndRefusal))
                                      .str();
      log << message << '\n';
      term << message << '\n';
      return false;
    }
  }
  const std::size_t kept = static_cast<std::size_t>(std::min(count, mr)), width = 1 + 2 * list.size();
  tab.nread = count;
  tab.rad.assign(kept, 0.0f);
  tab.gij.resize(std::max<std::size_t>(kept, 1), static_cast<std::size_t>(std::max(npair, 1)));
  tab.con.resize(std::max<std::size_t>(kept, 1), static_cast<std::size_t>(std::max(npair, 1)));
  for (std::size_t i = 0; i < kept; ++i) {
    const float* row = &rows.values[i * width];
    tab.rad[i] = row[0];
    for (std::size_t k = 0; k < list.size(); ++k) {
      tab.gij(i, static_cast<std::size_t>(list[k])) = row[1 + 2 * k];
      tab.con(i, static_cast<std::size_t>(list[k])) = row[2 + 2 * k];
    }
  }
  log << (common::FreeLine() << "number of bins " << count).str() << "\n \n";
  term << (common::FreeLine() << "number of bins " << count).str() << '\n';
  return true;
}

// The absorbers of a phase are its first NABS types, each with a spectrum, the others
// none: the pPDF numbering and the absorber list both rest on it.
void check_absorbers(const Params& p) {
  for (int ph = 0, f = 0; ph < p.nphas; f += p.nscat[ph], ++ph) {
    if (p.nscat[ph] < 0 || p.nabs[ph] < 0 || p.nabs[ph] > p.nscat[ph])
      stop("voskira: phase " + std::to_string(ph + 1) + " needs 0 <= absorber types <= atom types");
    if (p.nspec <= 0) continue;
    for (int k = 0; k < p.nscat[ph]; ++k) {
      const int s = p.lspec[static_cast<std::size_t>(f + k)];
      if (s < 0 || s > p.nspec)
        stop("voskira: spectrum number " + std::to_string(s) + " of atom type " + std::to_string(f + k + 1) +
             " is not 0 to " + std::to_string(p.nspec));
      if ((k < p.nabs[ph]) != (s != 0))
        stop("voskira: the absorber types of phase " + std::to_string(ph + 1) + " must be its first " +
             std::to_string(p.nabs[ph]) + " types, each with a spectrum number");
    }
  }
}

// A stop whose log record differs from its terminal line.
struct ChannelStop {
  common::FreeLine log, term;
};

constexpr int kMaxPoints = 1024, kMaxBins = 5000;
// A shift drops each point at or below the new origin; in error mode 0 the chi-square
// factor stays as the spectrum holds it.
constexpr rmc::SpectrumRules kSpectrumRules{rmc::SpectrumRules::ShiftDrop::each_at_or_below_origin, false};

int run(common::Console& con, std::ostream& log) {
  rmc::RunIO io{log, con.out()};
  auto L = [&](const common::FreeLine& l) { rmc::put(log, l); };
  auto T = [&](const common::FreeLine& l) { rmc::put(con.out(), l); };
  using FL = common::FreeLine;

  const std::string banner = common::pad("VOSKIRA 09/03/25zv linux-c++20", 80);
  const int pid = static_cast<int>(::getpid());
  T(FL() << banner);
  T(FL() << "PID " << pid);
  T(FL());
  L(FL() << banner);
  L(FL());
  L(FL() << "PID: " << pid);
  L(FL());
  T(FL() << "open log book");
  L(FL());
  T(FL() << "Be AWARE that this procedure does NOT conserve ");
  T(FL() << " number density of atoms ");
  T(FL());
  L(FL() << "Be AWARE that this procedure does NOT conserve ");
  L(FL() << " number density of atoms and ");
  L(FL() << " integration of pPDFs is not updated");
  L(FL());

  L(FL() << "INPUT PARAMETERS: ");
  L(FL());
  Params p = inpar(io);
  T(FL() << p.pdffile);
  {
    FL l;
    for (int s = 0; s < kMaxSpectra; ++s)
      l << (s < p.nspec ? p.spectra[static_cast<std::size_t>(s)].file.name : std::string(31, ' '));
    T(l);
  }
  T(FL() << "input parameters");
  L(FL());
  L(FL() << "START COMPUTATION: ");
  L(FL());
  check_absorbers(p);

  std::vector<float> xfrac = p.xfrac;
  float sum = 0.0f;
  for (float v : xfrac) sum = sum + v;
  for (std::size_t ph = 0; ph < xfrac.size(); ++ph) {
    // Without spectra the file gives no fractions; they are then shown as held, 0.
    if (sum != 0.0f) xfrac[ph] = xfrac[ph] / sum;
    L(FL() << "molar fraction of phase  " << static_cast<int>(ph + 1) << " : " << xfrac[ph]);
  }
  L(FL());
  L(FL());
  L(FL() << "INPUT EXAFS DATA");

  const int nspec = std::max(p.nspec, 0);
  if (nspec > 0) {
    L(FL());
    L(FL() << "EXAFS");
  }
  const rmc::KWeight kw{p.kpow};
  int mpx = 1;
  for (int s = 0; s < nspec; ++s) {
    Spectrum& sp = p.spectra[static_cast<std::size_t>(s)];
    T(FL() << "input spectrum no. " << s + 1 << " from " << sp.file.name);
    L(FL() << "input spectrum no. " << s + 1 << " from " << sp.file.name);
    sp.allocate(kMaxPoints);
    rmc::DataFile file = sp.file;
    file.name = common::rtrim(file.name);
    sp.NDAT = rmc::read_data_set(io, file, kMaxPoints, sp.VEC.data(), sp.DAT.data(), sp.ERY.data());
    rmc::prepare_spectrum(io, sp, kw, kSpectrumRules);
    check_points(sp, s);
    mpx = std::max(mpx, sp.NDAT);
  }
  // The tables hold the longest spectrum's points.
  for (Spectrum& sp : p.spectra)
    for (auto* a : {&sp.VEC, &sp.DAT, &sp.ERY, &sp.KPOW, &sp.SIM, &sp.GSIM, &sp.TSIM}) a->resize(mpx);

  L(FL());
  L(FL() << "Initialize pPDFs");
  L(FL());
  const auto nt = static_cast<std::size_t>(std::max(p.ntyp, 1));
  common::Array<int> lpair(nt, nt), ltypes(2, nt * (nt + 1) / 2);
  std::vector<int> ntpa(nt, 0), ntpe(nt, 0);
  const int npair = rmc::number_pair_pdfs(p.nphas, p.ntyp, p.nscat, lpair, ltypes, ntpa, ntpe, log);
  int nabs = 0, npdfx = 0;
  for (int ph = 0; ph < p.nphas; ++ph) {
    const int n = p.nscat[ph], m = n - p.nabs[ph];
    nabs += p.nabs[ph];
    const int npdf = n * (n + 1) / 2, nx = n * (n + 1) / 2 - m * (m + 1) / 2;
    npdfx += nx;
    T(FL() << "phase number " << ph + 1);
    T(FL() << "number of partial pair distribution "
           << "functions (pPDFs): " << nx);
    L(FL() << "phase number " << ph + 1);
    L(FL() << "number of independent pPDFs: " << npdf);
    L(FL());
  }
  L(FL() << "# of pPDFs to compute (EXAFS): " << npdfx);
  L(FL());

  const Bookkeeping b = inipdf(p, xfrac, log, con.out());
  T(FL() << "# of pPDFs to compute (EXAFS): " << npdfx);
  L(FL() << "# of pPDFs to compute (EXAFS): " << npdfx);
  L(FL());
  L(FL() << "total number of absorbers: " << nabs);
  L(FL());

  PdfTable tab;
  if (!inpdf(kMaxBins, npair, b.lpdfx, p.pdffile, tab, log, con.out()))
    stop("voskira: pair-distribution table not read: " + common::rtrim(p.pdffile));
  auto too_many = [&](int count) {
    throw ChannelStop{FL() << "error: exafs"
                           << "number of bins exceeds physical storage: " << count << " > " << kMaxBins,
                      FL() << "error: "
                           << "number of bins exceeds physical storage: " << count << " > " << kMaxBins};
  };
  if (tab.nread > kMaxBins) too_many(tab.nread);
  // The grid step comes from the first two rows.
  if (tab.nread == 0 && !std::filesystem::exists(common::rtrim(p.pdffile)))
    stop("voskira: no such file: " + common::rtrim(p.pdffile));
  if (tab.nread < 2)
    stop("voskira: the table " + common::rtrim(p.pdffile) + " needs at least two rows, it holds " +
         std::to_string(tab.nread));
  const float rfirst = tab.rad[0], rlast = tab.rad[tab.nread - 1], dr = tab.rad[1] - tab.rad[0];
  const float rdr = 1.0f / dr;
  T(FL() << rfirst << rlast << dr << rdr);
  const float q = (rlast - rfirst) * rdr;
  if (!(q >= 0.0f) || q >= static_cast<float>(kMaxBins)) {
    if (q >= static_cast<float>(kMaxBins) && q < 2.0e9f) too_many(static_cast<int>(q) + 1);
    stop("voskira: the r values of " + common::rtrim(p.pdffile) + " do not rise evenly");
  }
  const int nr = static_cast<int>(q) + 1;
  // Bins beyond the last row would have neither an r value nor a distribution.
  if (nr > tab.nread) stop("voskira: the r values of " + common::rtrim(p.pdffile) + " do not rise evenly");

  common::Array<float> gij = tab.gij;
  for (const Region& r : p.regions)
    for (int ph = 0; ph < p.nphas; ++ph)
      for (int l = b.ipdfa[ph]; l <= b.ipdfe[ph]; ++l)
        if (r.pdf == rmc::pdf_number(l))
          for (int j = 0; j < tab.nread; ++j)
            if (r.rstart <= tab.rad[j] && tab.rad[j] <= r.rend) gij(j, l) = r.gval;

  rmc::write_pdf_table({tab.rad.data(), static_cast<std::size_t>(tab.nread)},
                       {b.lpdfx.data(), static_cast<std::size_t>(npdfx)}, gij, tab.con, kPdf);
  T(FL() << "output modified pdf");
  L(FL() << "output modified pdf to " << kPdf);
  if (nspec == 0) return 0;

  L(FL());
  L(FL() << "EXAFS ");
  L(FL() << "INPUT THEORETICAL DATA (FEFF): ");
  L(FL());
  L(FL() << "Ispe Iabs Isca Zabs Zsca nleg  deg   reff       rs "
         << "       edge       file");
  T(FL());
  T(FL() << "INPUT THEORETICAL DATA (FEFF): ");
  rmc::ExafsTables x;
  x.allocate(mpx, nr, static_cast<int>(nt));
  const std::span<const float> rad(tab.rad.data(), static_cast<std::size_t>(nr));
  const rmc::PathCoverage covered = rmc::feff_tables(p.spectra, p.lspec, b.labsty, p.ntyp, rad, x, log, &con.out());
  // A pair of the table within its r that no path models adds nothing to the spectrum.
  auto nearest = [&](int a, int t) {
    const int l = lpair(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(t - 1));
    if (l < 0 || static_cast<std::size_t>(l) >= gij.extent(1)) return -1.0f;
    for (int j = 0; j < nr; ++j)
      if (gij(static_cast<std::size_t>(j), static_cast<std::size_t>(l)) > 0.0f)
        return tab.rad[static_cast<std::size_t>(j)];
    return -1.0f;
  };
  for (const std::string& w : rmc::pairs_without_path(covered, b.labsty, p.lspec, ntpa, ntpe, nearest)) {
    log << w << '\n';
    con.out() << w << '\n';
  }
  // Points beyond the FEFF tables were dropped: the chi-square is scaled by those kept.
  for (int s = 0; s < nspec; ++s) {
    Spectrum& sp = p.spectra[static_cast<std::size_t>(s)];
    if (sp.ERRMOD != 0.0f && sp.NDAT > 0) sp.RESQ = rmc::chisq_scale(sp);
    check_points(sp, s);
  }
  T(FL() << "exafs kernels");
  for (int s = 0; s < nspec; ++s)
    for (int t : b.labsty) {
      if (p.lspec[t - 1] != s + 1) continue;
      rmc::bin_kernels(p.spectra[s], t, ntpa[t - 1], ntpe[t - 1], rad, dr, x);
      rmc::tail_kernels(p.spectra[s], t, ntpa[t - 1], ntpe[t - 1], rad, dr, x);
    }
  for (int s = 0; s < nspec; ++s) {
    Spectrum& sp = p.spectra[s];
    for (int j = 0; j < sp.NDAT; ++j) sp.TSIM[j] = 0.0f;
    for (int t : b.labsty) {
      if (p.lspec[t - 1] != s + 1) continue;
      rmc::absorber_spectrum(sp, t, ntpa[t - 1], ntpe[t - 1], nr, lpair, b.dens, b.wspc, gij, x);
      for (int j = 0; j < sp.NDAT; ++j) sp.TSIM[j] = sp.TSIM[j] + b.weight[t - 1] * x.SITSIM(j, t - 1);
    }
    T(FL() << "calculate initial spectrum");
    sp.CHISQX1 = rmc::spectrum_chisq(sp);
    rmc::check_spectrum_model(sp, s);
    L(FL());
    L(FL() << "INITIAL COMPUTATION");
    L(FL());
    L(FL() << "initial chisq: " << sp.CHISQX1);
    T(FL() << "calculate initial chisq " << sp.CHISQX1);
    // The whole simulated spectrum stands in every model column of the table.
    sp.SIM = sp.GSIM = sp.TSIM;
    rmc::write_spectrum_table(sp, rmc::numbered_name(kSpectrum, s + 1), log);
    T(FL() << "output simulated spectra");
  }
  float total = 0.0f;
  for (int s = 0; s < nspec; ++s) total = total + p.spectra[s].CHISQX1;
  L(FL());
  L(FL() << "EXAFS ");
  L(FL() << "final chi-squared " << total);
  {
    FL l;
    l << "final R [%]: ";
    for (int s = 0; s < nspec; ++s) l << p.spectra[s].RAG;
    L(l);
  }
  return 0;
}

}  // namespace tools::voskira

namespace {

const char* const HELP =
    "voskira: EXAFS spectra from edited partial pair distributions, compared with the\n"
    "measured ones; no arguments and no questions. It reads voskira.par and the\n"
    "pair-distribution table, measured spectra, path lists and FEFF path files named\n"
    "there, and writes voskira.log, rmc.pdf.sim and rmc.spe.sim.1 .. (one per spectrum).\n"
    "See README.md, section \"The tools\".\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = common::option_exit(argc, argv, HELP, std::cout, std::cerr)) return *status;
  common::Console con(std::cin, std::cout);
  // Replaced whole with the other outputs: a run that fails leaves the earlier log.
  common::LogFile log(tools::voskira::kLog, "voskira", common::LogFile::Writing::whole);
  common::ProgramFrame frame =
      common::tool_frame("voskira", common::output_patterns({tools::voskira::kLog, tools::voskira::kPdf,
                                                             std::string(tools::voskira::kSpectrum) + "#"}));
  std::vector<std::string> repair;
  frame.repair_notes = &repair;
  return common::run_program(con, frame, [&] {
    if (const int rc = log.open(); rc != 0) {
      con.line(log.open_message(rc));
      return 1;
    }
    frame.log = &log;
    for (const std::string& note : repair) log << ' ' << note << '\n';
    try {
      tools::voskira::run(con, log);
    } catch (const tools::voskira::ChannelStop& s) {
      rmc::put(log, s.log);
      rmc::put(con.out(), s.term);
      return 1;
    }
    if (const int rc = log.close(); rc != 0)
      throw common::RunStop{common::output_error_message("voskira", log.name(), rc)};
    return 0;
  });
}

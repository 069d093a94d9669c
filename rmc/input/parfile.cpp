#include "rmc/input/parfile.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/input_items.h"
#include "common/text.h"
#include "rmc/input/parread.h"

namespace rmc {
namespace {

using common::FreeLine;
using common::pad;
namespace items = common::items;

const TypeCountItems kTypeCounts{items::par_types, items::par_absorbers};
const DataLineItems kDataLine{items::par_header, items::par_x_column, items::par_y_column, items::par_error_column};

// Beyond this a count cannot be held even for reading and discarding.
constexpr long long kReadLimit = 1000000;
common::FreeLine labelled(const char* label, std::size_t width) { return FreeLine() << pad(label, width); }

template <class T>
void put_list(std::ostream& log, const char* label, std::size_t width, const common::Array<T>& a, int n) {
  FreeLine l = labelled(label, width);
  for (int i = 0; i < n; ++i) l << a(static_cast<std::size_t>(i));
  put(log, l);
}

// Spectrum and set numbers end the names of their files in one digit: the counts' items
// hold them to it.
static_assert(items::par_spectra.high.value == kMaxNumbered && items::par_sets.high.value == kMaxNumbered);

// Radii of line 18 as written on it: the first whatever follows it, the second too where
// it is a number (held but not read outside mode d): none below 0, and at most kMaxBins
// bins.
void check_radii(const ParReader& rd, const std::string& line18, float deltar) {
  float r[2] = {0.0f, 0.0f};
  const std::vector<common::FreeItem> row{&r[0], &r[1]};
  if (!common::read_row(line18, {&r[0]}, 1, 1).ok()) return;
  const std::size_t n = common::read_row(line18, row, 2, 2).ok() ? 2 : 1;
  // Both read as 4-byte reals: a radius of exactly kMaxBins widths, as typed, may come out
  // a rounding above it.
  const double most = static_cast<double>(kMaxBins) * static_cast<double>(deltar) * (1.0 + 0x1p-22);
  for (std::size_t k = 0; k < n; ++k)
    if (const common::TokenFault f =
            common::check_item(items::par_radius, r[k], common::row_token(line18, row, k), {}, {NAN, most}))
      rd.fail(18, f.text());
}

// Lines 17 and 18 by one rule for the pre-scan and the full read: the bin width, then
// rmax and rmaxd in mode d, otherwise rmax alone (rmaxd taken equal), a second number or
// a comment after it ignored. Returns the text of line 18.
std::string read_bins(ParReader& rd, ScatteringMode scmode, float& deltar, float& rmax, float& rmaxd) {
  rd.items(17, deltar);
  rd.check(17, 0, items::par_deltar, deltar);
  std::string rec;
  if (scmode == ScatteringMode::debye) {
    rec = rd.read(18, {&rmax, &rmaxd});
  } else {
    rec = rd.read(18, {&rmax}, 2);
    rmaxd = rmax;
  }
  check_radii(rd, rec, deltar);
  return rec;
}

// Modes s and i sum their sets to the one radius of line 18: a second radius that differs
// from it reads like a scattering radius that is not taken. Mode r takes the first radius
// alone as well.
void warn_second_radius(RunIO& io, ScatteringMode scmode, const std::string& line18, float rmax) {
  if (scmode == ScatteringMode::debye) return;
  float first = 0.0f, second = 0.0f;
  if (!common::read_row(line18, {&first, &second}).ok() || second == rmax) return;
  const std::string who = scmode == ScatteringMode::rietveld
                              ? std::string("mode r takes")
                              : "the scattering sets of mode " + std::string(1, letter(scmode)) + " take";
  put_both(io, FreeLine() << "WARNING: line 18 of rmc.par: " + who + " the first radius," << rmax << " A; the second,"
                          << second << " A, is read in mode d only");
}

}  // namespace

int bin_count(float r, float deltar) {
  float q = 1.0f / deltar;
  return static_cast<int>(std::trunc(r * q)) + 1;
}

PreScan prescan_parameters(RunIO&) {
  ParReader rd("inipar");
  PreScan ps;
  rd.skip_text(1);
  ps.mphas = rd.peek_int(2);
  static_assert(kMaxPhases == 5);
  rd.check(2, 0, items::par_phases, ps.mphas);
  // The type counts of line 2, when it holds them all, are checked against line 16
  // before anything is sized by it; "1 1,5" would give type counts 1 and 5.
  long long sum_nscat = -1;
  {
    std::vector<int> counts(static_cast<std::size_t>(2 * ps.mphas) + 1);
    std::vector<common::FreeItem> items;
    for (auto& c : counts) items.push_back(&c);
    const std::string l2 = rd.read(2, {&ps.mphas}, items.size());
    if (common::read_row(l2, items).ok()) {
      sum_nscat = 0;
      for (int p = 0; p < ps.mphas; ++p) {
        const auto at = static_cast<std::size_t>(2 * p) + 1;
        check_type_counts(rd, l2, items, p, counts[at], counts[at + 1], kTypeCounts);
        sum_nscat += counts[at];
      }
    }
  }
  rd.items(3, ps.mspec);
  rd.check(3, 0, items::par_spectra, ps.mspec);
  int nd = rd.peek_int(4);
  rd.check(4, 0, items::par_sets, nd);
  std::vector<std::string> words(static_cast<std::size_t>(std::max(nd, 0)) + 1);
  std::vector<common::FreeItem> items{&ps.mdiff};
  for (auto& w : words) items.push_back(&w);
  rd.read(4, items);
  ps.scmode = scattering_mode(letter(words.back()));
  // With sets the full read names a letter it does not know; without, the letter decides
  // line 18 alone, and one that is no mode would read it as some mode in silence.
  if (nd == 0)
    if (const common::TokenFault f = common::check_letter(items::par_mode, letter(words.back()), words.back()))
      rd.fail(4, f.text());
  ps.inmode = input_mode(letter(rd.text(5)));
  for (int l = 6; l <= 15; ++l) rd.skip(l);
  rd.items(16, ps.mtyp);
  if (sum_nscat >= 0) check_type_sum(rd, 16, ps.mtyp, sum_nscat);
  static_assert(kMaxTypes == 20);
  rd.check(16, 0, items::par_ntyp, ps.mtyp);
  float width = 0.0f, rmax = 0.0f, rmaxd = 0.0f;
  read_bins(rd, ps.scmode, width, rmax, rmaxd);
  // The storage holds the larger radius.
  ps.mr = bin_count(std::max(rmax, rmaxd), width);
  return ps;
}

void read_cell_counts(RunIO&, int nphas, int* hn, int* kn, int* ln) {
  ParReader rd("ininuc");
  for (int l = 1; l <= 8; ++l) l == 1 || l == 5 ? rd.skip_text(l) : rd.skip(l);
  int* counts[3] = {hn, kn, ln};
  for (int k = 0; k < 3; ++k) {
    std::vector<common::FreeItem> items;
    for (int p = 0; p < nphas; ++p) items.push_back(&counts[k][p]);
    rd.read(9 + k, items);
    for (int p = 0; p < nphas; ++p)
      rd.check(9 + k, static_cast<std::size_t>(p), items::par_cells, counts[k][p], "of phase " + std::to_string(p + 1));
  }
}

std::string par_line(int line) { return "line " + std::to_string(line) + " of rmc.par"; }

void read_data_files(RunIO& io, int mdiff, std::span<Spectrum> spectra, DataFile* sets) {
  const int mspec = static_cast<int>(spectra.size());
  ParReader rd("inidat");
  for (int l = 1; l <= 23; ++l) l == 1 || l == 5 ? rd.skip_text(l) : rd.skip(l);
  int line = 24;
  std::string name;
  auto file_line = [&](DataFile& f) {
    name.clear();
    rd.items(line, f.nh, f.nx, f.ny, f.ne, name);
    check_data_columns(rd, line, f.nh, f.nx, f.ny, f.ne, kDataLine);
    // The first reader of the names: it tells of a name it cuts.
    f.name = file_name_item(rd, line, name, &io);
    f.named_in = par_line(line);
  };
  if (mspec > 0) {
    for (; line <= 28; ++line) rd.skip(line);
    for (int s = 0; s < mspec; ++s, ++line) file_line(spectra[s].file);
  }
  if (mdiff > 0) {
    rd.skip(line++);
    rd.skip(line++);
    for (int d = 0; d < mdiff; ++d, ++line) file_line(sets[d]);
  }
}

namespace {
std::size_t extent(int v) { return static_cast<std::size_t>(std::max(v, 0)); }
}  // namespace

void RunParameters::allocate_file_lists(int mdiff) {
  set_files.resize(extent(mdiff));
  set_named_in.resize(extent(mdiff));
  NSH.resize(extent(mdiff));
}

DataFile RunParameters::set_file(int d) const {
  return {set_files(d), NSH(d), NSX(d), NSY(d), NSE(d), set_named_in(d)};
}

void RunParameters::take_set_file(int d, const DataFile& f) {
  set_files(d) = f.name;
  NSH(d) = f.nh;
  set_named_in(d) = f.named_in;
}

void RunParameters::allocate(const Capacities& c) {
  auto n = extent;
  for (auto* a : {&NSCAT, &NABS}) a->resize(n(c.mphas));
  for (auto* a : {&cells.ALATT, &cells.BLATT, &cells.CLATT, &cells.ALPHAD, &cells.BETAD, &cells.GAMMAD,
                  &molar_fractions, &max_moves})
    a->resize(n(c.mphas));
  for (auto* a : {&cells.HN, &cells.KN, &cells.LN}) a->resize(n(c.mphas));
  LSPEC.resize(n(c.mtyp));
  CLOSE.resize(n(c.mpair));
  probes.resize(n(c.mdiff));
  for (auto* a : {&wavelengths, &error_modes}) a->resize(n(c.mdiff));
  for (auto* a : {&NSX, &NSY, &NSE}) a->resize(n(c.mdiff));
  error_tokens.resize(n(c.mdiff));
}

float electron_wavelength(float volts) {
  const double h = 6.62607e-34f, m = 9.109383e-31f, e = 1.6021766e-19f, c = 299792448.0f;
  double v = volts;
  double lambda = 1.0e10 * h / (std::sqrt(2.0 * m * e * v) * std::sqrt(1.0 + e * v / (2.0 * m * c * c)));
  return static_cast<float>(lambda);
}

void read_parameters(RunIO& io, const Capacities& cap, RunParameters& rp, std::span<Spectrum> spectra) {
  std::ostream& log = io.log;
  put(log, FreeLine());
  rp.use_constraints = false;
  std::string mode_word;  // line 4's mode letter as written
  ParReader rd("inpar", &io);

  // First pass: the two counts that decide which lines exist.
  rd.skip_text(1);
  rd.skip(2);
  int nspec = rd.peek_int(3);
  if (nspec < 0) rd.check(3, 0, items::par_spectra, nspec);
  rd.skip(3);
  int ndiff = rd.peek_int(4);
  if (ndiff < 0) rd.check(4, 0, items::par_sets, ndiff);
  rd.rewind();

  std::string l1 = rd.text(1);
  rp.title = pad(l1, 80);

  // Line 2: phases and their type counts.
  int nphas = rd.peek_int(2);
  if (nphas > kReadLimit) stop(FreeLine() << "WARNING # Phases " << nphas << " > " << cap.mphas);
  std::vector<int> nscat(static_cast<std::size_t>(std::max(nphas, 0))), nabs(nscat.size());
  std::string l2;
  std::vector<common::FreeItem> items2;
  {
    std::vector<common::FreeItem> items{&nphas};
    for (std::size_t p = 0; p < nscat.size(); ++p) items.insert(items.end(), {&nscat[p], &nabs[p]});
    l2 = rd.read(2, items);
    items2 = items;
  }
  if (nphas > cap.mphas) stop(FreeLine() << "WARNING # Phases " << nphas << " > " << cap.mphas);
  if (nphas < 1) rd.check(2, 0, items::par_phases, nphas);
  long long sum_nscat = 0;
  for (int p = 0; p < nphas; ++p) {
    // Types are numbered over the phases; a phase needs one, and its absorbers are among them.
    check_type_counts(rd, l2, items2, p, nscat[p], nabs[p], kTypeCounts);
    rp.NSCAT(p) = nscat[p];
    rp.NABS(p) = nabs[p];
    sum_nscat += nscat[p];
  }
  rp.nphas = nphas;

  // Line 3: spectra and the spectrum of every absorber type.
  if (nspec == 0) {
    // Without spectra the line holds the count, and may hold a 0 for each type (no type
    // has a spectrum); any other number after the count may be a value the run does not
    // read ("0  50 cycles").
    (void)rd.count_and_zeros(3, static_cast<std::size_t>(std::clamp<long long>(sum_nscat, 0, cap.mtyp)));
    rp.LSPEC.fill(0);
  } else {
    if (sum_nscat > kReadLimit) stop(FreeLine() << "inpar: # atom type " << sum_nscat << " > " << cap.mtyp);
    std::vector<int> lspec(static_cast<std::size_t>(sum_nscat));
    std::vector<common::FreeItem> items{&nspec};
    for (auto& v : lspec) items.push_back(&v);
    rd.read(3, items);
    if (nspec > cap.mspec) stop(FreeLine() << "WARNING # Spectra " << nspec << " > " << cap.mspec);
    rd.check(3, 0, items::par_spectra, nspec);
    // Each absorber's spectrum exists, and the absorbers of a phase are its first types.
    int t = 0;
    std::vector<bool> named(static_cast<std::size_t>(nspec) + 1, false);
    for (int p = 0; p < nphas && sum_nscat <= cap.mtyp; ++p)
      for (int k = 0; k < nscat[p]; ++k, ++t) {
        const int v = lspec[static_cast<std::size_t>(t)];
        check_type_spectrum(rd, t, p, k, nabs[p], v, nspec, items::par_spectrum);
        named[static_cast<std::size_t>(v)] = true;
      }
    // A spectrum no absorber feeds has no model.
    for (int sp = 1; sp <= nspec && sum_nscat <= cap.mtyp; ++sp)
      if (!named[static_cast<std::size_t>(sp)])
        rd.fail(3, "no absorber type feeds spectrum " + std::to_string(sp) + " of the " + rd.token(0) + " spectra");
    for (std::size_t i = 0; i < lspec.size() && i < static_cast<std::size_t>(std::max(cap.mtyp, 0)); ++i)
      rp.LSPEC(i) = lspec[i];
  }
  rp.nspec = std::max(nspec, 0);

  // Line 4: scattering sets, their probes, the mode and the coupling.
  if (ndiff <= 0) {
    // The count and the mode letter alone: a coupling level or a number after them is not
    // read without sets ("0 d 7 cycles").
    int zero = 0;
    std::string mode;
    rd.read(4, {&zero, &mode}, 2);
    rp.ndiff = 0;
  } else {
    if (ndiff > kReadLimit) stop(FreeLine() << "WARNING # scattering data sets " << ndiff << " > " << cap.mdiff);
    std::vector<std::string> words(static_cast<std::size_t>(ndiff) + 1);
    std::vector<common::FreeItem> items{&ndiff};
    for (auto& w : words) items.push_back(&w);
    items.push_back(&rp.coupling);
    rd.read(4, items);
    if (ndiff > cap.mdiff) stop(FreeLine() << "WARNING # scattering data sets " << ndiff << " > " << cap.mdiff);
    rd.check(4, 0, items::par_sets, ndiff);
    for (int i = 0; i < ndiff; ++i) {
      const std::string& w = words[static_cast<std::size_t>(i)];
      if (const common::TokenFault f =
              common::check_letter(items::par_probe, letter(w), w, "of set " + std::to_string(i + 1)))
        rd.fail(4, f.text());
      rp.probes(i) = probe(letter(w));
    }
    static_assert(kMaxCoupling == 3);
    rd.check(4, static_cast<std::size_t>(ndiff) + 2, items::par_coupling, rp.coupling);
    rp.scmode = scattering_mode(letter(words.back()));
    mode_word = words.back();
    rp.ndiff = ndiff;
  }

  {
    // The mode is the line's first column; a number after it may be a value not read.
    const std::string l5 = rd.text(5);
    if (l5.size() > 1 && common::read_row(std::string_view(l5).substr(1), {}, 0, 0).more_numbers) rd.warn_more_items(5);
    rp.inmode = input_mode(letter(l5));
  }

  // Per-phase values, each checked against its item, naming the phase (and what of it).
  auto per_phase = [&](int line, auto& a, const common::InputItem& item, const char* what = "") {
    std::vector<common::FreeItem> items;
    for (int p = 0; p < nphas; ++p) items.push_back(&a(p));
    const std::string text = rd.read(line, items);
    for (int p = 0; p < nphas; ++p)
      rd.check(line, static_cast<std::size_t>(p), item, a(p), what + std::string("of phase ") + std::to_string(p + 1));
    return text;
  };
  // A cell edge of 0 or below spans no box (two negative edges would even give a volume);
  // an angle of 0 or 180 degrees or beyond closes the cell.
  CellRows& cells = rp.cells;
  std::string edge_lines[3];
  for (auto [k, a] : {std::pair{0, &cells.ALATT}, std::pair{1, &cells.BLATT}, std::pair{2, &cells.CLATT}})
    edge_lines[k] = per_phase(6 + k, *a, items::par_edge);
  std::string count_lines[3];
  count_lines[0] = per_phase(9, cells.HN, items::par_cells);
  count_lines[1] = per_phase(10, cells.KN, items::par_cells);
  count_lines[2] = per_phase(11, cells.LN, items::par_cells);
  // Each box edge and the volume they span, 4-byte reals (the volume is made in 8 bytes):
  // an edge refused by its line, the volume by line 8, quoting the numbers as written.
  for (int p = 0; p < nphas; ++p) {
    const common::Array<float>* edges[3] = {&cells.ALATT, &cells.BLATT, &cells.CLATT};
    const common::Array<int>* counts[3] = {&cells.HN, &cells.KN, &cells.LN};
    const auto at = static_cast<std::size_t>(p);
    std::vector<float> edge_row(static_cast<std::size_t>(nphas));
    std::vector<int> count_row(static_cast<std::size_t>(nphas));
    std::vector<common::FreeItem> edge_items, count_items;
    for (float& v : edge_row) edge_items.push_back(&v);
    for (int& v : count_row) count_items.push_back(&v);
    std::string written[3];
    for (int k = 0; k < 3; ++k)
      written[k] = common::row_token(edge_lines[k], edge_items, at) + " times " +
                   common::row_token(count_lines[k], count_items, at) + " cells";
    const std::string of = "of phase " + std::to_string(p + 1);
    double volume = 1.0;
    for (int k = 0; k < 3; ++k) {
      const double edge = static_cast<double>((*edges[k])(p)) * (*counts[k])(p);
      volume *= edge;
      if (const common::TokenFault f = common::check_item(items::par_box_edge, edge, written[k], of))
        rd.fail(6 + k, f.text() + " (lines " + std::to_string(6 + k) + " and " + std::to_string(9 + k) + ")");
    }
    if (const common::TokenFault f = common::check_item(items::par_box_volume, volume,
                                                        written[0] + ", " + written[1] + " and " + written[2], of))
      rd.fail(8, f.text() + " (lines 6 to 11)");
  }
  per_phase(12, cells.ALPHAD, items::par_angle, "alpha ");
  per_phase(13, cells.BETAD, items::par_angle, "beta ");
  per_phase(14, cells.GAMMAD, items::par_angle, "gamma ");
  per_phase(15, rp.molar_fractions, items::par_fraction);
  // The fractions are normalised by their sum; in mode r rie.par's rows replace them.
  if (rp.scmode != ScatteringMode::rietveld)
    check_fraction_sum(rd, 15, items::par_fraction_sum, rp.molar_fractions.data(), nphas);

  rd.items(16, rp.ntyp);
  check_type_sum(rd, 16, rp.ntyp, sum_nscat);
  if (rp.ntyp > cap.mtyp) stop(FreeLine() << "inpar: # atom type " << rp.ntyp << " > " << cap.mtyp);

  const std::string line18 = read_bins(rd, rp.scmode, rp.deltar, rp.rmax, rp.rmaxd);
  if (rp.ndiff > 0) warn_second_radius(io, rp.scmode, line18, rp.rmax);
  // The storage was sized from the larger radius of line 18.
  if (bin_count(std::max(rp.rmax, rp.rmaxd), rp.deltar) > cap.mr) rd.fail(18);

  int npdf = 0;
  for (int p = 0; p < nphas; ++p) npdf += nscat[p] * (nscat[p] + 1) / 2;
  {
    std::vector<common::FreeItem> items;
    for (int k = 0; k < npdf; ++k) items.push_back(&rp.CLOSE(k));
    rd.read(19, items);
    // The histograms start at the smallest closest approach and end at the radii.
    float r0 = 1e35f;
    std::size_t lowest = 0;
    for (int k = 0; k < npdf; ++k) {
      rd.check(19, static_cast<std::size_t>(k), items::par_closest, rp.CLOSE(k), "of pPDF " + std::to_string(k + 1));
      if (rp.CLOSE(k) < r0) lowest = static_cast<std::size_t>(k);
      r0 = std::min(r0, rp.CLOSE(k));
    }
    if (npdf > 0) rd.check(19, lowest, items::par_closest_least, r0, {}, {NAN, std::min(rp.rmax, rp.rmaxd)});
  }
  per_phase(20, rp.max_moves, items::par_move);
  rd.items(21, rp.use_constraints);
  rd.items(22, rp.ncyc);
  rd.check(22, 0, items::par_ncyc, rp.ncyc);
  rd.items(23, rp.nout);
  // 0 writes no periodic output.
  rd.check(23, 0, items::par_nout, rp.nout);

  int line = 24;
  rp.kpow = 0.0f;
  if (rp.nspec > 0) {
    rd.items(line++, rp.kpow);
    for (float Spectrum::*field : {&Spectrum::E0SHFT, &Spectrum::S02, &Spectrum::SIG2, &Spectrum::ERRMOD}) {
      std::vector<common::FreeItem> items;
      for (int s = 0; s < rp.nspec; ++s) items.push_back(&(spectra[s].*field));
      rd.read(line++, items);
    }
    // Line 28, read last: the error modes as written.
    for (int s = 0; s < rp.nspec; ++s) {
      spectra[s].ERRMOD_token = rd.token(static_cast<std::size_t>(s));
      spectra[s].ERRMOD_line = par_line(28);
    }
    for (int s = 0; s < rp.nspec; ++s, ++line) {
      DataFile& f = spectra[s].file;
      std::string name;
      rd.items(line, f.nh, f.nx, f.ny, f.ne, name);
      check_data_columns(rd, line, f.nh, f.nx, f.ny, f.ne, kDataLine);
      f.name = file_name_item(rd, line, name, nullptr);
      f.named_in = par_line(line);
    }
  }
  if (rp.ndiff > 0) {
    std::vector<common::FreeItem> items;
    for (int i = 0; i < rp.ndiff; ++i) items.push_back(&rp.wavelengths(i));
    rd.read(line, items);
    for (int i = 0; i < rp.ndiff; ++i)
      if (rp.probes(i) == Probe::electron)
        rd.check(line, static_cast<std::size_t>(i), items::par_voltage, rp.wavelengths(i),
                 "of electron set " + std::to_string(i + 1));
    ++line;
    items.clear();
    for (int i = 0; i < rp.ndiff; ++i) items.push_back(&rp.error_modes(i));
    rd.read(line, items);
    rp.error_line = line++;
    for (int i = 0; i < rp.ndiff; ++i) rp.error_tokens(i) = rd.token(static_cast<std::size_t>(i));
    for (int i = 0; i < rp.ndiff; ++i, ++line) {
      std::string name;
      rd.items(line, rp.NSH(i), rp.NSX(i), rp.NSY(i), rp.NSE(i), name);
      check_data_columns(rd, line, rp.NSH(i), rp.NSX(i), rp.NSY(i), rp.NSE(i), kDataLine);
      rp.set_files(i) = file_name_item(rd, line, name, nullptr);
      rp.set_named_in(i) = par_line(line);
    }
  }

  // Electron sets: the acceleration voltage becomes the wavelength.
  for (int i = 0; i < rp.ndiff; ++i) {
    if (rp.probes(i) != Probe::electron) continue;
    float w = electron_wavelength(rp.wavelengths(i));
    put(log, labelled("scattering probe:", 25) << letter_text(rp.probes(i)));
    put(log, labelled("electron wavelength (A):", 25) << w);
    rp.wavelengths(i) = w;
  }

  // The echo.
  put(log, FreeLine() << rp.title);
  put(log, labelled(" ", 1));
  put(log, labelled("STRUCTURAL MODEL", 17));
  put(log, labelled("number of phases:", 31) << nphas);
  put(log, labelled("input mode:", 33) << letter_text(rp.inmode));
  put_list(log, "lattice constant in h:", 31, cells.ALATT, nphas);
  put_list(log, "lattice constant in k:", 31, cells.BLATT, nphas);
  put_list(log, "lattice constant in l:", 31, cells.CLATT, nphas);
  put_list(log, "number of unit cells in x:", 31, cells.HN, nphas);
  put_list(log, "number of unit cells in y:", 31, cells.KN, nphas);
  put_list(log, "number of unit cells in z:", 31, cells.LN, nphas);
  put_list(log, "alpha:", 31, cells.ALPHAD, nphas);
  put_list(log, "beta:", 31, cells.BETAD, nphas);
  put_list(log, "gamma:", 31, cells.GAMMAD, nphas);
  put_list(log, "molar fractions of phases:", 30, rp.molar_fractions, nphas);
  put(log, labelled("number of atoms types:", 31) << rp.ntyp);
  put(log, labelled(" ", 1));
  put(log, labelled("MONTE CARLO PARAMETERS", 23));
  put(log, labelled("bin width of pdf:", 31) << rp.deltar);
  put(log, labelled("max. pdf radius (EXAFS, diff.)", 31) << rp.rmax << rp.rmaxd);
  put_list(log, "closest approach:", 31, rp.CLOSE, npdf);
  put_list(log, "maximum movement:", 31, rp.max_moves, nphas);
  put(log, labelled("number of rmc cycles (#oc):", 31) << rp.ncyc);
  put(log, labelled("#oc after which  output:", 31) << rp.nout);
  put(log, labelled(" ", 1));
  put(log, labelled("EXAFS", 5));
  put(log, labelled("number of spectra:", 31) << rp.nspec);
  {
    FreeLine l = labelled("# scatt. & # abs. / phase:", 31);
    for (int p = 0; p < nphas; ++p) l << rp.NSCAT(p) << rp.NABS(p);
    put(log, l);
  }
  put_list(log, "correl. absorber to spectrum:", 31, rp.LSPEC, rp.ntyp);
  put(log, labelled("power of k-vector used:", 31) << rp.kpow);
  for (int s = 0; s < rp.nspec; ++s) {
    put(log, labelled(" ", 1));
    put(log, labelled("parameters for spectrum:", 31) << s + 1);
    const Spectrum& sp = spectra[s];
    put(log, labelled("e0 shift / eV :", 31) << sp.E0SHFT);
    put(log, labelled("amplitude reduction factor s02:", 31) << sp.S02);
    put(log, labelled("DW-factor (-#:pdf,+#feff):", 31) << sp.SIG2);
    put(log, labelled("error mode used:", 31) << sp.ERRMOD);
    put(log, labelled("experimental file(s) exafs:", 31) << pad(sp.file.name, 31));
  }
  put(log, labelled(" ", 1));
  put(log, labelled("SCATTERING / DIFFRACTION", 25));
  put(log, labelled("number of scattering data sets", 31) << rp.ndiff);
  for (int i = 0; i < rp.ndiff; ++i) {
    put(log, labelled(" ", 1));
    put(log, labelled("scattering probe:", 31) << letter_text(rp.probes(i)));
    put(log, labelled("scattering mode:", 31) << letter_text(rp.scmode));
    put(log, labelled(" coupling level (XRD & EXAFS):", 32) << rp.coupling);
    const char* mode = nullptr;
    switch (rp.scmode) {
      case ScatteringMode::debye:
        mode = " Debye scattering eq.: cluster models";
        break;
      case ScatteringMode::structure_factor:
        mode = " Tot. structure factor: periodic models";
        break;
      case ScatteringMode::intensity:
        mode = " Scattering intensity: periodic models";
        break;
      case ScatteringMode::rietveld:
        mode = " P1 Rietveld: periodic models";
        break;
      default:
        break;
    }
    if (!mode) {
      log.flush();
      stop("No such scattering / diffraction mode: " + mode_word + " (line 4 of rmc.par)");
    }
    put(log, FreeLine() << mode);
    put(log, labelled("wavlgth. (A) / acc. volt. (V):", 31) << rp.wavelengths(i));
    put(log, labelled("error mode used:", 31) << rp.error_modes(i));
    put(log, labelled("experimental file(s) scatt.:", 31) << pad(rp.set_files(i), 31));
  }
  if (!log) stop("inpar: output error");
}

}  // namespace rmc

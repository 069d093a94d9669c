/*
 * Turns the input files of a Rietveld refinement into a least-squares problem and evaluates its
 * model. One half reads and checks the inputs: counts first, then the arrays sized from them, then
 * the measured sets and the Rietveld rows. The other half joins the sets end to end into one list
 * of points, picks the free rows and hands the pass a callback. Each callback turns trial values
 * into a full 4-byte vector, lets the correlated rows follow and runs the model set by set in the
 * same joined order.
 */
#include "rmc/calc/rietveld_errors.h"

#include <algorithm>
#include <ostream>
#include <streambuf>

#include "common/array.h"
#include "common/freefmt.h"
#include "rmc/calc/mc_fit.h"
#include "rmc/calc/rietveld_layout.h"
#include "rmc/input/expdata.h"

namespace rmc {

using common::FreeLine;

namespace {

// The model's echo goes nowhere: it is asked for none (first is 0), and a stop carries
// its own message.
class NullBuffer : public std::streambuf {
 protected:
  // Returning the character reports success, so the stream stays good while the text is dropped.
  int overflow(int c) override { return c; }
};

// The buffer is built before the stream that points to it, and so is destroyed after it.
std::ostream& nowhere() {
  static NullBuffer buffer;
  static std::ostream out(&buffer);
  return out;
}

// Rounds a value to what a 4-byte row can store: 1.00000001 comes back as 1, so a move that small
// is no move at all.
double as_held(double v) { return static_cast<double>(static_cast<float>(v)); }

}  // namespace

// The order of the calls matters: each reader fills arrays whose sizes come from the counts
// gathered before it.
void read_rietveld_refinement(RunIO& io, RietveldRefinement& in) {
  const PreScan ps = prescan_parameters(io);
  if (ps.scmode != ScatteringMode::rietveld || ps.mdiff < 1)
    stop(std::string("ERROR: rmc.par asks for scattering mode ") + letter(ps.scmode) +
         ": the errors are those of a Rietveld refinement, mode r with a diffraction set");
  Capacities c;
  c.mphas = ps.mphas, c.mtyp = ps.mtyp, c.mspec = ps.mspec, c.mdiff = ps.mdiff, c.mr = ps.mr;
  RunParameters& rp = in.par;
  rp.nphas = c.mphas, rp.ntyp = c.mtyp, rp.nspec = c.mspec, rp.ndiff = c.mdiff;
  rp.inmode = InputMode::generate, rp.scmode = ps.scmode;
  common::Array<int> nu(static_cast<std::size_t>(std::max(c.mphas, 0)));
  // The site counts are needed ahead of the full read, because they size both the Rietveld vector
  // and the site arrays below.
  c.mucell = std::max(rietveld_site_counts(io, c.mdiff, c.mphas, nu), 0);
  in.spectra.resize(static_cast<std::size_t>(std::max(c.mspec, 0)));
  rp.allocate_file_lists(c.mdiff);
  std::vector<DataFile> files(static_cast<std::size_t>(c.mdiff));
  read_data_files(io, c.mdiff, in.spectra, files.data());
  for (int d = 0; d < c.mdiff; ++d) rp.take_set_file(d, files[static_cast<std::size_t>(d)]);
  const long long mt = std::max(c.mtyp, 0);
  // Pairs of types without regard to order, like pairs included: 3 types give (9 + 3) / 2 = 6.
  c.mpair = static_cast<int>((mt * mt + mt) / 2);
  c.mpar = 10;
  c.mrie = static_cast<int>(RietveldLayout::capacity(c.mdiff, std::max(c.mphas, 0), c.mucell));
  // With 2 sets and 3 types this is 3 + 6 + 54 = 63.
  c.mspar = static_cast<int>(3 + 3 * c.mdiff + 9 * mt * c.mdiff);
  rp.allocate(c);
  read_parameters(io, c, rp, in.spectra);

  for (int d = 0; d < rp.ndiff; ++d) {
    const DataFile file = rp.set_file(d);
    const int lines = data_lines(io, file);
    MeasuredSet set;
    set.q.resize(static_cast<std::size_t>(lines));
    set.data.resize(set.q.size());
    set.err.resize(set.q.size());
    const int n = read_data_set(io, file, lines, set.q.data(), set.data.data(), set.err.data());
    // Cut to the n points actually read, since RietveldCurvature takes q.size() as the number of
    // points.
    set.q.resize(static_cast<std::size_t>(n));
    set.data.resize(set.q.size());
    set.err.resize(set.q.size());
    scattering_errors(io, n, rp.error_modes(d), set.q.data(), set.data.data(), set.err.data());
    // As PLOVEN takes the sets of its Rietveld mode.
    if (n > kRietveldPoints)
      stop(FreeLine() << "ERROR: diffraction data set" << (d + 1) << " holds" << n
                      << " points: the Rietveld model takes at most" << kRietveldPoints
                      << ": bin it with rebin (see docs/ploven-powder.md)");
    if (const std::string fault = wavelength_fault(rp.wavelengths(d)); !fault.empty())
      stop(FreeLine() << "ERROR: wavelength" << rp.wavelengths(d) << " of diffraction data set" << (d + 1) << " "
                      << fault);
    in.sets.push_back(std::move(set));
  }

  in.rie.allocate(c.mrie);
  const auto np = static_cast<std::size_t>(std::max(c.mphas, 0)), ns = static_cast<std::size_t>(c.mucell);
  // The cell, fraction and site arrays last only for this call; of them only the types are looked
  // at again, in the check below.
  common::Array<float> a(np), b(np), cc(np), alpha(np), beta(np), gamma(np), fractions(np);
  common::Array<int> types(ns, np);
  common::Array<float> occ(ns, np), x(ns, np), y(ns, np), z(ns, np);
  read_rietveld_parameters(io, in.rie, rp.ndiff, c.mtyp, rp.ntyp, rp.probes, rp.wavelengths, rp.nphas,
                           {a, b, cc, alpha, beta, gamma}, fractions, {c.mucell, nu, types, occ, x, y, z});
  // A phase's sites hold its own types, as PLOVEN refuses them otherwise.
  int tmin = 1;
  // Types are numbered through the phases: with 2 types in the first and 3 in the second, the
  // first may use 1 to 2 and the second 3 to 5.
  for (int p = 0; p < rp.nphas; ++p) {
    const int tmax = tmin + rp.NSCAT(p) - 1;
    for (int k = 0; k < nu(p); ++k)
      if (types(k, p) < tmin || types(k, p) > tmax)
        stop(FreeLine() << "INRIET: input error, atom type" << types(k, p) << " of site" << (k + 1) << " of phase"
                        << (p + 1));
    tmin = tmax + 1;
  }
}

// The set-up and the table are kept by reference and must outlive this object; the measured sets
// are taken over.
RietveldCurvature::RietveldCurvature(const ScatteringSetup& setup, const ParameterTable& table, int nrie,
                                     std::vector<MeasuredSet> sets)
    : setup_(setup), table_(table), nrie_(nrie), sets_(std::move(sets)) {
  std::size_t most = 0;
  for (const MeasuredSet& s : sets_) {
    most = std::max(most, s.q.size());
    for (std::size_t i = 0; i < s.q.size(); ++i) {
      data_.push_back(s.data[i]);
      // Squared as 8-byte reals, because the square of a very small error would underflow to 0 in
      // 4 bytes. An error of 0.02 weighs 2500.
      weight_.push_back(1.0 / (static_cast<double>(s.err[i]) * static_cast<double>(s.err[i])));
    }
  }
  // The longest set fixes the capacity, so one work area serves them all.
  work_.mpts = static_cast<int>(most);
  for (int j = 0; j < nrie_; ++j) {
    // Written as a negation so that a step that is NaN leaves the row fixed too.
    if (!(table_.PMOV(j) > 0.0f) || table_.ICRR(j) != 0) continue;
    free_.push_back(j);
    ls_.rows.push_back({table_.PARA(j), table_.PMIN(j), table_.PMAX(j), as_held(table_.PMOV(j)) / 10.0});
  }
  ls_.data = data_;
  ls_.weight = weight_;
  // The same rounding vector_at applies when it stores a value, so the pass can know the move
  // really made.
  ls_.hold = as_held;
  // The callback holds this object's address, which is why the class cannot be copied.
  ls_.model = [this](std::span<const double> values, std::span<double> y) { model(values, y, nullptr); };

  // The lines' profile at the rows as read: the model less its background; the model
  // there is the pass's first.
  std::vector<double> values(free_.size()), y(data_.size());
  for (std::size_t k = 0; k < free_.size(); ++k) values[k] = table_.PARA(free_[k]);
  std::vector<float> background;
  model(values, y, &background);
  std::vector<double> profile(y.size());
  for (std::size_t i = 0; i < y.size(); ++i) profile[i] = y[i] - background[i];
  std::vector<int> ends;
  int end = 0;
  // Running totals in the joined list: sets of 100 and 250 points end at 100 and 350.
  for (const MeasuredSet& s : sets_) ends.push_back(end += static_cast<int>(s.q.size()));
  ls_.block_ends = line_blocks(profile, ends, block_length_, line_width_);
  // Moved only here, after the profile has been taken from it.
  ls_.y0 = std::move(y);
}

// Starts from the table at each call, so the result depends on the given values alone and not on
// earlier trials. The values are in the order of free_rows().
std::vector<float> RietveldCurvature::vector_at(std::span<const double> values, std::vector<bool>* changed) const {
  std::vector<float> para(table_.PARA.data(), table_.PARA.data() + nrie_);
  for (std::size_t k = 0; k < free_.size(); ++k)
    para[static_cast<std::size_t>(free_[k])] = static_cast<float>(values[k]);
  // The rows that follow, as the fitter sets them; the others as read, where they were
  // set so already.
  correlate({nrie_, para.data(), nullptr, nullptr, nullptr, nullptr, table_.ICRR.data(), table_.ACRR.data(),
             table_.BCRR.data()});
  // The comparison is exact: a free row whose value rounds to the one read counts as unchanged.
  if (changed) {
    changed->assign(para.size(), false);
    for (int j = 0; j < nrie_; ++j)
      (*changed)[static_cast<std::size_t>(j)] = para[static_cast<std::size_t>(j)] != table_.PARA(j);
  }
  return para;
}

// Fills y with the sets in the order the constructor joined the data; y must hold the points of
// all of them.
void RietveldCurvature::model(std::span<const double> values, std::span<double> y, std::vector<float>* background) {
  const std::vector<float> para = vector_at(values);
  std::vector<float> aux(static_cast<std::size_t>(work_.mpts)), yf(aux.size());
  std::size_t at = 0;
  if (background) background->clear();
  for (std::size_t s = 0; s < sets_.size(); ++s) {
    const MeasuredSet& set = sets_[s];
    const int n = static_cast<int>(set.q.size());
    int first = 0;
    rietveld_model(work_, setup_, static_cast<int>(s) + 1, para, {n, set.q.data(), aux.data(), yf.data()}, first,
                   nowhere());
    for (int i = 0; i < n; ++i) y[at + static_cast<std::size_t>(i)] = yf[static_cast<std::size_t>(i)];
    // Only the first n entries belong to this set; the buffer is as long as the longest one, and a
    // longer insert would shift the sets after it.
    if (background) background->insert(background->end(), aux.begin(), aux.begin() + n);
    at += static_cast<std::size_t>(n);
  }
  // Counts passes over all sets, the constructor's own included.
  ++evaluations_;
}

}  // namespace rmc

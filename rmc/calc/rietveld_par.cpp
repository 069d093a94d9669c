#include "rmc/calc/rietveld_par.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <vector>

#include "common/errno_words.h"
#include "common/format.h"
#include "common/input_items.h"
#include "common/text.h"
#include "common/textfile.h"
#include "rmc/calc/formfactors.h"
#include "rmc/calc/mc_fit.h"
#include "rmc/calc/reflections.h"
#include "rmc/calc/rietveld_layout.h"

namespace rmc {

using common::FreeLine;
using common::FreeStatus;
namespace items = common::items;

namespace {

// The whole of a file that must exist; errno of the failure in status (0 when read).
bool read_existing(const std::string& name, std::string& content, int& status) {
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) {
    status = ENOENT;
    return false;
  }
  if (!read_input(name, content, status)) {
    if (status == 0) status = EIO;
    return false;
  }
  return true;
}

std::string digit(int n) { return std::string(1, static_cast<char>('0' + n)); }

// The open error of rie.par; a file not there yet gets the way to a first one.
std::string open_error(const char* lead, int status, const std::string& name) {
  std::string text = (FreeLine() << lead << status).str().substr(1) + " (" + common::errno_words(status) + ") " + name;
  if (status == ENOENT) text += ": HOLMIDRAN writes a starting rie.par as rie.par.0";
  return text;
}

}  // namespace

void RietveldParameters::allocate(int mrie) { table.resize(static_cast<std::size_t>(std::max(mrie, 0)), 1); }

int rietveld_site_counts(RunIO& io, int ndiff, int nphas, common::Array<int>& NU, const std::string& name) {
  std::string content;
  int status = 0;
  if (!read_existing(name, content, status)) stop(open_error("SIZERIE: open file error ", status, name));
  const std::vector<std::string_view> lines = common::text_lines(content);
  // A stop names the line of the file and what it should hold: six head lines, the
  // comment line, then the rows. Blank lines are passed over, as the full read passes them.
  long long line = 0, place = 0;
  auto bad = [&](const std::string& holds, const std::string& what) {
    const std::string where = place <= 6   ? "head line " + std::to_string(place)
                              : place == 7 ? std::string("the comment line")
                                           : "parameter row " + std::to_string(place - 7) + ", " + holds;
    stop("SIZERIE: input error in " + name + ", line " + std::to_string(line) + " (" + where + "): " + what);
  };
  auto next = [&](std::string_view& text, const std::string& holds) {
    do {
      if (static_cast<std::size_t>(line) == lines.size()) {
        ++line;
        ++place;
        bad(holds, "the file ends before this line");
      }
      text = lines[static_cast<std::size_t>(line++)];
    } while (common::blank_line(text));
    ++place;
    // A row begins with its index: a line that is none (a comment, a word) would shift
    // every row after it, so that a count is taken from another row.
    int index = 0;
    if (place > 7)
      if (const common::RowRead r = common::read_row(text, {&index}, 1, 1); r.fault.unreadable())
        bad(holds, r.fault.text());
  };
  std::string_view text;
  for (int i = 0; i < 7; ++i) next(text, "");
  for (int s = 0; s < ndiff; ++s)
    for (int r = 0; r < SetRows::count; ++r) next(text, "diffraction data set " + std::to_string(s + 1));
  int largest = -1;
  for (int p = 0; p < nphas; ++p) {
    const std::string phase = "phase " + std::to_string(p + 1);
    for (int r = 0; r < PhaseRows::sites; ++r) next(text, phase);
    const std::string count = "the site count nsit of " + phase;
    next(text, count);
    int index = 0;
    float value = 0.0f;
    // "1,5" read as 1 would lay out the rows after it wrongly before the full read sees it.
    if (const common::RowRead r = common::read_row(text, {&index, &value}); !r.ok()) bad(count, r.fault.text());
    // The model holds kMaxSites sites a phase; a phase of none has no box, and a count
    // that is no whole number would lay out the rows after it as some other count.
    static_assert(kMaxSites == 100);
    if (const common::TokenFault f = common::check_item(
            items::rie_sites, value, common::row_token(text, {&index, &value}, 1), "of phase " + std::to_string(p + 1)))
      bad(count, f.text());
    const int nsit = static_cast<int>(value);
    NU(p) = nsit;
    if (nsit > largest) largest = nsit;
    for (int k = 0; k < nsit; ++k)
      for (int r = 0; r < SiteRows::count; ++r) next(text, "site " + std::to_string(k + 1) + " of " + phase);
  }
  (void)io;
  return largest;
}

void read_rietveld_parameters(RunIO& io, RietveldParameters& rie, int ndiff, int mtyp, int ntyp,
                              const common::Array<Probe>& probes, const common::Array<float>& wavelengths, int nphas,
                              const PhaseCells& cells, common::Array<float>& molar_fractions,
                              const UnitCellTable& ucells, const std::string& name) {
  common::Array<float>&ALATT = cells.ALATT, &BLATT = cells.BLATT, &CLATT = cells.CLATT, &ALPHAD = cells.ALPHAD,
  &BETAD = cells.BETAD, &GAMMAD = cells.GAMMAD;
  const int mucell = ucells.mucell;
  common::Array<int>&NU = ucells.NU, &UTYPR = ucells.UTYPR;
  common::Array<float>&OCI = ucells.OCI, &XUI = ucells.XUI, &YUI = ucells.YUI, &ZUI = ucells.ZUI;
  io.log << " \n";
  put(io.term, FreeLine() << "INRIET");
  put(io.log, FreeLine() << "INRIET");
  std::string content;
  int status = 0;
  if (!read_existing(name, content, status)) stop(open_error("INRIET: open file error", status, name));
  if (common::ends_open(content)) stop(cut_parameter_file("INRIET", name));
  common::FreeReads in(content);
  // The number rule's refusal, and a short line's, names the line of the file and why.
  std::string fault;
  auto refuse_number = [&](const FreeLine& where) {
    if (fault.empty()) stop(FreeLine(where) << " of " + name + ": the file ends before it");
    stop(FreeLine(where) << " (line " + std::to_string(in.line()) + " of " + name + "): " + fault);
  };
  // A read that fails (a word for a number, a quote left open, the end of the file, a
  // line short of its numbers), or whose numbers break the number rule, stops the run
  // naming the line or the row. Each head line and each row is a line of its own.
  // A head line names the file and the line once.
  auto refuse_head = [&](int line) {
    FreeLine where;
    where << "INRIET: input error in line" << line << " of " + name;
    if (!fault.empty()) where << ": " + fault;
    stop(where);
  };
  McFitSettings& fit = rie.settings;
  auto head = [&](int line, auto&... items) {
    if (parameter_line(in, {&items...}, fault) != FreeStatus::ok) refuse_head(line);
    warn_more_items(io.log, io.term, in, name);
    if (const common::TokenFault f = head_range_fault(line, fit, in.line_text(), true)) {
      fault = f.text();
      refuse_head(line);
    }
  };
  head(1, fit.ngmcyc);
  head(2, fit.ncycs, fit.ncyce, fit.ncycex);
  head(3, fit.gnadjst);
  head(4, fit.gacrtio);
  head(5, fit.gadjst);
  head(6, fit.atmov);
  put(io.log, FreeLine() << "ncycr,ncycsr,ncycer,ncycex: " << fit.ngmcyc << fit.ncycs << fit.ncyce << fit.ncycex);
  put(io.log, FreeLine() << "nadjst,acrtio,adjst,atmov: " << fit.gnadjst << fit.gacrtio << fit.gadjst << fit.atmov);
  // An interval of 0 has no multiples to run at: every cycle of the window instead.
  if (fit.ncycex == 0) {
    fit.ncycex = 1;
    put(io.log, FreeLine() << "WARNING: ncycex 0 taken as 1");
  }

  ScatteringSetup& setup = rie.setup;
  setup.nphases = nphas;
  setup.sets.assign(static_cast<std::size_t>(std::max(ndiff, 0)), {});
  auto code_of = [](Probe p) {
    switch (p) {
      case Probe::xray:
        return 1;
      case Probe::neutron:
        return 2;
      case Probe::electron:
        return 3;
    }
    return 0;
  };
  const std::size_t nt = static_cast<std::size_t>(ntyp > 0 ? ntyp : 1);
  for (int s = 0; s < ndiff; ++s) {
    DiffractionSetup& set = setup.sets[static_cast<std::size_t>(s)];
    set.lambda = wavelengths(s);
    // A letter without form factors gets code 0, never the code of the set before.
    set.probe_code = code_of(probes(s));
    set.ntyp = ntyp;
  }
  for (int s = 0; s < ndiff; ++s) {
    io.log << " \n";
    put(io.log, FreeLine() << "parameters for diffractogram " << (s + 1));
    // Each set's own coefficients: a neutron set reads its scattering lengths alone.
    DiffractionSetup& set = setup.sets[static_cast<std::size_t>(s)];
    set.ff = FormFactorCoefficients(nt);
    read_form_factors(io, mtyp, ntyp, "rmc.aff." + digit(s + 1), probes(s), set.ff);
  }

  io.log << " \n";
  put(io.log, FreeLine() << "Rietveld type parameters");
  io.log << " \n";
  put(io.log, FreeLine() << "# para, pmin, pmax, pmov, icrr, acrr, bcrr, pnam");
  // The comment line is one item read over lines: a blank one takes the first row.
  std::string comment;
  if (in.read_items(comment) != FreeStatus::ok) {
    fault = in.fault();
    refuse_head(7);
  }

  ParameterTable& t = rie.table;
  const int mrie = t.rows();
  int &nrie = rie.nrie, &nrievar = rie.nrievar, &nriecor = rie.nriecor;
  nrie = nrievar = nriecor = 0;
  int k = 0;
  ParameterRow row;
  std::string row_text;
  std::vector<int> row_lines;
  // Each row's item, for the value a correlation gives it.
  struct RowItem {
    const common::InputItem* item = nullptr;
    std::string of;
    common::GivenBounds given;
  };
  std::vector<RowItem> row_items;
  // A row's value against its item: the row, its line and the value as written.
  auto check_value = [&](const common::InputItem& item, const std::string& of, common::GivenBounds given = {}) {
    row_items.back() = {&item, of, given};
    int index = 0;
    float value = 0.0f;
    if (const common::TokenFault f =
            common::check_item(item, row.value, common::row_token(row_text, {&index, &value}, 1), of, given))
      stop(FreeLine() << "INRIET: input error in parameter row" << k
                      << " (line " + std::to_string(in.line()) + " of " + name + "): " + f.text());
  };
  // Rows beyond the storage are read and counted only, so the stop can name the total.
  auto read_row = [&](bool counted) {
    ++k;
    if (rietveld_parameter_line(in, row, fault) != FreeStatus::ok)
      refuse_number(FreeLine() << "INRIET: input error in parameter row" << k);
    row_text = in.line_text();
    row_lines.push_back(in.line());
    row_items.emplace_back();
    warn_more_items(io.log, io.term, in, name);
    if (const common::TokenFault f = row_range_fault(row, in.line_text())) {
      fault = f.text();
      refuse_number(FreeLine() << "INRIET: input error in parameter row" << k);
    }
    if (k <= mrie) t.set_row(k - 1, 0, row);
    if (counted) {
      if (row.pmov != 0.0f) ++nrievar;
      if (row.icrr != 0) ++nriecor;
    }
    std::string echo = " " + common::fmt_i(row.index, 3) + " ";
    for (float v : {row.value, row.pmin, row.pmax, row.pmov}) echo += common::g13(v) + " ";
    echo += common::fmt_i(row.icrr, 3) + " " + common::g13(row.acrr) + " " + common::g13(row.bcrr) + " " +
            common::pad(row.name, 20);
    io.log << echo << '\n';
    if (counted && row.index != k) stop(index_inconsistent(row.index, k, k, in.line(), name));
  };

  for (int s = 0; s < ndiff; ++s)
    for (int r = 0; r < SetRows::count; ++r) {
      read_row(true);
      // The background's x divides by it; below 1 the model would take 1 in silence.
      if (r == SetRows::background + SetRows::background_count - 1)
        check_value(items::rie_backgrpos, "of set " + std::to_string(s + 1));
    }
  // The phases are weighed by their fractions, normalised by the sum: each fraction's
  // row, its token as written and its line.
  std::vector<int> fraction_rows;
  std::vector<std::string> fraction_tokens;
  std::string fraction_lines;
  for (int p = 0; p < nphas; ++p) {
    const std::string of_phase = "of phase " + std::to_string(p + 1);
    for (int r = 0; r < PhaseRows::sites; ++r) {
      read_row(true);
      if (r == PhaseRows::fraction) {
        check_value(items::rie_fraction, of_phase);
        int index = 0;
        float value = 0.0f;
        fraction_rows.push_back(k - 1);
        fraction_tokens.push_back(common::row_token(row_text, {&index, &value}, 1));
        fraction_lines += (p ? ", " : "") + std::to_string(in.line());
      }
      static const char* const names[] = {"a ", "b ", "c ", "alpha ", "beta ", "gamma "};
      if (r >= PhaseRows::a && r <= PhaseRows::c) check_value(items::rie_edge, names[r - PhaseRows::a] + of_phase);
      if (r >= PhaseRows::alpha && r <= PhaseRows::gamma)
        check_value(items::rie_angle, names[r - PhaseRows::a] + of_phase);
    }
    read_row(false);
    // The site count lays out the rows that follow: the fitter must never step it.
    if (k <= mrie) t.PMOV(k - 1) = 0.0f;
    // Nor may a correlation change it.
    check_value(items::rie_sites, of_phase);
    if (row.icrr != 0)
      stop(FreeLine() << "INRIET: input error, site count of phase" << (p + 1) << ":" << row.value
                      << " correlated with row" << row.icrr);
    NU(p) = static_cast<int>(row.value);
    if (mucell < NU(p)) {
      FreeLine msg;
      msg << "too many lattice points in unit cell: ";
      for (int q = 0; q < nphas; ++q) msg << NU(q);
      msg << " > " << mucell;
      stop(msg);
    }
    for (int site = 0; site < NU(p); ++site) {
      const std::string of = "of site " + std::to_string(site + 1) + " " + of_phase;
      for (int r = 0; r < SiteRows::count; ++r) {
        read_row(true);
        // The type indexes the form factors: one of the run's types, within their storage;
        // checked as read, before it is an integer.
        if (r == SiteRows::type)
          check_value(items::rie_type, of, {NAN, static_cast<double>(std::min(ntyp, kMaxTypes))});
        // An occupancy outside 0 to 1 empties the site in every cell or fills it past its share.
        if (r == SiteRows::occupancy) check_value(items::rie_occupancy, of);
      }
    }
  }
  // A row after the last block is a site (or a set, a phase) the counts leave out.
  for (std::string rest; !in.at_end() && in.text_line(rest);)
    if (!common::blank_line(rest)) {
      if (!common::begins_with_number(common::trim(rest))) break;
      std::string counts;
      for (int p = 0; p < nphas; ++p) counts += (p ? ", " : "") + std::to_string(NU(p));
      stop("INRIET: input error in line " + std::to_string(in.line()) + " of " + name +
           ": a parameter row after the last block, whose site counts nsit (" + counts + ") give " + std::to_string(k) +
           " rows: a block too many, or a site count too small");
    }
  io.log << " \n";
  nrie = k;
  if (mrie < nrie) stop(FreeLine() << "too many parameters: " << nrie << " > " << mrie);
  // A correlation must name another row of the table: the fitter indexes with it.
  for (int j = 0; j < nrie; ++j) {
    const int c = t.ICRR(j);
    if (c < 0 || c > nrie || c == j + 1)
      stop(FreeLine() << "INRIET: input error, parameter" << (j + 1) << " correlated with" << c);
  }
  // Rows that follow one another round a cycle have no value to take.
  if (const std::vector<int> cycle = correlation_order({t.ICRR.data(), static_cast<std::size_t>(nrie)}).cycle;
      !cycle.empty()) {
    std::string lines;
    for (int r : cycle)
      lines += (lines.empty() ? "" : ", ") + std::to_string(row_lines[static_cast<std::size_t>(r - 1)]);
    stop("INRIET: input error, parameter rows that follow one another in a cycle (" + cycle_text(cycle) + "; lines " +
         lines + " of " + name + "): none has a value to take; let one of them follow no row");
  }
  // Rows that follow another take its value before anything is computed from them, as
  // the fitter sets them at every trial: the first model, the box and rieerr see the cell
  // and sites a refinement would (b and c left at HOLMIDRAN's 5.0 while they follow a).
  correlate(t.fit(0, nrie));
  for (int j = 0; j < nrie; ++j)
    if (t.ICRR(j) != 0) {
      t.PMOV(j) = 0.0f;
      if (!std::isfinite(t.PARA(j)))
        stop(FreeLine() << "INRIET: input error, parameter" << (j + 1) << " correlated with" << t.ICRR(j) << ": factor"
                        << t.ACRR(j) << " and offset" << t.BCRR(j) << " give no 4-byte real");
      // The value it follows to is held to the row's item as a typed one is (a type 1.5, an
      // occupancy 5).
      const RowItem& ri = row_items[static_cast<std::size_t>(j)];
      if (ri.item)
        if (const common::TokenFault f =
                common::check_item(*ri.item, t.PARA(j), common::shortest(t.PARA(j)), ri.of, ri.given))
          stop(FreeLine() << "INRIET: input error, parameter" << (j + 1) << " correlated with" << t.ICRR(j) << " (line "
                          << std::to_string(row_lines[static_cast<std::size_t>(j)]) + " of " + name + "): " + f.text());
    }
  // The fractions as the correlations leave them: a row that follows one of 0 is 0.
  if (nphas > 0) {
    float sum = 0.0f;
    std::string tokens, followed;
    for (std::size_t p = 0; p < fraction_rows.size(); ++p) {
      const int j = fraction_rows[p], c = t.ICRR(j);
      sum += t.PARA(j);
      tokens += (p ? " " : "") + (c ? common::shortest(t.PARA(j)) : fraction_tokens[p]);
      if (c)
        followed += ", row " + std::to_string(j + 1) + " following row " + std::to_string(c) + " " +
                    common::trim(t.PNAM(c - 1)) + ": " + common::shortest(t.ACRR(j)) + " x " +
                    common::shortest(t.PARA(c - 1)) + " + " + common::shortest(t.BCRR(j));
    }
    if (const common::TokenFault f = common::check_item(items::rie_fraction_sum, sum, tokens))
      stop("INRIET: input error in " + name + ", phasefraction rows (line" + (nphas > 1 ? "s " : " ") + fraction_lines +
           followed + "): " + f.text());
  }
  std::vector<int> sites(static_cast<std::size_t>(std::max(nphas, 0)));
  for (int p = 0; p < nphas; ++p) sites[static_cast<std::size_t>(p)] = NU(p);
  const RietveldView<const float> rv(t.PARA.data(), RietveldLayout(ndiff, sites));
  for (int p = 0; p < nphas; ++p) {
    const float* ph = rv.phase(p);
    const auto [a, b, c, alpha, beta, gamma] = PhaseRows::cell(ph);
    // A cell of no size, or one whose volume is below 1e-4 of a b c (an angle near 0
    // or angles that close it), has no metric for the box or the reflections.
    if (!cell_is_sound(a, b, c, alpha, beta, gamma)) {
      bool followed = false;
      for (int r = PhaseRows::a; r <= PhaseRows::gamma; ++r) followed |= t.ICRR(rv.layout().phase(p) + r) != 0;
      stop(FreeLine() << "INRIET: input error, cell of phase" << (p + 1)
                      << (followed ? " with its correlated rows:" : ":") << a << b << c << alpha << beta << gamma);
    }
    molar_fractions(p) = ph[PhaseRows::fraction];
    ALATT(p) = a;
    BLATT(p) = b;
    CLATT(p) = c;
    ALPHAD(p) = alpha;
    BETAD(p) = beta;
    GAMMAD(p) = gamma;
    for (int i = 0; i < NU(p); ++i) {
      const float* site = rv.site(p, i);
      UTYPR(i, p) = static_cast<int>(site[SiteRows::type]);
      OCI(i, p) = site[SiteRows::occupancy];
      XUI(i, p) = site[SiteRows::x];
      YUI(i, p) = site[SiteRows::y];
      ZUI(i, p) = site[SiteRows::z];
    }
  }
  // The fitter evaluates a trial only strictly between a row's limits: a free row outside
  // them stays where it stands (a cell typed beyond them), and nothing else would say so.
  for (int j = 0; j < nrie; ++j) {
    const float v = t.PARA(j), lo = t.PMIN(j), hi = t.PMAX(j);
    if (!(t.PMOV(j) > 0.0f) || (lo < hi && v >= lo && v <= hi)) continue;
    const std::string where = "WARNING: parameter row " + std::to_string(j + 1) + " " + common::trim(t.PNAM(j)) +
                              " (line " + std::to_string(row_lines[static_cast<std::size_t>(j)]) + " of " + name +
                              "): ";
    const std::string limits = common::shortest(lo) + " to " + common::shortest(hi);
    const std::string text = lo < hi ? where + common::shortest(v) + " lies outside its limits " + limits +
                                           ": the fitter tries only values strictly between them"
                                     : where + "its limits " + limits + " leave no room: the fitter never moves it";
    put(io.term, FreeLine() << text);
    put(io.log, FreeLine() << text);
  }
  put(io.log, FreeLine() << "number of parameters:            " << nrie);
  put(io.log, FreeLine() << "number of variable parameters:   " << nrievar);
  put(io.log, FreeLine() << "number of correlated parameters: " << nriecor);
}

}  // namespace rmc

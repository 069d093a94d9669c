#include "rmc/run/rietveld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/outfile.h"
#include "common/text.h"
#include "rmc/calc/coupling.h"
#include "rmc/calc/exafs.h"
#include "rmc/calc/fit_params.h"
#include "rmc/calc/formfactors.h"
#include "rmc/calc/mc_fit.h"
#include "rmc/calc/pdf.h"
#include "rmc/calc/reflections.h"
#include "rmc/calc/rietveld.h"
#include "rmc/calc/rietveld_layout.h"
#include "rmc/calc/rietveld_par.h"
#include "rmc/input/outputs.h"
#include "rmc/input/periodic.h"
#include "rmc/run/pdfsetup.h"
#include "rmc/run/progress.h"

namespace rmc {

using common::FreeLine;

namespace {

// The parameter vector of the run, laid out by its sets and the site counts of its phases.
RietveldView<float> rietveld_vector(Rietveld& rv, const StructureModel& s, int ndiff) {
  std::vector<int> sites;
  for (const Phase& ph : s) sites.push_back(ph.nu);
  return {rv.table.PARA.data(), RietveldLayout(ndiff, sites)};
}

// The site counts of the phases, as the readers of rie.par take them, and back.
Arr<int> site_counts(const StructureModel& s) {
  Arr<int> nu(static_cast<std::size_t>(s.nphas()));
  for (int p = 0; p < s.nphas(); ++p) nu(p) = s.phase(p).nu;
  return nu;
}
void take_site_counts(StructureModel& s, const Arr<int>& nu) {
  for (int p = 0; p < s.nphas(); ++p) s.phase(p).nu = nu(p);
}

// A site's coordinate in its cell, [0, 1), whatever image the refinement left it at.
float in_cell(float v) { return CellPosition{v}.wrapped().v; }

// Every phase's cell edges and angles from its block of the vector.
std::vector<CellEdges> refined_edges(Rietveld& rv, const StructureModel& s, int ndiff) {
  const RietveldView<float> v = rietveld_vector(rv, s, ndiff);
  std::vector<CellEdges> edges;
  for (int p = 0; p < s.nphas(); ++p) edges.push_back(PhaseRows::cell(v.phase(p)));
  return edges;
}

// Phase p's box folded into one averaged cell, measured with the box's own cell. A site
// without atoms has no spread to give: it keeps the u of the vector v.
AveragedCell fold(const StructureModel& s, int p, const RietveldView<float>& v) {
  const Sites& st = s.sites;
  const Phase& ph = s.phase(p);
  const auto nu = static_cast<std::size_t>(ph.nu), natom = static_cast<std::size_t>(ph.natom());
  std::vector<float> kept(nu);
  for (std::size_t k = 0; k < nu; ++k) kept[k] = v.site(p, static_cast<int>(k))[SiteRows::umsq];
  return fold_box_into_cell(
      ph.cell(), {{ph.x().data(), natom}, {ph.y().data(), natom}, {ph.z().data(), natom}, {ph.lsite().data(), natom}},
      {{st.XUI.column(p), nu}, {st.YUI.column(p), nu}, {st.ZUI.column(p), nu}, kept});
}

// The settings as rie.fit records them: the step multiplier the refinement left.
McFitSettings fit_settings(const Rietveld& rv) {
  McFitSettings f = rv.settings;
  f.atmov = rv.step_multiplier;
  return f;
}

void write_rie_fit(const Rietveld& rv, RunIO& io) {
  write_fit_file(io.log, 1, rv.nrie, rv.table, fit_settings(rv), outputs::rie_fit);
}

// Rows of the three lists of the results: refined, correlated, fixed.
std::string refined_row(const ParameterTable& t, int j) {
  return (FreeLine() << (j + 1) << t.PARA(j) << " +/- " << t.PERR(j) << " " << t.PNAM(j)).str();
}
std::string correlated_row(const ParameterTable& t, int j) {
  // A value in exponent form fills its field: the blank keeps it from the name.
  return (FreeLine() << (j + 1) << t.PARA(j) << " " << t.PNAM(j) << " correlated to " << t.ICRR(j)).str();
}

}  // namespace

int size_rietveld_sites(const RunParameters& par, StructureModel& structure, RunIO& io) {
  Arr<int> nu = site_counts(structure);
  const int most = rietveld_site_counts(io, par.ndiff, par.nphas, nu);
  take_site_counts(structure, nu);
  return most;
}

void read_rietveld(Run& r, RunIO& io) {
  r.inmode = InputMode::generate;
  const Capacities& c = r.cap;
  Arr<int> nu = site_counts(r.structure);
  CellRows& cells = r.cells;
  Sites& st = r.structure.sites;
  read_rietveld_parameters(io, r.rietveld, r.ndiff, c.mtyp, r.ntyp, r.probes, r.wavelengths, r.nphas,
                           {cells.ALATT, cells.BLATT, cells.CLATT, cells.ALPHAD, cells.BETAD, cells.GAMMAD},
                           r.molar_fractions, {c.mucell, nu, st.UTYPR, st.OCI, st.XUI, st.YUI, st.ZUI});
  take_site_counts(r.structure, nu);
  put(io.term, FreeLine() << "INRIET replaces partially"
                          << " input from rmc.par and rmc.ucc");
  put(io.log, FreeLine() << "INRIET replaces partially "
                         << "input from rmc.par and rmc.ucc");
  put(io.log, FreeLine());
}

void check_rietveld_sets(const RunParameters& par, const ScatteringSets& sets) {
  for (int s = 0; s < par.ndiff; ++s) {
    if (sets.NDATD(s) > kRietveldPoints)
      stop(FreeLine() << "ERROR: diffraction data set" << (s + 1) << " holds" << sets.NDATD(s)
                      << " points: the Rietveld model takes at most" << kRietveldPoints
                      << ": bin it with rebin (see docs/ploven-powder.md)");
    if (const std::string fault = wavelength_fault(par.wavelengths(s)); !fault.empty())
      stop(FreeLine() << "ERROR: wavelength" << par.wavelengths(s) << " of diffraction data set" << (s + 1) << " "
                      << fault);
  }
}

void rietveld_sites(const StructureModel& s, int p, int tmin, int tmax) {
  const Sites& st = s.sites;
  for (int i = 0; i < s.phase(p).nu; ++i) {
    // The pair distributions of a phase hold its own types only.
    if (st.UTYPR(i, p) < tmin || st.UTYPR(i, p) > tmax)
      stop(FreeLine() << "INRIET: input error, atom type" << st.UTYPR(i, p) << " of site" << (i + 1) << " of phase"
                      << (p + 1));
  }
}

RietveldTerm::RietveldTerm(Run& r)
    : par_(r),
      cap_(r.cap),
      structure_(r.structure),
      pairs_(r.pairs),
      sets_(r.sets),
      rietveld_(r.rietveld),
      draws_{r.cyc.rs, r.cyc.seed} {}

// mc_fit_sets over every set with the model of the Rietveld mode.
void RietveldTerm::refine_model(RunIO& io, int ncyc) {
  Rietveld& rv = rietveld_;
  McModelFn model = [&rv](int set, std::span<const float> para, const ModelPoints& points, int& first,
                          std::ostream& log) { rietveld_model(rv.work, rv.setup, set, para, points, first, log); };
  UniformFn draw = draws_;
  std::vector<FitPoints> sets;
  for (int s = 0; s < ndiff(); ++s) sets.push_back(sets_.points(s));
  mc_fit_sets(draw, {model, static_cast<int>(rv.setup.sets.size()), first_}, sets, rv.table.fit(0, rv.nrie),
              rv.settings, ncyc, rv.step_multiplier, rv.memory, io.log);
}

// Set s's table under the name, its R value and chi-square.
float RietveldTerm::set_table(RunIO& io, int s, const std::string& stem) {
  ScatteringSets& d = sets_;
  const int n = d.NDATD(s);
  const float chi = weighted_chisq(n, d.DI.column(s), d.DT.column(s), d.DE.column(s));
  // A model far beyond the data (form factors out of scale) overflows the chi-square.
  if (!std::isfinite(chi)) {
    const int i = std::max(0, unfinite_point(n, d.DI.column(s), d.DT.column(s), d.DE.column(s)));
    const DiffractionSetup& set = rietveld_.setup.sets[static_cast<std::size_t>(s)];
    const int ntyp = set.ntyp;
    std::vector<float> amp(static_cast<std::size_t>(std::max(ntyp, 1)));
    form_factor_amplitudes(io, ntyp, ntyp, 1, 1, &d.QV(i, s), set.ff, amp.data(), probe_of_code(set.probe_code));
    unfinite_chisq("diffraction", s + 1, i, d.QV(i, s), d.DT(i, s), d.DI(i, s), amp.data(), ntyp);
  }
  write_rietveld_table(io, cap_.mpd, par_.wavelengths(s), d.points(s), d.RAGR(s), numbered_name(stem, s + 1));
  return chi;
}

// Before the refinement: the drift and the averaged sites of the boxes become the
// starting parameters. The phase fractions stay: the rows hold molar fractions
// throughout, as rie.par gives them and rie.fit and rie.res report them.
void RietveldTerm::fold_into_vector() {
  StructureModel& s = structure_;
  const RietveldView<float> v = rietveld_vector(rietveld_, s, ndiff());
  for (int p = 0; p < par_.nphas; ++p) {
    const AveragedCell cell = fold(s, p, v);
    v.phase(p)[PhaseRows::strain] = cell.drift;
    for (int k = 0; k < s.phase(p).nu; ++k) {
      float* site = v.site(p, k);
      site[SiteRows::x] = cell.x[k];
      site[SiteRows::y] = cell.y[k];
      site[SiteRows::z] = cell.z[k];
      site[SiteRows::umsq] = cell.umsq[k];
    }
  }
}

// After the refinement: the refined cells, fractions and sites into the structure, and
// every box regenerated from its refined cell.
void RietveldTerm::carry_back(RunIO& io) {
  StructureModel& s = structure_;
  const std::vector<CellEdges> edges = refined_edges(rietveld_, s, ndiff());
  for (int p = 0; p < par_.nphas; ++p) {
    // A flat refined cell (it has no reflections, so the fit may take it) has no box.
    const CellEdges& e = edges[static_cast<std::size_t>(p)];
    if (!cell_is_sound(e.a, e.b, e.c, e.alpha, e.beta, e.gamma))
      stop(FreeLine() << "ERROR: refined cell of phase" << (p + 1) << " is flat:" << e.a << e.b << e.c << e.alpha
                      << e.beta << e.gamma);
  }
  float sv = 0.0f, sx = 0.0f;
  const RietveldView<float> v = rietveld_vector(rietveld_, s, ndiff());
  s.set_cells(edges, [&](int p, const Phase::Columns& col) {
    Phase& ph = s.phase(p);
    ph.xfrac = v.phase(p)[PhaseRows::fraction];
    sx += ph.xfrac;
    AveragedCell cell(ph.nu);
    for (int k = 0; k < ph.nu; ++k) {
      const float* site = v.site(p, k);
      cell.occ[k] = site[SiteRows::occupancy];
      cell.x[k] = in_cell(site[SiteRows::x]);
      cell.y[k] = in_cell(site[SiteRows::y]);
      cell.z[k] = in_cell(site[SiteRows::z]);
      cell.umsq[k] = site[SiteRows::umsq];
      s.sites.XUI(k, p) = cell.x[k];
      s.sites.YUI(k, p) = cell.y[k];
      s.sites.ZUI(k, p) = cell.z[k];
    }
    const int natom = box_from_cell(s.box_grid(p), s.sites.UTYPR, cell, col.typ, {col.x, col.y, col.z}, draws_.rs,
                                    draws_.seed, s.sites.lattice_partner, col.lsite, par_.coupling, ph.cell());
    // Occupancies refined to nothing leave no box to move, and 0/0 in every density.
    if (natom <= 0) stop("ERROR: no atoms found ");
    return natom;
  });
  for (Phase& ph : s) {
    ph.rho = static_cast<float>(ph.natom()) / static_cast<float>(ph.cell().volume());
    ph.vfrac = ph.xfrac / ph.rho;
    sv += ph.vfrac;
  }
  // Fractions refined to nothing have no total to normalise by.
  if (!(sv > 0.0f) || !(sx > 0.0f)) stop("ERROR: phase fractions of the refined cells sum to 0 or less");
  for (Phase& ph : s) {
    ph.xfrac = ph.xfrac / sx;
    ph.vfrac = ph.vfrac / sv;
  }
  write_rie_fit(rietveld_, io);
  ModeRanges ranges(cap_);  // as at set-up: the run's are kept
  const StructureModel::Tables tables = s.tables();
  pdf_bookkeeping(pdf_layout(par_, cap_, tables), pdf_book(s.types, pairs_.used, ranges), io.log, 0);
  first_ = 0;
}

// Where a phase's Gaussian width in a set is none at the rows as they stand: false
// minima, said.
void RietveldTerm::warn_widths(RunIO& io) {
  for (int s = 0; s < ndiff(); ++s)
    for (const WidthFault& fault :
         negative_widths(rietveld_.setup, rietveld_.table, s,
                         {sets_.QV.column(s), static_cast<std::size_t>(std::max(sets_.NDATD(s), 0))})) {
      put(io.term, FreeLine() << width_warning(fault.text));
      put(io.log, FreeLine() << width_warning(fault.text));
    }
}

float RietveldTerm::initial(RunIO& io) {
  if (ndiff() <= 0) return 0.0f;
  warn_widths(io);
  Rietveld& rv = rietveld_;
  rv.set_chisq = 0.0f;
  first_ = 1;
  rv.step_multiplier = rv.settings.atmov;
  refine_model(io, 0);
  for (int s = 0; s < ndiff(); ++s) {
    const float chi = set_table(io, s, outputs::rie_ini);
    put(io.log, FreeLine() << "initial chisq of diffr. data set " << (s + 1) << " : " << chi);
    put(io.term, FreeLine() << "calculate initial chisq of diffr. data set " << (s + 1) << " : " << chi);
    put_both(io, FreeLine() << "initial R[%]( " << (s + 1) << " ) " << sets_.RAGR(s));
    rv.set_chisq += chi;
  }
  first_ = 0;
  if (par_.ncyc != 0) return 0.0f;
  refine_model(io, rv.settings.ngmcyc);
  rv.set_chisq = 0.0f;
  for (int s = 0; s < ndiff(); ++s) {
    const float chi = set_table(io, s, outputs::rie);
    put(io.log, FreeLine() << "chisq of diffr. data set " << (s + 1) << " : " << chi << " after " << rv.settings.ngmcyc
                           << " cycles");
    put(io.term, FreeLine() << "calculate chisq of diffr. data set " << (s + 1) << " : " << chi);
    put_both(io, FreeLine() << "R[%]( " << (s + 1) << " ) " << sets_.RAGR(s) << " after " << rv.settings.ngmcyc
                            << " cycles");
    rv.set_chisq += chi;
  }
  return 0.0f;
}

bool RietveldTerm::ends_run() const { return par_.ncyc == 0 && rietveld_.settings.ngmcyc > 0; }

StructureRefined RietveldTerm::refine_structure(RunIO& io, int icyc) {
  const McFitSettings& st = rietveld_.settings;
  if (ndiff() <= 0 || icyc < st.ncycs || icyc > st.ncyce) return {};
  // A negative interval counts as its magnitude; 0 was taken as 1 when rie.par was read.
  const int every = std::abs(st.ncycex) > 0 ? std::abs(st.ncycex) : 1;
  if (icyc % every != 0) return {};
  if (par_.coupling > 1) fold_into_vector();
  rietveld_.set_chisq = 0.0f;
  first_ = 0;
  rietveld_.step_multiplier = st.atmov;
  refine_model(io, st.ngmcyc);
  for (int s = 0; s < ndiff(); ++s) rietveld_.set_chisq += set_table(io, s, outputs::rie);
  const bool regenerated = par_.coupling > 0;
  if (regenerated) carry_back(io);
  return {true, regenerated};
}

void RietveldTerm::r_values(std::vector<float>& v) const {
  for (int s = 0; s < ndiff(); ++s) v.push_back(sets_.RAGR(s));
}

void RietveldTerm::r_labels(std::vector<std::string>& v) const {
  v.insert(v.end(), static_cast<std::size_t>(ndiff()), "Rdiff");
}

void RietveldTerm::close(Closing section, RunIO& io) {
  switch (section) {
    case Closing::set_results:
      if (ndiff() > 0) {
        warn_widths(io);
        report_refinement(io);
      }
      return;
    case Closing::refinement_file:
      put(io.log, FreeLine());
      put(io.log, FreeLine() << "output fit parameters to " << outputs::rie_fit);
      write_rie_fit(rietveld_, io);
      return;
    case Closing::chi_squares: {
      if (ndiff() <= 0) return;
      std::vector<float> r;
      r_values(r);
      final_chisq_lines(io.log, "Scattering / Diffraction ", rietveld_.set_chisq, r);
      return;
    }
    default:
      return;
  }
}

// rie.res, the fitted unit cells "rmc.ucc.fit.", the final cells on the log.
void RietveldTerm::report_refinement(RunIO& io) {
  const Rietveld& rv = rietveld_;
  std::ostream& log = io.log;
  put(log, FreeLine());
  put(log, FreeLine() << "result of P1 Rietveld refinement");
  put(log, FreeLine());
  put(log, FreeLine() << "refined parameters");

  common::OutputFile res(outputs::rie_res, "ploven");
  res.open_or_stop();
  auto out = [&](const std::string& line) { res.line(line); };
  out((FreeLine() << "Result of P1 Rietveld refinement").str());
  out(FreeLine().str());
  out((FreeLine() << common::pad(par_.title, 80)).str());
  out(FreeLine().str());
  out((FreeLine() << common::pad("after ncyc", 15) << rv.settings.ngmcyc).str());
  FreeLine rl;
  for (int k = 0; k < ndiff(); ++k) rl << "R(%) (" << (k + 1) << "): " << sets_.RAGR(k);
  out(rl.str());
  out(FreeLine().str());
  out((FreeLine() << common::pad("number of parameters", 32) << rv.nrie).str());
  out((FreeLine() << common::pad("number of refined parameters", 32) << rv.nrievar).str());
  out((FreeLine() << common::pad("number of correlated parameters", 32) << rv.nriecor).str());
  out(FreeLine().str());
  out((FreeLine() << "parameters: ").str());
  out(FreeLine().str());
  out((FreeLine() << "index value error name").str());
  for (int j = 0; j < rv.nrie; ++j)
    if (rv.table.PMOV(j) != 0.0f) {
      const std::string row = refined_row(rv.table, j);
      out(row);
      log << row << '\n';
    }
  put(log, FreeLine());
  put(log, FreeLine() << "correlated parameters");
  for (int j = 0; j < rv.nrie; ++j)
    if (rv.table.ICRR(j) != 0) {
      const std::string row = correlated_row(rv.table, j);
      log << row << '\n';
      out(row);
    }
  put(log, FreeLine());
  put(log, FreeLine() << "fixed parameters");
  for (int j = 0; j < rv.nrie; ++j)
    if (rv.table.PMOV(j) == 0.0f && rv.table.ICRR(j) == 0) {
      out((FreeLine() << (j + 1) << rv.table.PARA(j) << " fixed " << rv.table.PNAM(j)).str());
      put(log, FreeLine() << (j + 1) << rv.table.PARA(j) << " " << rv.table.PNAM(j));
    }
  res.commit_or_stop();

  // The refined cells, for the log only: the boxes keep theirs, and each box is folded with
  // its own (at level 0 the cell it started in). The refined occupancies.
  StructureModel& s = structure_;
  const int nphas = par_.nphas;
  const std::vector<CellEdges> edges = refined_edges(rietveld_, s, ndiff());
  std::vector<Cell> refined;
  for (int p = 0; p < nphas; ++p) {
    refined.push_back(s.phase(p).cell());
    refined.back().set(edges[static_cast<std::size_t>(p)]);
  }
  const RietveldView<float> v = rietveld_vector(rietveld_, s, ndiff());
  for (int p = 0; p < nphas; ++p)
    for (int k = 0; k < s.phase(p).nu; ++k) s.sites.OCI(k, p) = v.site(p, k)[SiteRows::occupancy];

  for (int p = 0; p < nphas; ++p) {
    const AveragedCell cell = fold(s, p, v);
    const std::string name = numbered_name(outputs::ucc_fit, p + 1);
    common::OutputFile f(name, "ploven");
    f.open_or_stop();
    for (int k = 0; k < s.phase(p).nu; ++k) {
      float row[6] = {in_cell(cell.x[k]), in_cell(cell.y[k]), in_cell(cell.z[k]),
                      s.sites.OCI(k, p),  cell.umsq[k],       cell.drift};
      std::string line = " " + common::fmt_i(s.sites.UTYPR(k, p), 2);
      for (int j = 0; j < (k == 0 ? 6 : 5); ++j) line += " " + common::g13(row[j]);
      f.line(line);
    }
    f.commit_or_stop();
  }

  for (int p = 0; p < nphas; ++p) {
    const Cell& c = refined[static_cast<std::size_t>(p)];
    put(log, FreeLine());
    put(log, FreeLine() << "final metric matrix of phase " << (p + 1));
    for (int k = 0; k < 3; ++k) {
      std::string row = " ";
      for (int j = 0; j < 3; ++j) row += common::fmt_ge(c.gmet()(k, j, 0), 13, 6, 2) + " ";
      log << row << '\n';
    }
    put(log, FreeLine());
    put(log, FreeLine() << "final unit cell volume for phase " << (p + 1) << " : "
                        << static_cast<float>(c.volume()) / c.cells());
    put(log, FreeLine());
  }
}

}  // namespace rmc

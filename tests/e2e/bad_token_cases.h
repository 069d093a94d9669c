// The runs of the bad-token sweep: every program with an example, on the example's files
// (runs shortened to a cycle where they have cycles), and the inputs of each run whose
// numbers are tried.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/input_items.h"
#include "support/e2e.h"
#include "support/tempdir.h"
#include "support/token_sweep.h"

namespace bad_token {

using token_sweep::Form;
using token_sweep::Word;
using Lines = std::vector<std::vector<Word>>;

// The number v as a file would hold it: a whole one in full, else to six digits.
inline std::string written(double v) {
  char b[32];
  std::snprintf(b, sizeof b, v == std::trunc(v) && std::fabs(v) < 1e15 ? "%.0f" : "%.6g", v);
  return b;
}

// Values just outside an item's range, from its entry in the table: one below it
// ("below") and one above ("above"). A whole item's are one past each end; a real's
// closed end at 0 has -0.5 below it, any other half or one and a half times it; an open
// end is the bound itself. A bound the file gives comes as low or high ("" where none is
// tried). A whole item is also given a fraction of the word ("fraction": 4.00000 -> 4.5).
inline std::vector<Form> beyond(const common::InputItem& it, const Word& w, const std::string& low = "",
                                const std::string& high = "") {
  using common::ItemEnd;
  const bool whole = it.kind == common::ItemKind::whole;
  auto past = [&](const ItemEnd& e, double step, double factor) -> std::string {
    if (e.type == ItemEnd::none || e.name) return "";
    if (e.type == ItemEnd::open) return written(e.value);
    if (whole) return written(e.value + step);
    return e.value == 0.0 ? written(step * 0.5) : written(e.value * factor);
  };
  const std::string below = it.low.name ? low : past(it.low, -1.0, 0.5);
  const std::string above = it.high.name ? high : past(it.high, 1.0, 1.5);
  std::vector<Form> f;
  if (!below.empty()) f.push_back({"below", below});
  if (!above.empty()) f.push_back({"above", above});
  if (whole) {
    const std::size_t digits = w.text.find_first_not_of("+-0123456789");
    f.push_back({"fraction", (digits == 0 ? std::string("0") : w.text.substr(0, digits)) + ".5"});
  }
  return f;
}

// The whole number at (line, item) of a file's words; 0 where there is none.
inline int whole_at(const Lines& lines, int line, int item) {
  if (line < 1 || static_cast<std::size_t>(line) > lines.size()) return 0;
  const auto& l = lines[static_cast<std::size_t>(line - 1)];
  if (item < 1 || static_cast<std::size_t>(item) > l.size()) return 0;
  const std::string& t = l[static_cast<std::size_t>(item - 1)].text;
  return t.find_first_not_of("+-0123456789") == std::string::npos ? std::atoi(t.c_str()) : 0;
}

// The word at (line, item) of a file's words; "" where there is none.
inline std::string word_text(const Lines& lines, int line, int item) {
  if (line < 1 || static_cast<std::size_t>(line) > lines.size()) return "";
  const auto& l = lines[static_cast<std::size_t>(line - 1)];
  return item >= 1 && static_cast<std::size_t>(item) <= l.size() ? l[static_cast<std::size_t>(item - 1)].text : "";
}

struct Input {
  std::string file;
  // Words that are text where they stand (a title, a label, a comment the reader keeps):
  // no number of the file however it reads.
  std::function<bool(const Word&, const std::vector<Word>& line)> text = {};
  // Words in a fixed-column field, where an empty field is tried too.
  std::function<bool(const Word&)> fixed = {};
  // A bad number is warned of and a default taken, or a table's data end before its row
  // (orvo's imports): the run goes on and writes its outputs.
  bool warns = false;
  // The values outside the range of the item a word stands for, given the file's words.
  std::function<std::vector<Form>(const Word&, const Lines&)> outside = {};
};

namespace it = common::items;

// The header lines and columns of a data file's line.
inline std::vector<Form> data_line_outside(const Word& w, const common::InputItem* const (&items)[4]) {
  return w.item >= 1 && w.item <= 4 ? beyond(*items[w.item - 1], w) : std::vector<Form>{};
}
inline constexpr const common::InputItem* par_data_line[4] = {&it::par_header, &it::par_x_column, &it::par_y_column,
                                                              &it::par_error_column};
inline constexpr const common::InputItem* vos_data_line[4] = {&it::vos_header, &it::vos_x_column, &it::vos_y_column,
                                                              &it::vos_error_column};

// Line 2's counts, alike in rmc.par and voskira.par: the phases, then per phase its types
// and its absorbers, at most its types.
inline std::vector<Form> type_counts_outside(const Word& w, const Lines& lines, const common::InputItem& phases,
                                             const common::InputItem& types, const common::InputItem& absorbers) {
  if (w.item == 1) return beyond(phases, w);
  if (w.item % 2 == 0) return beyond(types, w);
  return beyond(absorbers, w, "", std::to_string(whole_at(lines, 2, w.item - 1) + 1));
}

// The ranges of rmc.par's items.
inline std::vector<Form> par_outside(const Word& w, const Lines& lines) {
  const int nspec = whole_at(lines, 3, 1), ndiff = whole_at(lines, 4, 1);
  switch (w.line) {
    case 2:
      return type_counts_outside(w, lines, it::par_phases, it::par_types, it::par_absorbers);
    case 3:
      return w.item == 1 ? beyond(it::par_spectra, w) : beyond(it::par_spectrum, w, "", std::to_string(nspec + 1));
    case 4:
      if (w.item == 1) return beyond(it::par_sets, w);
      return w.item == ndiff + 3 ? beyond(it::par_coupling, w) : std::vector<Form>{};
    case 6:
    case 7:
    case 8: {
      // An edge whose box is beyond 4-byte reals.
      auto f = beyond(it::par_edge, w);
      f.push_back({"box", "1e38"});
      return f;
    }
    case 9:
    case 10:
    case 11:
      return beyond(it::par_cells, w);
    case 12:
    case 13:
    case 14:
      return beyond(it::par_angle, w);
    case 15:
      return beyond(it::par_fraction, w);
    case 17:
      return beyond(it::par_deltar, w);
    case 18:
      return beyond(it::par_radius, w, "", "1e9");
    case 19:
      return beyond(it::par_closest, w);
    case 20:
      return beyond(it::par_move, w);
    case 22:
      return beyond(it::par_ncyc, w);
    case 23:
      return beyond(it::par_nout, w);
    default:
      break;
  }
  const int spectra = nspec > 0 ? 29 : 0, sets = (nspec > 0 ? 29 + nspec : 24) + 2;
  if ((spectra && w.line >= spectra && w.line < spectra + nspec) || (w.line >= sets && w.line < sets + ndiff))
    return data_line_outside(w, par_data_line);
  return {};
}

// The head of axs.par, deb.par and rie.par, and a parameter row's step.
inline std::vector<Form> fit_outside(const Word& w, const Lines&) {
  switch (w.line) {
    case 1:
      return beyond(it::fit_cycles, w);
    case 2:
      return beyond(w.item == 1 ? it::fit_first : w.item == 2 ? it::fit_last : it::fit_interval, w);
    case 3:
      return beyond(it::fit_adjust, w);
    case 4:
      return beyond(it::fit_ratio, w);
    case 5:
      return beyond(it::fit_factor, w);
    case 6:
      return beyond(it::fit_multiplier, w);
    default:
      return w.line >= 8 && w.item == 5 ? beyond(it::fit_step, w) : std::vector<Form>{};
  }
}

// rie.par with `sets` scattering sets: the head and steps as every fitter's file, and the
// values of the rows whose items have a range: a set's backgrpos; a phase's fraction,
// cell and site count; a site's type and occupancy (each row on the line of its number,
// 7 + the row).
inline std::vector<Form> rie_outside(const Word& w, const Lines& lines, int sets) {
  if (w.line < 8 || w.item != 2) return fit_outside(w, lines);
  const int row = w.line - 7;
  if (row <= 20 * sets) return row % 20 == 0 ? beyond(it::rie_backgrpos, w) : std::vector<Form>{};
  for (int phase = 20 * sets + 1; phase <= row;) {
    if (row < phase + 10) {
      switch (row - phase + 1) {
        case 1:
          return beyond(it::rie_fraction, w);
        case 4:
        case 5:
        case 6:
          return beyond(it::rie_edge, w);
        case 7:
        case 8:
        case 9:
          return beyond(it::rie_angle, w);
        case 10:
          return beyond(it::rie_sites, w);
        default:
          return {};
      }
    }
    const int nsit = std::atoi(word_text(lines, phase + 9 + 7, 2).c_str());
    const int site = row - phase - 10;
    if (site < 6 * nsit) {
      if (site % 6 == 0) return beyond(it::rie_type, w, "", "99");
      return site % 6 == 1 ? beyond(it::rie_occupancy, w) : std::vector<Form>{};
    }
    phase += 10 + 6 * std::max(nsit, 0);
  }
  return {};
}

struct Case {
  std::string id;
  std::string program;
  std::function<void(const std::string& dir)> setup;
  std::string answers;
  std::vector<Input> inputs;
  // Files a refused run may write: its log, which holds the refusal, or orvo's plot data.
  std::vector<std::string> scratch = {};
  bool batch = true;  // a refusal ends the run non-zero; orvo goes on to its next command
};

// The regular files of a folder of the repository, into dir.
inline void copy_folder(const std::string& rel, const std::string& dir) {
  namespace fs = std::filesystem;
  for (const auto& e : fs::directory_iterator(testing_support::source_file(rel)))
    if (e.is_regular_file())
      fs::copy_file(e.path(), fs::path(dir) / e.path().filename(), fs::copy_options::overwrite_existing);
}
inline void copy_file(const std::string& rel, const std::string& dir, const std::string& as = "") {
  namespace fs = std::filesystem;
  const fs::path src = testing_support::source_file(rel);
  fs::copy_file(src, fs::path(dir) / (as.empty() ? src.filename() : fs::path(as)),
                fs::copy_options::overwrite_existing);
}

// Word `item` of line `line` of the file set to value, the rest of the line kept.
inline void set_word(const std::string& path, int line, int item, const std::string& value) {
  const std::string text = testing_support::read_file(path);
  const auto lines = token_sweep::words_by_line(text);
  const Word& w = lines.at(static_cast<std::size_t>(line - 1)).at(static_cast<std::size_t>(item - 1));
  std::string out = text;
  out.replace(w.begin, w.end - w.begin, value);
  testing_support::write_file(path, out);
}

inline std::string answers_of(const std::string& folder) {
  const std::string path = testing_support::source_file(folder + "/answers");
  return std::filesystem::exists(path) ? testing_support::read_file(path) : "";
}

// Text where it stands: the lines given.
inline auto lines_of(std::vector<int> lines) {
  return [lines](const Word& w, const std::vector<Word>&) {
    return std::find(lines.begin(), lines.end(), w.line) != lines.end();
  };
}
inline bool every(const Word&) { return true; }

// PLOVEN on an example folder with its cycles cut to one, output at each.
inline std::function<void(const std::string&)> ploven_example(std::vector<std::string> folders, bool one_cycle = true) {
  return [folders, one_cycle](const std::string& dir) {
    for (const std::string& f : folders) copy_folder("examples/ploven/" + f, dir);
    if (one_cycle) {
      set_word(dir + "/rmc.par", 22, 1, "1");
      set_word(dir + "/rmc.par", 23, 1, "1");
    }
  };
}

inline std::vector<Case> cases() {
  const auto title = lines_of({1});
  // A configuration's move flag, its last field, may be left out (the atom is fixed): a
  // blank there is no number lost.
  const auto coo_fields = [](const Word& w) { return w.item < 7; };
  std::vector<Case> c;
  const std::vector<std::string> log = {"rmc.log"};
  // A FEFF path file: its first line is FEFF's title; a path of fewer than two legs is none.
  auto feff = [&](const std::string& name) {
    return Input{name, title, nullptr, false, [](const Word& w, const Lines& lines) {
                   const bool legs = w.item == 1 && w.line >= 2 && word_text(lines, w.line - 1, 1).rfind("---", 0) == 0;
                   return legs ? beyond(it::feff_nleg, w) : std::vector<Form>{};
                 }};
  };
  // A site's type among its phase's (no example's phase has 99), its occupancy.
  const auto ucc_outside = [](const Word& w, const Lines&) {
    return w.item == 1   ? beyond(it::ucc_type, w, "0", "99")
           : w.item == 5 ? beyond(it::ucc_occupancy, w)
                         : std::vector<Form>{};
  };
  const Input ucc{"rmc.ucc.1", nullptr, nullptr, false, ucc_outside};
  const Input the{"rmc.the.1", nullptr, [](const Word& w) { return w.item == 1; }, false,
                  [](const Word& w, const Lines&) {
                    return w.item == 1 ? beyond(it::the_type, w, "", "99") : std::vector<Form>{};
                  }};
  const Input par{"rmc.par", title, nullptr, false, par_outside};
  // A constraint's pair among the run's, its radii, the upper above the lower, its count
  // and its sigma.
  const Input con{"rmc.con", nullptr, nullptr, false, [](const Word& w, const Lines& lines) {
                    switch (w.item) {
                      case 1:
                        return beyond(it::con_pair, w, "", "99");
                      case 2:
                        return beyond(it::con_lower, w);
                      case 3:
                        return beyond(it::con_upper, w, word_text(lines, w.line, 2));
                      case 4:
                        return beyond(it::con_number, w);
                      case 5:
                        return beyond(it::con_sigma, w);
                      default:
                        return std::vector<Form>{};
                    }
                  }};
  auto fit = [](const std::string& name) { return Input{name, nullptr, nullptr, false, fit_outside}; };
  c.push_back({"ploven-rmc", PLOVEN_BIN, ploven_example({""}), "", {par, ucc, con}, log});
  // The optional occupancy of a site, which the example leaves out.
  c.push_back({"ploven-occupancy",
               PLOVEN_BIN,
               [](const std::string& dir) {
                 ploven_example({""})(dir);
                 testing_support::write_file(dir + "/rmc.ucc.1",
                                             "1 0 0 0 0.9\n1 0.5 0.5 0 0.8\n1 0.5 0 0.5 0.7\n1 0 0.5 0.5 0.6\n");
               },
               "",
               {ucc},
               log});
  c.push_back({"ploven-exafs",
               PLOVEN_BIN,
               ploven_example({"exafs"}),
               "",
               {par,
                ucc,
                the,
                fit("axs.par"),
                feff("feff0001.dat"),
                feff("feff0002.dat"),
                feff("feff0005.dat"),
                {"cu_metal_rt.xdi.chi"}},
               log});
  // Two atom types, one of them the absorber, and a path of the other type alone.
  c.push_back({"ploven-znse",
               PLOVEN_BIN,
               ploven_example({"znse"}),
               "",
               {{"rmc.par", title, nullptr}, ucc, the, {"axs.par"}, feff("feff_znse.dat"), {"znse.ksp"}},
               log});
  c.push_back({"ploven-xray",
               PLOVEN_BIN,
               ploven_example({"xray"}),
               "",
               {par, ucc, fit("deb.par"), {"rmc.aff.1"}, {"cu_blurred.sq"}},
               log});
  c.push_back({"ploven-joint",
               PLOVEN_BIN,
               ploven_example({"exafs", "joint"}),
               "",
               {par, fit("deb.par"), {"rmc.aff.1"}, {"cu_rt.deb"}},
               log});
  c.push_back({"ploven-liquid",
               PLOVEN_BIN,
               ploven_example({"liquid"}),
               "",
               {par, fit("deb.par"), {"rmc.aff.1"}, {"liquid.sq"}, {"rmc.coo.1", nullptr, coo_fields}},
               log});
  c.push_back({"ploven-rietveld",
               PLOVEN_BIN,
               [](const std::string& dir) {
                 copy_folder("examples/ploven/rietveld", dir);
                 // Two fitter cycles in place of 300.
                 set_word(dir + "/rie.par", 1, 1, "  2");
               },
               "",
               {par,
                {"rie.par", nullptr, nullptr, false,
                 [](const Word& w, const Lines& lines) { return rie_outside(w, lines, 1); }},
                {"rmc.aff.1"},
                {"cu.xrd"}},
               log});
  // The powder example's run on HOLMIDRAN's starting rie.par, as its refine.sh begins.
  c.push_back({"ploven-powder",
               PLOVEN_BIN,
               [](const std::string& dir) {
                 copy_folder("examples/ploven/powder", dir);
                 static const std::string rie = [] {
                   token_sweep::RunDir d;
                   copy_folder("examples/ploven/powder", d.path());
                   token_sweep::run_in(d.path(), HOLMIDRAN_BIN,
                                       testing_support::read_file(d.path() + "/holmidran.answers"));
                   return testing_support::read_file(d.path() + "/rie.par.0");
                 }();
                 testing_support::write_file(dir + "/rie.par", rie);
                 // Two fitter cycles in place of 1000.
                 set_word(dir + "/rie.par", 1, 1, "   2");
               },
               "",
               {par, {"rmc.aff.1"}, {"nacl.q"}},
               log});
  // voskira.par: line 2 as in rmc.par, the spectra, the types, the phase fractions,
  // densities and concentrations, the data line, a region's pPDF among the run's and its
  // end from its start (the example's starts are 0 or more).
  const auto voskira_outside = [](const Word& w, const Lines& lines) {
    switch (w.line) {
      case 2:
        return type_counts_outside(w, lines, it::vos_phases, it::vos_types, it::vos_absorbers);
      case 3:
        return w.item == 1 ? beyond(it::vos_spectra, w)
                           : beyond(it::vos_spectrum, w, "", std::to_string(whole_at(lines, 3, 1) + 1));
      case 4:
        return beyond(it::vos_ntyp, w);
      case 10:
        return beyond(it::vos_fraction, w);
      case 11:
        return beyond(it::vos_density, w);
      case 12:
        return beyond(it::vos_concentration, w);
      case 13:
        return data_line_outside(w, vos_data_line);
      default:
        break;
    }
    if (w.line < 15) return std::vector<Form>{};
    if (w.item == 1) return beyond(it::vos_region_pair, w, "", "99");
    return w.item == 3 ? beyond(it::vos_region_end, w, "-1") : std::vector<Form>{};
  };
  // reb.par: the header, title and column counts, the bins, xmax above xmin, the width.
  const Input reb{"reb.par", nullptr, nullptr, false, [](const Word& w, const Lines& lines) {
                    static constexpr const common::InputItem* line2[] = {&it::reb_header, &it::reb_titles,
                                                                         &it::reb_x_column, &it::reb_y_column};
                    if (w.line == 2) return w.item <= 4 ? beyond(*line2[w.item - 1], w) : std::vector<Form>{};
                    if (w.line != 3) return std::vector<Form>{};
                    if (w.item == 1) return beyond(it::reb_bins, w);
                    if (w.item == 3) return beyond(it::reb_xmax, w, word_text(lines, 3, 2));
                    return w.item == 4 ? beyond(it::reb_width, w) : std::vector<Form>{};
                  }};
  // transfo.par: the cell's edges, counts and angles.
  const Input transfo{"transfo.par", nullptr, nullptr, false, [](const Word& w, const Lines&) {
                        if (w.line >= 6 && w.line <= 8) return beyond(it::tra_edge, w);
                        if (w.line >= 9 && w.line <= 11) return beyond(it::tra_cells, w);
                        return w.line >= 12 && w.line <= 14 ? beyond(it::tra_angle, w) : std::vector<Form>{};
                      }};
  // teskol.par: the cell, the counts of types and bonds, a bond's types among the types
  // and its lengths, the longest from the shortest.
  const Input teskol{"teskol.par", lines_of({1, 2, 4, 5}), nullptr, false, [](const Word& w, const Lines& lines) {
                       switch (w.line) {
                         case 6:
                           return beyond(it::tes_edge, w);
                         case 7:
                           return beyond(it::tes_angle, w);
                         case 8:
                           return beyond(it::tes_cells, w);
                         case 9:
                           return beyond(it::tes_types, w);
                         case 10:
                           return beyond(it::tes_bonds, w);
                         default:
                           break;
                       }
                       const int bonds = whole_at(lines, 10, 1);
                       if (w.line < 11 || w.line >= 11 + bonds) return std::vector<Form>{};
                       if (w.item <= 2)
                         return beyond(it::tes_bond_type, w, "", std::to_string(whole_at(lines, 9, 1) + 1));
                       if (w.item == 3) return beyond(it::tes_bond_short, w);
                       const double shortest = std::atof(word_text(lines, w.line, 3).c_str());
                       return w.item == 4 ? beyond(it::tes_bond_long, w, written(shortest * 0.5)) : std::vector<Form>{};
                     }};
  c.push_back({"voskira",
               VOSKIRA_BIN,
               [](const std::string& dir) { copy_folder("examples/tools/voskira", dir); },
               "",
               {{"voskira.par", title, nullptr, false, voskira_outside},
                {"rmc.pdf"},
                the,
                feff("feff0001.dat"),
                feff("feff0002.dat"),
                feff("feff0005.dat"),
                {"cu_metal_rt.xdi.chi"}},
               {}});
  // The tools on their examples.
  auto tool = [&](const std::string& name, const std::string& program, std::vector<Input> inputs,
                  const std::string& folder = "") {
    const std::string from = "examples/tools/" + (folder.empty() ? name : folder);
    c.push_back({name,
                 program,
                 [from](const std::string& dir) { copy_folder(from, dir); },
                 answers_of(from),
                 std::move(inputs),
                 {}});
  };
  const Input coo{"cu.coo", nullptr, coo_fields};
  // The type column by the reader's range: teskol's among teskol.par's types (none has 99).
  auto typed = [&](const common::InputItem& type, const std::string& high = "") {
    Input in = coo;
    in.outside = [&type, high](const Word& w, const Lines&) {
      return w.item == 2 ? beyond(type, w, "0", high) : std::vector<Form>{};
    };
    return in;
  };
  tool("dulmet", DULMET_BIN, {{"rmc.pdf"}, {"rmc.pdf.ini"}});
  tool("quimbrel", QUIMBREL_BIN, {{"rmc.pdf"}});
  // lorvane takes the reference distance from the history line of orvo's file, the rest
  // of the head is text.
  tool("lorvane", LORVANE_BIN,
       {{"rmc.spe.1", nullptr, every},
        {"feff0001.dat.ffc",
         [](const Word& w, const std::vector<Word>& line) {
           return w.line <= 23 && !(w.item > 1 && line[static_cast<std::size_t>(w.item - 2)].text == "reff=");
         },
         [](const Word& w) { return w.line > 23; }}});
  tool("transformation", TRANSFORMATION_BIN, {transfo, typed(it::coo_tool_type)});
  tool("holmidran", HOLMIDRAN_BIN, {{"rmc.uc.1"}});
  c.push_back({"holmidran-powder",
               HOLMIDRAN_BIN,
               [](const std::string& dir) { copy_folder("examples/ploven/powder", dir); },
               testing_support::read_file(testing_support::source_file("examples/ploven/powder/holmidran.answers")),
               {{"rmc.uc.1"}},
               {}});
  tool("teskol", TESKOL_BIN, {teskol, typed(it::coo_teskol_type, "99")});
  tool("rebin", REBIN_BIN, {reb, {"cu_10k.xmu"}});
  c.push_back({"rebin-powder",
               REBIN_BIN,
               [](const std::string& dir) { copy_folder("examples/ploven/powder", dir); },
               "",
               {reb, {"nacl-fine.xy"}},
               {}});
  tool("cylinder", CYLINDER_BIN, {coo});
  tool("substitute", SUBSTITUTE_BIN, {typed(it::coo_tool_type)});
  tool("pandrel", PANDREL_BIN, {coo});
  // FORSANDE takes names from files.dat, and from each path file its legs and the label
  // of its first scatterer.
  tool("forsande", FORSANDE_BIN,
       {{"feff.inp", title, nullptr}, feff("feff0001.dat"), feff("feff0003.dat"), feff("feff0005.dat")});
  // orvo in a copy of its example directory: the data directory question first, the ends
  // of any question left last.
  auto orvo = [&](const std::string& id, std::function<void(const std::string&)> more, const std::string& commands,
                  std::vector<Input> inputs) {
    c.push_back({id,
                 ORVO_BIN,
                 [more](const std::string& dir) {
                   copy_folder("examples/orvo", dir);
                   if (more) more(dir);
                 },
                 "\n" + commands + "end\nend\nend\nend\n",
                 std::move(inputs),
                 {"gorvo"},
                 false});
  };
  // The personal import of the room-temperature foil and a pre-edge fit, every answer at
  // its default: the fit settings of orvo.pref are warned of and their defaults taken.
  orvo("orvo-personal", nullptr, "in\nmy\n\ncu_metal_rt.xdi\n\n\n\n\n\nend\npr\n\n\nfi\n\nend\n\n",
       {{"orvo.pref", nullptr, nullptr, true}, {"cu_metal_rt.xdi", nullptr, nullptr, true}});
  // The 10 K foil in its own layout.
  orvo("orvo-10k",
       [](const std::string& dir) {
         testing_support::write_file(dir + "/orvo.pref",
                                     " 0.00000    \n     20\n 0.100000E-02\n 0.100000E-02\n      2\n"
                                     "     28      1\n      2\ne x \n");
       },
       "in\nmy\n\ncu_10k.xmu\n\n\n\n\n\nend\n", {{"cu_10k.xmu", nullptr, nullptr, true}});
  // A row of the k table ends the table before it, as in every import.
  orvo("orvo-feff", nullptr, "in\nma\nfeff0001.dat\n\n\n\n\n\n\n\n\n\n\n\nend\n",
       {{"feff0001.dat", title, nullptr, true}});
  // orvo's own data file (lorvane's reference), read back and drawn; its head is text.
  const auto head = [](const Word& w, const std::vector<Word>&) { return w.line <= 23; };
  orvo("orvo-read", [](const std::string& dir) { copy_file("examples/tools/lorvane/feff0001.dat.ffc", dir); },
       "re\nfeff0001.dat.ffc\n\ny\n\n", {{"feff0001.dat.ffc", head, [](const Word& w) { return w.line > 23; }}});
  orvo("orvo-mcmaster", [](const std::string& dir) { copy_file("examples/tools/lorvane/feff0001.dat.ffc", dir); },
       "re\nfeff0001.dat.ffc\n\n\nmc\ncu\nk\n\n8.979 14.581 -1.1838 -0.41385 0.031209\nend\n",
       {{"McMaster.dat", lines_of({1, 2}), every}});
  return c;
}

}  // namespace bad_token

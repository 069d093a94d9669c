// The runs of the bad-token sweep: every program with an example, on the example's files
// (runs shortened to a cycle where they have cycles), and the inputs of each run whose
// numbers are tried.
#pragma once
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/tempdir.h"
#include "support/token_sweep.h"

namespace bad_token {

using token_sweep::Form;
using token_sweep::Word;
using Lines = std::vector<std::vector<Word>>;

// Values just outside an item's range: one below it ("below") and one above ("above"),
// either left out where the range has no end that side.
inline std::vector<Form> beyond(const std::string& below, const std::string& above = "") {
  std::vector<Form> f;
  if (!below.empty()) f.push_back({"below", below});
  if (!above.empty()) f.push_back({"above", above});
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

// The header lines and columns of a data file's line: from 0, 1, 1 and 0, none past 999.
inline std::vector<Form> data_line_outside(const Word& w) {
  if (w.item == 1) return beyond("-1");
  if (w.item == 2 || w.item == 3) return beyond("0", "1000");
  if (w.item == 4) return beyond("-1", "1000");
  return {};
}

// Line 2's counts, alike in rmc.par and voskira.par: phases from 1 to most, per phase its
// types from 1 and its absorbers from 0 to its types.
inline std::vector<Form> type_counts_outside(const Word& w, const Lines& lines, int most_phases) {
  if (w.item == 1) return beyond("0", std::to_string(most_phases + 1));
  if (w.item % 2 == 0) return beyond("0");
  return beyond("-1", std::to_string(whole_at(lines, 2, w.item - 1) + 1));
}

// The ranges of rmc.par's items.
inline std::vector<Form> par_outside(const Word& w, const Lines& lines) {
  const int nspec = whole_at(lines, 3, 1), ndiff = whole_at(lines, 4, 1);
  switch (w.line) {
    case 2:
      return type_counts_outside(w, lines, 5);
    case 3:
      return w.item == 1 ? beyond("-1", "10") : beyond("-1", std::to_string(nspec + 1));
    case 4:
      if (w.item == 1) return beyond("-1", "10");
      return w.item == ndiff + 3 ? beyond("-1", "4") : std::vector<Form>{};
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 17:
      return beyond("0");
    case 12:
    case 13:
    case 14:
      return beyond("0", "180");
    case 15:
    case 19:
    case 20:
      return beyond("-0.5");
    case 18:
      return beyond("-0.5", "1e9");
    case 22:
    case 23:
      return beyond("-1");
    default:
      break;
  }
  const int spectra = nspec > 0 ? 29 : 0, sets = (nspec > 0 ? 29 + nspec : 24) + 2;
  if ((spectra && w.line >= spectra && w.line < spectra + nspec) || (w.line >= sets && w.line < sets + ndiff))
    return data_line_outside(w);
  return {};
}

// The head of axs.par, deb.par and rie.par: cycles from 0, the adjust interval from 1, the
// acceptance ratio 0 to 1, the adjust factor from 0 and below 1, the step multiplier above
// 0; a parameter row's step from 0.
inline std::vector<Form> fit_outside(const Word& w, const Lines&) {
  switch (w.line) {
    case 1:
    case 2:
      return beyond("-1");
    case 3:
      return beyond("0");
    case 4:
      return beyond("-0.5", "1.5");
    case 5:
      return beyond("-0.5", "1");
    case 6:
      return beyond("0");
    default:
      return w.line >= 8 && w.item == 5 ? beyond("-1") : std::vector<Form>{};
  }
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
  // A FEFF path file: its first line is FEFF's title.
  auto feff = [&](const std::string& name) { return Input{name, title, nullptr}; };
  // A site's type from 1 (no example's phase has 99), its occupancy 0 to 1.
  const auto ucc_outside = [](const Word& w, const Lines&) {
    return w.item == 1 ? beyond("0", "99") : w.item == 5 ? beyond("-0.5", "1.5") : std::vector<Form>{};
  };
  const Input ucc{"rmc.ucc.1", nullptr, nullptr, false, ucc_outside};
  const Input the{"rmc.the.1", nullptr, [](const Word& w) { return w.item == 1; }, false,
                  [](const Word& w, const Lines&) { return w.item == 1 ? beyond("0", "99") : std::vector<Form>{}; }};
  const Input par{"rmc.par", title, nullptr, false, par_outside};
  // A constraint's pair among the run's, its radii from 0 and the upper above the lower,
  // its count from 0, its sigma above 0.
  const Input con{"rmc.con", nullptr, nullptr, false, [](const Word& w, const Lines& lines) {
                    switch (w.item) {
                      case 1:
                        return beyond("0", "99");
                      case 2:
                      case 4:
                        return beyond("-0.5");
                      case 3:
                        return beyond(lines[static_cast<std::size_t>(w.line - 1)][1].text);
                      case 5:
                        return beyond("0");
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
               {par, fit("rie.par"), {"rmc.aff.1"}, {"cu.xrd"}},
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
  // voskira.par: line 2 as in rmc.par (3 phases at most), 3 spectra at most, phase
  // fractions from 0, densities above 0, concentrations 0 to 1, the data line, a region's
  // pPDF among the run's, its end from its start.
  const auto voskira_outside = [](const Word& w, const Lines& lines) {
    switch (w.line) {
      case 2:
        return type_counts_outside(w, lines, 3);
      case 3:
        return w.item == 1 ? beyond("-1", "4") : beyond("-1", std::to_string(whole_at(lines, 3, 1) + 1));
      case 10:
        return beyond("-0.5");
      case 11:
        return beyond("0");
      case 12:
        return beyond("-0.5", "1.5");
      case 13:
        return data_line_outside(w);
      default:
        break;
    }
    if (w.line < 15) return std::vector<Form>{};
    if (w.item == 1) return beyond("0", "99");
    return w.item == 3 ? beyond("-1") : std::vector<Form>{};
  };
  // reb.par: header and title lines from 0, columns 1 to 1024; bins from 1, xmax above
  // xmin, a bin width above 0.
  const Input reb{"reb.par", nullptr, nullptr, false, [](const Word& w, const Lines& lines) {
                    if (w.line == 2) return w.item <= 2 ? beyond("-1") : beyond("0", "1025");
                    if (w.line != 3) return std::vector<Form>{};
                    if (w.item == 1) return beyond("0");
                    if (w.item == 3) return beyond(lines[2][1].text);
                    return w.item == 4 ? beyond("0") : std::vector<Form>{};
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
  tool("transformation", TRANSFORMATION_BIN, {{"transfo.par"}, coo});
  tool("holmidran", HOLMIDRAN_BIN, {{"rmc.uc.1"}});
  c.push_back({"holmidran-powder",
               HOLMIDRAN_BIN,
               [](const std::string& dir) { copy_folder("examples/ploven/powder", dir); },
               testing_support::read_file(testing_support::source_file("examples/ploven/powder/holmidran.answers")),
               {{"rmc.uc.1"}},
               {}});
  tool("teskol", TESKOL_BIN, {{"teskol.par", lines_of({1, 2, 4, 5}), nullptr}, coo});
  tool("rebin", REBIN_BIN, {reb, {"cu_10k.xmu"}});
  c.push_back({"rebin-powder",
               REBIN_BIN,
               [](const std::string& dir) { copy_folder("examples/ploven/powder", dir); },
               "",
               {reb, {"nacl-fine.xy"}},
               {}});
  tool("cylinder", CYLINDER_BIN, {coo});
  tool("substitute", SUBSTITUTE_BIN, {coo});
  tool("pandrel", PANDREL_BIN, {coo});
  // FORSANDE takes names and labels from files.dat and the path files, no number.
  tool("forsande", FORSANDE_BIN, {{"feff.inp", title, nullptr}});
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

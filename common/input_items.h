// The table of every input item (common/items.h), one entry an item.
#pragma once
#include "common/items.h"

namespace common::items {

using K = ItemKind;

// ---- rmc.par ----
inline constexpr InputItem par_title{"rmc.par", "1", "title", nullptr, K::text,
                                     {},        {},  "",      nullptr, "its first 80 characters"};
// The values are positional: file, place in it, name, what the item is repeated per, kind, lowest,
// highest, then optional unit, letters and a range in words. nullptr as the fourth value marks an
// item not repeated per phase, type or set. A value put one place off may still compile, so count
// the places when adding an entry. The upper bound 5 must agree with hol_phases, whose text names
// it as the phases PLOVEN reads.
inline constexpr InputItem par_phases{"rmc.par", "2", "number of phases", nullptr, K::whole, from(1), to(5)};
inline constexpr InputItem par_types{"rmc.par", "2", "atom types", "phase", K::whole, from(1)};
// The upper bound depends on an earlier answer, so it is held as text, with # standing where the
// number goes, and not as a constant. A phase with 3 atom types takes 0 to 3 absorbers.
inline constexpr InputItem par_absorbers{
    "rmc.par", "2", "absorber types", "phase", K::whole, from(0), to_given("its # atom types")};
// The limit is 9 because a spectrum's number takes a single digit in the file names; a tenth would
// need two. 0 is in range, for a run without spectra.
inline constexpr InputItem par_spectra{
    "rmc.par", "3", "number of spectra", nullptr, K::whole, from(0), to(9, " (one digit in the file names)")};
// Given per atom type, not per phase. With 2 spectra the range is 0, 1 or 2, so 0 is accepted
// although the spectra are counted from 1 to 2.
inline constexpr InputItem par_spectrum{
    "rmc.par", "3", "spectrum", "type", K::whole, from(0), to_given("the # spectra")};
// 0 to 9 for the same one-digit reason as the spectra. hol_patterns repeats this limit for
// holmidran's answer, so a change here has to be made there too.
inline constexpr InputItem par_sets{"rmc.par", "4",     "number of scattering data sets",       nullptr,
                                    K::whole,  from(0), to(9, " (one digit in the file names)")};
// The string after the empty unit lists the accepted letters one by one: x, n or e. It is a set of
// single letters, not a word, and it holds small letters only.
inline constexpr InputItem par_probe{"rmc.par", "4", "probe", "set", K::letter, {}, {}, "", "xne"};
inline constexpr InputItem par_mode{"rmc.par", "4", "scattering mode", nullptr, K::letter, {}, {}, "", "dsir"};
inline constexpr InputItem par_coupling{"rmc.par", "4", "coupling level", nullptr, K::whole, from(0), to(3)};
// This differs from the scattering mode: the letter list is nullptr and the range is told in
// words, because a letter other than g, r and p is accepted too. Putting "grp" in the letter list
// would state a narrower rule.
inline constexpr InputItem par_input_mode{"rmc.par", "5", "input mode", nullptr, K::letter,
                                          {},        {},  "",           nullptr, "g, r, p or another letter"};
// above(0) leaves 0 out, where from(0) would let it in. The empty {} holds the place of the upper
// bound, so that "A" lands in the unit; without it the text would fall in the wrong position.
inline constexpr InputItem par_edge{"rmc.par", "6, 7, 8", "cell edge", "phase", K::real, above(0), {}, "A"};
// At least one cell is needed along an edge. Together with cell edges above 0 this makes the box
// edges and the box volume positive, which is why those two entries need no lower bound.
inline constexpr InputItem par_cells{"rmc.par", "9, 10, 11", "cells", "phase", K::whole, from(1)};
// The box's edges, its density and every g(r) divide by its volume: 4-byte reals.
inline constexpr InputItem par_box_edge{"rmc.par",
                                        "6, 7, 8 times 9, 10, 11",
                                        "box edge (edge times cells)",
                                        "phase",
                                        K::real,
                                        {},
                                        to(3.4028234663852886e38, " (the largest 4-byte real)"),
                                        "A"};
// Checked apart from the edges because a product can overflow where its factors do not. Three box
// edges of 1e13 A are far inside the range, yet their product is 1e39, above 3.4e38. Cells of 5 A
// taken 10 times along the three edges give 50 A and 125000 A^3.
inline constexpr InputItem par_box_volume{"rmc.par",
                                          "6, 7, 8 times 9, 10, 11",
                                          "box volume (edges times cells)",
                                          "phase",
                                          K::real,
                                          {},
                                          to(3.4028234663852886e38, " (the largest 4-byte real)"),
                                          "A^3"};
// Both ends are left out, 0 by above and 180 by under: at either one two cell edges lie along one
// line and the cell has no volume to divide by.
inline constexpr InputItem par_angle{"rmc.par", "12, 13, 14", "angle",    "phase",
                                     K::real,   above(0),     under(180), "degrees"};
// A single phase may have the fraction 0; the next entry is what keeps the phases from being 0
// together. No entry asks for a sum of 1, so 2 and 1 are in range as well as 0.5 and 0.5.
inline constexpr InputItem par_fraction{"rmc.par", "15", "molar fraction", "phase", K::real, from(0)};
// A rule on a derived value, the total over the phases, hence no repeat. Fractions 0 and 0.4 pass
// with the sum 0.4; 0 and 0 pass one by one but fail here.
inline constexpr InputItem par_fraction_sum{"rmc.par", "15", "sum of the molar fractions", nullptr, K::real, above(0)};
inline constexpr InputItem par_ntyp{"rmc.par", "16", "number of atom types", nullptr, K::whole, from(1), to(20)};
inline constexpr InputItem par_deltar{"rmc.par", "17", "bin width", nullptr, K::real, above(0), {}, "A"};
// The limit is a number of bins, so in A it moves with the bin width of the item before: at 0.02 A
// the radius may reach 100000 times 0.02, which is 2000 A. The bin width must therefore be known
// and above 0 before this bound can be worked out.
inline constexpr InputItem par_radius{
    "rmc.par", "18", "radius", nullptr, K::real, from(0), to_given("100000 bins (# A)"), "A"};
inline constexpr InputItem par_closest{"rmc.par", "19", "closest approach", "pPDF", K::real, from(0), {}, "A"};
// Only the smallest of the closest approaches is held to the radius, not one pair after another.
// With a radius of 20 A, values of 1.8 and 25 pass, since the smallest is 1.8; 21 and 25 do not.
// The lower bound is left empty because par_closest already keeps the values from going below 0.
inline constexpr InputItem par_closest_least{"rmc.par", "19", "smallest closest approach",    nullptr,
                                             K::real,   {},   to_given("line 18's radius #"), "A"};
// 0 is in range: a phase may be given no move at all, while a negative length is refused.
inline constexpr InputItem par_move{"rmc.par", "20", "largest move", "phase", K::real, from(0), {}, "A"};
inline constexpr InputItem par_constraints{"rmc.par", "21", "constraints", nullptr, K::logical};
inline constexpr InputItem par_ncyc{"rmc.par", "22", "RMC cycles", nullptr, K::whole, from(0)};
inline constexpr InputItem par_nout{"rmc.par", "23", "output interval", nullptr, K::whole, from(0), {}, "cycles"};
// A real without bounds: fractions and negative weights are accepted, unlike the whole-number
// items around it.
inline constexpr InputItem par_kpow{"rmc.par", "24", "k weight", nullptr, K::real};
inline constexpr InputItem par_e0{"rmc.par", "25", "E0 shift", "spectrum", K::real, {}, {}, "eV"};
inline constexpr InputItem par_s02{"rmc.par", "26", "S0^2", "spectrum", K::real};
inline constexpr InputItem par_sig2{"rmc.par", "27", "SIG2", "spectrum", K::real, {}, {}, "A^2"};
// A spectrum's error mode: m^2 sum(data^2) must stay a 4-byte real above 0.
inline constexpr const char* kErrorModeRange =
    "any; above 0 with m^2 times the sum of the squared data above the smallest 4-byte real";
// A range in words, since it joins the mode with the data read later. A mode of 0 or below has no
// further condition. With 0.01 and squared data summing to 4 the product is 4e-4, which is fine;
// with 1e-25 and a sum of 1 it is 1e-50, which a 4-byte real would turn into 0. vos_error shares
// this text.
inline constexpr InputItem par_spectrum_error{"rmc.par", "28", "error mode", "spectrum", K::real,
                                              {},        {},   "",           nullptr,    kErrorModeRange};
// 0 is allowed, for a data file that starts with its numbers.
inline constexpr InputItem par_header{"rmc.par", "data file lines", "header lines", nullptr, K::whole, from(0)};
// Columns are counted from 1, so 0 is out of range here and for y.
inline constexpr InputItem par_x_column{"rmc.par", "data file lines", "x column", nullptr, K::whole, from(1), to(999)};
inline constexpr InputItem par_y_column{"rmc.par", "data file lines", "y column", nullptr, K::whole, from(1), to(999)};
// 0 is accepted here, though the x and y columns start at 1. Keep the difference when changing the
// three together.
inline constexpr InputItem par_error_column{"rmc.par", "data file lines", "error column", nullptr,
                                            K::whole,  from(0),           to(999)};
// One word means that a blank ends the name. This is stricter than the_path, reb_file and
// tra_file, which take the rest of a line or the whole of it.
inline constexpr InputItem par_data_file{"rmc.par",   "data file lines",
                                         "file name", nullptr,
                                         K::name,     {},
                                         {},          "",
                                         nullptr,     "one word, at most 31 characters"};
inline constexpr InputItem par_wavelength{"rmc.par", "wavelength line", "wavelength", "set", K::real, {}, {}, "A"};
// Asked per electron set, not per set, so the bound above 0 does not touch x-ray or neutron sets,
// which give the wavelength alone.
inline constexpr InputItem par_voltage{
    "rmc.par", "wavelength line", "acceleration voltage", "electron set", K::real, above(0), {}, "V"};
// The limit ties the mode to the largest intensity. With a mode of 1e-10 intensities may go up to
// 1e15 times 1e-10, which is 1e5; a point of 1e6 would break the rule. A mode of 0 or below has no
// such limit.
inline constexpr InputItem par_set_error{"rmc.par",    "set error line",
                                         "error mode", "set",
                                         K::real,      {},
                                         {},           "",
                                         nullptr,      "any; above 0 with every intensity at most 1e15 times it"};

// ---- rmc.ucc.N, rmc.uc.N ----
inline constexpr InputItem ucc_type{"rmc.ucc.N",
                                    "item 1",
                                    "type",
                                    nullptr,
                                    K::whole,
                                    from_given("the phase's first type #"),
                                    to_given("the phase's last type #")};
// The same column in rmc.uc.N has only the lower bound 1; the phase's first and last type do not
// limit it.
inline constexpr InputItem uc_type{"rmc.uc.N", "item 1", "atom type", nullptr, K::whole, from(1)};
// Fractions of the cell edge, not A as in the configuration's coo_position. No range is set, so a
// position such as -0.1 or 1.2, outside the cell, is accepted.
inline constexpr InputItem ucc_position{"rmc.ucc.N, rmc.uc.N", "items 2, 3, 4", "x, y, z", nullptr, K::real, {}, {},
                                        "cell fractions"};
inline constexpr InputItem ucc_occupancy{
    "rmc.ucc.N, rmc.uc.N", "item 5", "occupancy", nullptr, K::real, from(0), to(1)};
// These columns are listed so that the table covers the whole line, although their values go
// unused. They still have the kind real.
inline constexpr InputItem ucc_fitted{"rmc.ucc.N, rmc.uc.N", "items 6, 7", "u and drift (not read)", nullptr, K::real};

// ---- rmc.coo.N ----
inline constexpr InputItem coo_index{
    "rmc.coo.N", "columns 1-6", "atom index", nullptr, K::whole, {}, {}, "", nullptr, "any (not read by PLOVEN)"};
inline constexpr InputItem coo_type{"rmc.coo.N",
                                    "columns 8-9",
                                    "type",
                                    nullptr,
                                    K::whole,
                                    from_given("the phase's first type #"),
                                    to_given("the phase's last type #")};
// Three numbers share this field: 41 columns hold three of 13 with a blank between them, 3 times
// 13 plus 2. The displacement and the move flag after it are 13 wide as well.
inline constexpr InputItem coo_position{"rmc.coo.N", "columns 11-51", "x, y, z", nullptr, K::real, {}, {}, "A"};
inline constexpr InputItem coo_displacement{"rmc.coo.N", "columns 53-65", "displacement", nullptr, K::real, from(0), {},
                                            "A"};
inline constexpr InputItem coo_flag{"rmc.coo.N", "columns 67-79", "move flag", nullptr, K::real};

// The tools' configurations: substitute and transformation write the type back in two
// columns; teskol looks each type up in teskol.par's tables.
inline constexpr InputItem coo_tool_type{"configuration of substitute, transformation",
                                         "columns 8-9",
                                         "atom type",
                                         nullptr,
                                         K::whole,
                                         from(-9, " (the type field has two columns)"),
                                         to(99, " (the type field has two columns)")};
// Tighter than for the other tools, because the type serves as an index into tables counted from
// 1. With 3 atom types in teskol.par, a configuration that holds type 4 is out of range.
inline constexpr InputItem coo_teskol_type{"configuration of teskol",
                                           "columns 8-9",
                                           "atom type",
                                           nullptr,
                                           K::whole,
                                           from(1),
                                           to_given("teskol.par's # atom types")};

// ---- rmc.con ----
inline constexpr InputItem con_pair{
    "rmc.con", "item 1", "pPDF", nullptr, K::whole, from(1), to_given("the run's # pPDFs")};
inline constexpr InputItem con_lower{"rmc.con", "item 2", "lower radius", nullptr, K::real, from(0), {}, "A"};
// Strictly above the lower radius: equal radii would leave a shell without thickness in which to
// count atoms. vos_region_end and tes_bond_long differ and accept equality.
inline constexpr InputItem con_upper{
    "rmc.con", "item 3", "upper radius", nullptr, K::real, above_given("the lower radius"), {}, "A"};
// A coordination number counts the atoms of a phase, at most 1000000.
inline constexpr InputItem con_number{"rmc.con", "item 4",   "coordination number", nullptr, K::real,
                                      from(0),   to(1000000)};
// With |CN - n| at most 1e6 and 10000 constraints the penalty stays within 4-byte reals.
inline constexpr InputItem con_sigma{"rmc.con", "item 5", "sigma", nullptr, K::real, from(1e-10)};

// ---- rmc.the.N and the FEFF path files ----
inline constexpr InputItem the_type{
    "rmc.the.N", "columns 1-2", "scatterer type", nullptr, K::whole, from(1), to_given("the run's # types")};
// The name runs to the end of the line, so unlike rmc.par's data file names it is not limited to
// one word or to 31 characters.
inline constexpr InputItem the_path{"rmc.the.N", "columns 5 on", "path file",           nullptr, K::name, {}, {},
                                    "",          nullptr,        "the rest of the line"};
// A scattering path leaves the absorber and comes back, so the shortest one, single scattering,
// already has two legs.
inline constexpr InputItem feff_nleg{"FEFF path file", "line after the dashes", "nleg", nullptr, K::whole, from(2)};
inline constexpr InputItem feff_deg{"FEFF path file", "line after the dashes", "degeneracy", nullptr, K::real};
inline constexpr InputItem feff_reff{
    "FEFF path file", "line after the dashes", "reff", nullptr, K::real, above(0), {}, "A"};
inline constexpr InputItem feff_rs_edge{"FEFF path file", "line after the dashes", "rs, edge", nullptr, K::real};
// 118 is the highest atomic number in the periodic table, and it just fits the three columns. The
// item is read on both leg lines.
inline constexpr InputItem feff_atom{
    "FEFF path file", "columns 36-38 of the two leg lines", "atomic number", nullptr, K::whole, from(1), to(118)};
// At least two rows, so that the table spans an interval of k and not a single point; at most 100.
inline constexpr InputItem feff_rows{"FEFF path file", "k table", "k rows", nullptr, K::whole, from(2), to(100)};
// The lower bound moves with the table: k may stay the same from one row to the next but must not
// fall. Rows of 0, 0.05, 0.05 are in order; 0, 0.05, 0.04 are not.
inline constexpr InputItem feff_k{
    "FEFF path file", "k table, column 1", "k", nullptr, K::real, from_given("the k # of the row before"), {}, "1/A"};
// 0 is left out because the damping term of the EXAFS equation, exp(-2R/lambda), divides by the
// mean free path.
inline constexpr InputItem feff_lambda{
    "FEFF path file", "k table, column 6", "mean free path", nullptr, K::real, above(0), {}, "A"};
inline constexpr InputItem feff_columns{"FEFF path file", "k table, columns 2-5, 7", "phases, magnitude, reduction, p",
                                        nullptr, K::real};

// ---- axs.par, deb.par, rie.par: the fitter's layout ----
inline constexpr InputItem fit_cycles{
    "axs.par, deb.par, rie.par", "1", "cycle count", nullptr, K::whole, from(0), {}, "cycles"};
inline constexpr InputItem fit_first{"axs.par, deb.par, rie.par", "2", "first cycle", nullptr, K::whole, from(0)};
inline constexpr InputItem fit_last{"axs.par, deb.par, rie.par", "2", "last cycle", nullptr, K::whole, from(0)};
inline constexpr InputItem fit_interval{"rie.par", "2", "cycle interval", nullptr, K::whole, from(0), {}, "cycles"};
// An interval of 0 is out of range here, although the cycle count, the first and last cycle and
// rie.par's cycle interval may be 0.
inline constexpr InputItem fit_adjust{"axs.par, deb.par, rie.par", "3", "adjust interval", nullptr, K::whole, from(1)};
inline constexpr InputItem fit_ratio{
    "axs.par, deb.par, rie.par", "4", "acceptance ratio", nullptr, K::real, from(0), to(1)};
// 1 is left out by under, while the acceptance ratio above may reach it. A factor of 0.99 passes
// and 1 does not.
inline constexpr InputItem fit_factor{
    "axs.par, deb.par, rie.par", "5", "adjust factor", nullptr, K::real, from(0), under(1)};
inline constexpr InputItem fit_multiplier{
    "axs.par, deb.par, rie.par", "6", "step multiplier", nullptr, K::real, above(0)};
inline constexpr InputItem fit_comment{
    "axs.par, deb.par, rie.par", "7", "comment", nullptr, K::text, {}, {}, "", nullptr, "one line, not blank"};
// The expected value is the row's own number, which no fixed pair of bounds can state, so the rule
// is in words. The third row of the numbering must say 3; a row left out or swapped shows up here.
inline constexpr InputItem fit_index{
    "axs.par, deb.par, rie.par", "rows, item 1", "index", nullptr, K::whole, {}, {}, "", nullptr,
    "the row's number, from 1"};
// One entry stands for three columns. No order between the value, its min and its max is stated
// here.
inline constexpr InputItem fit_values{"axs.par, deb.par, rie.par", "rows, items 2, 3, 4", "value, min, max", nullptr,
                                      K::real};
inline constexpr InputItem fit_step{"axs.par, deb.par, rie.par", "rows, item 5", "step", nullptr, K::real, from(0)};
// A row cannot name itself, which is why this is in words and not a range. In a block of 5 rows,
// row 3 may give 0, 1, 2, 4 or 5.
inline constexpr InputItem fit_correlated{
    "axs.par, deb.par, rie.par",     "rows, item 6", "correlated-with", nullptr, K::whole, {}, {}, "", nullptr,
    "0, or another row of its block"};
inline constexpr InputItem fit_factors{"axs.par, deb.par, rie.par", "rows, items 7, 8", "factor, offset", nullptr,
                                       K::real};
inline constexpr InputItem fit_name{
    "axs.par, deb.par, rie.par", "rows, item 9", "name", nullptr, K::name, {}, {}, "", nullptr,
    "one word, 20 characters"};

// ---- rie.par's blocks ----
inline constexpr InputItem rie_backgrpos{"rie.par", "set row 20", "backgrpos", nullptr,
                                         K::real,   from(1),      {},          "degrees"};
inline constexpr InputItem rie_fraction{"rie.par", "phase row 1", "phasefraction", nullptr, K::real, from(0)};
// Works with rie_fraction as the pair in rmc.par does: one phase may be 0, the total may not, and
// the total need not be 1.
inline constexpr InputItem rie_fraction_sum{"rie.par", "phase rows 1", "sum of the phasefractions",
                                            nullptr,   K::real,        above(0)};
inline constexpr InputItem rie_edge{"rie.par", "phase rows 4, 5, 6", "cell edge", nullptr, K::real, above(0), {}, "A"};
inline constexpr InputItem rie_angle{"rie.par", "phase rows 7, 8, 9", "angle",  nullptr, K::real,
                                     above(0),  under(180),           "degrees"};
inline constexpr InputItem rie_sites{"rie.par", "phase row 10", "site count nsit", nullptr, K::whole, from(1), to(100)};
// The limit is the number of types of the whole run, not of the phase that the site belongs to.
inline constexpr InputItem rie_type{
    "rie.par", "site row 1", "atom type", nullptr, K::whole, from(1), to_given("the run's # types")};
inline constexpr InputItem rie_occupancy{"rie.par", "site row 2", "occupancy", nullptr, K::real, from(0), to(1)};

// ---- rmc.aff.N ----
inline constexpr InputItem aff_values{"rmc.aff.N", "one line per type", "a1 b1 .. a4 b4 c, or a scattering length",
                                      nullptr, K::real};

// ---- voskira.par ----
inline constexpr InputItem vos_title{
    "voskira.par", "1", "title", nullptr, K::text, {}, {}, "", nullptr, "its first 80 characters"};
// voskira has tighter limits than rmc.par: 3 phases against 5, 3 spectra against 9 and 5 atom
// types against 20. An rmc.par within its own limits may thus be too large to carry over.
inline constexpr InputItem vos_phases{"voskira.par", "2", "number of phases", nullptr, K::whole, from(1), to(3)};
inline constexpr InputItem vos_types{"voskira.par", "2", "atom types", "phase", K::whole, from(1)};
inline constexpr InputItem vos_absorbers{
    "voskira.par", "2", "absorber types", "phase", K::whole, from(0), to_given("its # atom types")};
inline constexpr InputItem vos_spectra{"voskira.par", "3", "number of spectra", nullptr, K::whole, from(0), to(3)};
inline constexpr InputItem vos_spectrum{
    "voskira.par", "3", "spectrum", "type", K::whole, from(0), to_given("the # spectra")};
inline constexpr InputItem vos_ntyp{"voskira.par", "4", "number of atom types", nullptr, K::whole, from(1), to(5)};
inline constexpr InputItem vos_kpow{"voskira.par", "5", "k weight", nullptr, K::real};
// One entry covers three lines which rmc.par lists apart as par_e0, par_s02 and par_sig2. The unit
// is left empty because the three do not share one.
inline constexpr InputItem vos_spectrum_values{"voskira.par", "6, 7, 8", "E0 shift, S0^2, SIG2", "spectrum", K::real};
inline constexpr InputItem vos_error{"voskira.par",  "9", "error mode", "spectrum", K::real, {}, {}, "", nullptr,
                                     kErrorModeRange};
inline constexpr InputItem vos_fraction{"voskira.par", "10", "phase fraction", "phase", K::real, from(0)};
inline constexpr InputItem vos_fraction_sum{"voskira.par", "10",    "sum of the phase fractions",
                                            nullptr,       K::real, above(0)};
inline constexpr InputItem vos_density{"voskira.par", "11", "density", "phase", K::real, above(0), {}, "1/A^3"};
// Held to 0 to 1 type by type. No entry here limits the sum over the types, as vos_fraction_sum
// does for the phases.
inline constexpr InputItem vos_concentration{"voskira.par", "12", "molar fraction", "type", K::real, from(0), to(1)};
inline constexpr InputItem vos_header{"voskira.par", "data file lines", "header lines", nullptr, K::whole, from(0)};
inline constexpr InputItem vos_x_column{"voskira.par", "data file lines", "x column", nullptr,
                                        K::whole,      from(1),           to(999)};
inline constexpr InputItem vos_y_column{"voskira.par", "data file lines", "y column", nullptr,
                                        K::whole,      from(1),           to(999)};
inline constexpr InputItem vos_error_column{"voskira.par", "data file lines", "error column", nullptr,
                                            K::whole,      from(0),           to(999)};
inline constexpr InputItem vos_names{
    "voskira.par", "data file lines, pPDF line",     "file name", nullptr, K::name, {}, {}, "",
    nullptr,       "one word, at most 31 characters"};
inline constexpr InputItem vos_region_pair{"voskira.par", "region lines, item 1",       "pPDF", nullptr, K::whole,
                                           from(1),       to_given("the run's # pPDFs")};
inline constexpr InputItem vos_region_start{
    "voskira.par", "region lines, item 2", "start of the region", nullptr, K::real, {}, {}, "A"};
// The end may equal the start, so a region can be a single point; an end below the start is out of
// range.
inline constexpr InputItem vos_region_end{
    "voskira.par", "region lines, item 3", "end of the region", nullptr, K::real, from_given("its start"), {}, "A"};
inline constexpr InputItem vos_region_value{"voskira.par", "region lines, item 4", "value of g(r)", nullptr, K::real};

// ---- reb.par ----
inline constexpr InputItem reb_file{"reb.par", "1", "data file", nullptr, K::name,
                                    {},        {},  "",          nullptr, "the whole line"};
inline constexpr InputItem reb_header{"reb.par", "2", "header lines", nullptr, K::whole, from(0)};
inline constexpr InputItem reb_titles{"reb.par", "2", "title lines", nullptr, K::whole, from(0)};
// The limit is 1024 here against 999 for the data files of rmc.par and voskira.par. The text in
// brackets goes with the bound and tells why a larger number is refused.
inline constexpr InputItem reb_x_column{
    "reb.par", "2", "x column", nullptr, K::whole, from(1), to(1024, " (too many columns)")};
inline constexpr InputItem reb_y_column{
    "reb.par", "2", "y column", nullptr, K::whole, from(1), to(1024, " (too many columns)")};
inline constexpr InputItem reb_bins{"reb.par", "3", "number of bins", nullptr, K::whole, from(1)};
inline constexpr InputItem reb_xmin{"reb.par", "3", "xmin", nullptr, K::real};
// Strictly above xmin, so that the interval is not empty. xmin itself is free and may be negative:
// -1 to 0 is a valid interval.
inline constexpr InputItem reb_xmax{"reb.par", "3", "xmax", nullptr, K::real, above_given("xmin")};
inline constexpr InputItem reb_width{"reb.par", "3", "bin width", nullptr, K::real, above(0)};

// ---- teskol.par ----
inline constexpr InputItem tes_texts{"teskol.par", "1 to 5", "headers, configuration, output base, title", nullptr,
                                     K::text};
inline constexpr InputItem tes_edge{"teskol.par", "6", "cell edge", nullptr, K::real, above(0), {}, "A"};
inline constexpr InputItem tes_angle{"teskol.par", "7", "angle", nullptr, K::real, above(0), under(180), "degrees"};
inline constexpr InputItem tes_cells{"teskol.par", "8", "cells", nullptr, K::whole, from(1)};
// 0 is in range, though the other programs ask for at least one type. The number given here
// becomes the upper bound of tes_bond_type and coo_teskol_type, so with 0 types no type number is
// in range for either.
inline constexpr InputItem tes_types{"teskol.par", "9", "number of atom types", nullptr, K::whole, from(0), to(4)};
inline constexpr InputItem tes_bonds{"teskol.par", "10", "number of bond definitions", nullptr, K::whole,
                                     from(0),      to(4)};
inline constexpr InputItem tes_bond_type{"teskol.par", "bond lines, items 1, 2", "bond type", nullptr, K::whole,
                                         from(1),      to_given("ntyp #")};
inline constexpr InputItem tes_bond_short{
    "teskol.par", "bond lines, item 3", "shortest bond", nullptr, K::real, from(0), {}, "A"};
// Equal to the shortest bond is still in range: 1.6 to 1.6 passes, 1.6 to 1.5 does not.
inline constexpr InputItem tes_bond_long{
    "teskol.par", "bond lines, item 4", "longest bond", nullptr, K::real, from_given("the shortest"), {}, "A"};
inline constexpr InputItem tes_dcut{"teskol.par", "after the bonds", "dcut", nullptr, K::real, {}, {}, "A"};
inline constexpr InputItem tes_periodic{"teskol.par", "next", "periodic", nullptr, K::logical};
// In words because no letter is refused: s and b choose a region, and any other letter takes every
// atom. A mistyped letter therefore selects the whole configuration instead of raising an error.
inline constexpr InputItem tes_mode{"teskol.par",
                                    "next",
                                    "selection mode",
                                    nullptr,
                                    K::letter,
                                    {},
                                    {},
                                    "",
                                    nullptr,
                                    "s (a sphere), b (a box) or another letter (every atom)"};
inline constexpr InputItem tes_region{"teskol.par", "next three", "r, centre, corners", nullptr, K::real, {}, {}, "A"};
inline constexpr InputItem tes_display{"teskol.par", "per type", "symbol; p1 to p5", nullptr, K::real};

// ---- transfo.par ----
inline constexpr InputItem tra_file{"transfo.par",   "1", "configuration", nullptr, K::name, {}, {}, "", nullptr,
                                    "the whole line"};
// After the letters and the unused range in words comes one more text, the item's own message for
// a letter outside the list. The nullptr between them keeps that message out of the place of the
// range. The transformation and output modes are built the same way.
inline constexpr InputItem tra_input{"transfo.par", "2",     "input mode",         nullptr, K::letter, {}, {}, "",
                                     "xa",          nullptr, "no such intput mode"};
inline constexpr InputItem tra_transform{
    "transfo.par", "3",     "transformation mode",        nullptr, K::letter, {}, {}, "",
    "co",          nullptr, "no such transformation mode"};
inline constexpr InputItem tra_output{"transfo.par", "4",     "output mode",        nullptr, K::letter, {}, {}, "",
                                      "xa",          nullptr, "no such output mode"};
// Applies in input mode a alone, so with mode x this line of the table does not concern the file.
inline constexpr InputItem tra_counts{"transfo.par", "5 (input mode a)", "atom count", nullptr, K::whole, from(0)};
inline constexpr InputItem tra_edge{"transfo.par", "6, 7, 8", "cell edge", nullptr, K::real, above(0), {}, "A"};
inline constexpr InputItem tra_cells{"transfo.par", "9, 10, 11", "cells", nullptr, K::whole, from(1)};
inline constexpr InputItem tra_angle{"transfo.par", "12, 13, 14", "angle",    nullptr,
                                     K::real,       above(0),     under(180), "degrees"};

// ---- the tools' answers at the terminal ----
inline constexpr InputItem for_type{"forsande, at the terminal",
                                    "order number for scatterer",
                                    "atom type",
                                    "potential",
                                    K::whole,
                                    from(1),
                                    to_given("the # potentials of feff.inp")};
// No number is refused, so the bounds stay empty and the words tell what becomes of it: 5 is taken
// as 2, and 0 or -3 as 1.
inline constexpr InputItem dul_samples{"dulmet, at the terminal",
                                       "analyse one or two pdfs",
                                       "number of samples",
                                       nullptr,
                                       K::whole,
                                       {},
                                       {},
                                       "",
                                       nullptr,
                                       "1 or 2: above 2 taken as 2, below 1 as 1"};
inline constexpr InputItem dul_pdfs{
    "dulmet, at the terminal", "number of pdfs in file", "number of pdfs", nullptr, K::whole, from(1), to(10)};
// Asked per sample, and the limit is that of the sample's own file. If one file has 3 pdfs and the
// other 6, the answer 5 is good for the second sample only.
inline constexpr InputItem dul_pdf{
    "dulmet, at the terminal",    "number of pdf to analyze", "pdf", "sample", K::whole, from(1),
    to_given("its file's # pdfs")};
inline constexpr InputItem dul_constraints{"dulmet, at the terminal", "number of constraints", "constraints", "sample",
                                           K::whole};
inline constexpr InputItem dul_window{
    "dulmet, at the terminal", "rmin, rmax", "rmin, rmax", nullptr, K::real, {}, {}, "A"};
// The closing questions: y or n, in either case; anything else is asked again.
inline constexpr InputItem dul_more_same{"dulmet, at the terminal",
                                         "more analysis of the same data set(s) ?",
                                         "more analysis",
                                         nullptr,
                                         K::letter,
                                         {},
                                         {},
                                         "",
                                         "yYnN"};
inline constexpr InputItem dul_more_other{"dulmet, at the terminal",
                                          "more analysis of the other data set(s) ?",
                                          "more analysis",
                                          nullptr,
                                          K::letter,
                                          {},
                                          {},
                                          "",
                                          "yYnN"};
inline constexpr InputItem qui_types{
    "quimbrel, at the terminal", "number of atom types", "number of atom types", nullptr, K::whole, from(1), to(3)};
// 0 is left out, unlike the molar fractions of voskira.par: a type that is counted must also be
// present. 1 is allowed, as a single type needs it.
inline constexpr InputItem qui_concentration{
    "quimbrel, at the terminal", "concentrations for", "concentration", "type", K::real, above(0), to(1)};
inline constexpr InputItem sub_fraction{"substitute, at the terminal",
                                        "fraction of atoms type 1 to substitute",
                                        "fraction",
                                        nullptr,
                                        K::real,
                                        from(0),
                                        to(1)};
inline constexpr InputItem cyl_radius{"cylinder, at the terminal",
                                      "cylinder radius (in a and b direction",
                                      "cylinder radius",
                                      nullptr,
                                      K::real,
                                      above(0),
                                      {},
                                      "A"};
// The radius and the height are above 0 while the shell may be 0: the first two give the cylinder
// its size, and the third only adds to the cut.
inline constexpr InputItem cyl_height{"cylinder, at the terminal",
                                      "cylinder height (in c direction)",
                                      "cylinder height",
                                      nullptr,
                                      K::real,
                                      above(0),
                                      {},
                                      "A"};
// A shell of 0 terminates nothing: the cut alone.
inline constexpr InputItem cyl_shell{"cylinder, at the terminal",
                                     "thickness of termination shell",
                                     "shell thickness",
                                     nullptr,
                                     K::real,
                                     from(0),
                                     {},
                                     "A"};
// The terminating atoms are written with type B in the two columns of the type field.
inline constexpr InputItem cyl_types{"cylinder, at the terminal",
                                     "terminate atom type, by atom type",
                                     "atom type",
                                     nullptr,
                                     K::whole,
                                     from(1),
                                     to(99, " (the type field has two columns)")};
// Must be above 0, since at 0 the terminating atom would sit on the atom it terminates.
inline constexpr InputItem cyl_distance{
    "cylinder, at the terminal", "at a distance of", "terminating distance", nullptr, K::real, above(0), {}, "A"};
// The limit is the size of the table that holds the widths asked for next, so raising it calls for
// a larger table as well.
inline constexpr InputItem cyl_ntyp{"cylinder, at the terminal",
                                    "number of types of atoms",
                                    "number of types of atoms",
                                    nullptr,
                                    K::whole,
                                    from(0),
                                    to(16, " (the width table's room)")};
inline constexpr InputItem cyl_width{"cylinder, at the terminal",
                                     "root mean square displacement of atom types",
                                     "width",
                                     "type",
                                     K::real,
                                     from(0),
                                     {},
                                     "A"};
// The limit belongs to another program: it follows par_sets, so that holmidran does not write more
// sets than PLOVEN can read. hol_phases follows par_phases in the same way.
inline constexpr InputItem hol_patterns{"holmidran, at the terminal",
                                        "number of diffractograms",
                                        "number of diffractograms",
                                        nullptr,
                                        K::whole,
                                        from(0),
                                        to(9, " (the sets PLOVEN reads)")};
inline constexpr InputItem hol_phases{"holmidran, at the terminal",
                                      "number of crystallographic phases",
                                      "number of crystallographic phases",
                                      nullptr,
                                      K::whole,
                                      from(1),
                                      to(5, " (the phases PLOVEN reads)")};
inline constexpr InputItem pan_radius{
    "pandrel, at the terminal", "sphere radius", "sphere radius", nullptr, K::real, above(0), {}, "A"};
// One prompt takes four values, three real coordinates and a whole type. They have two entries
// with the same question because their kinds differ.
inline constexpr InputItem pan_centre{
    "pandrel, at the terminal", "central atom coordinate (x,y,z),itype", "x, y, z", nullptr, K::real, {}, {}, "A"};
inline constexpr InputItem pan_type{"pandrel, at the terminal", "central atom coordinate (x,y,z),itype", "itype",
                                    nullptr, K::whole};
// A box of 0 takes the atom at the very place typed.
inline constexpr InputItem pan_box{
    "pandrel, at the terminal", "central atom search box", "search box", nullptr, K::real, from(0), {}, "A"};
// Both cases are listed letter by letter, so N and n are both accepted; the modes of rmc.par and
// transfo.par list small letters only.
inline constexpr InputItem lor_mode{
    "lorvane, at the terminal", "(n)ormal rmc or (a)xs fit", "fit mode", nullptr, K::letter, {}, {}, "", "nNaA"};
inline constexpr InputItem lor_kpow{"lorvane, at the terminal", "power of k in rmc analysis", "k weight", nullptr,
                                    K::real};

}  // namespace common::items

// The number fields of orvo's records, in one table that their writers and readers both
// take: the history records of the column data file (line 3's FEFF record and mean error,
// the edge fit's E0 and width, the transforms' windows) and the rows of the fit results
// file that "re" of the fit dialogue reads back. Each field has its file, line, name, kind
// and range (an InputItem) and its columns (a FieldRoom): the writer puts the value into
// the room, the blank of its label included, so that a value too wide for the columns of
// the old layout ("reff=12.548", "kpower:10.0") is written, and read back, whole.
#pragma once
#include <span>
#include <string>

#include "common/freefmt.h"
#include "common/items.h"

namespace kernels {

struct RecordField {
  common::InputItem item;
  common::FieldRoom at;
  char form;       // written as Fw.d ('F'), Gw.d ('G') or Iw ('I'), w the room's width
  int digits = 0;  // d
};

// The value as the field is written: its room's columns, from the label's blank on.
std::string field_text(const RecordField& f, double v);
// The field's value on a line: the number in its room (read_room: a blank room is refused
// unless the layout may leave it blank), and within the item's range; given holds the
// bound a field has from another of its record ("kmax above kmin"). v is left as it was
// on a fault.
[[nodiscard]] common::TokenFault read_record_field(std::string_view line, const RecordField& f, float& v,
                                                   common::GivenBounds given = {});
[[nodiscard]] common::TokenFault read_record_field(std::string_view line, const RecordField& f, int& v,
                                                   common::GivenBounds given = {});

namespace fields {

using common::above;
using common::above_given;
using common::from;
using common::to;
using K = common::ItemKind;
inline constexpr const char* DATA = "column data file";
inline constexpr const char* RESULTS = "fit results file";

// History line 3 (file line 5), "input: fefchi: deg= 9.0 reff= 2.548 s02= 1.000 sig2=  0.5000E-02".
inline constexpr RecordField feff_n{
    {DATA, "5 (history line 3), FEFF record", "degeneracy", nullptr, K::real, from(0), to(99.9)}, {21, 3, 1}, 'F', 1};
inline constexpr RecordField feff_r{
    {DATA, "5 (history line 3), FEFF record", "distance", nullptr, K::real, from(0), to(99.999), "A"},
    {31, 5, 1},
    'F',
    3};
inline constexpr RecordField feff_sig2{
    {DATA, "5 (history line 3), FEFF record", "sigma^2", nullptr, K::real, {}, {}, "A^2"}, {54, 11, 1}, 'G', 4};
// Any other record of line 3 holds the mean absolute error in columns 40-52; the
// multi-file imports' set count follows it directly.
inline constexpr RecordField mean_error{
    {DATA, "5 (history line 3), other records", "mean error", nullptr, K::real, from(0)}, {40, 13, 0, true}, 'G', 6};
// "E0fit: E0= " and "E0fit: width= " (history lines 6 and 7).
inline constexpr RecordField edge_e0{
    {DATA, "8 (history line 6), \"E0fit: E0=\"", "E0", nullptr, K::real, above(0), {}, "eV"}, {12, 13, 1}, 'G', 6};
inline constexpr RecordField edge_width{
    {DATA, "9 (history line 7), \"E0fit: width=\"", "edge width", nullptr, K::real, from(0), {}, "eV"},
    {15, 13, 1},
    'G',
    6};
// "fft: kpower: 3.0 kmin=   2.500     kmax=   14.00    hanning fract.:  0.1000" (history line 12).
inline constexpr RecordField fft_power{
    {DATA, "14 (history line 12), \"fft: kpower:\"", "k power", nullptr, K::real, from(-9.9), to(99.9)},
    {14, 3, 1},
    'F',
    1};
inline constexpr RecordField fft_kmin{
    {DATA, "14 (history line 12), \"fft: kpower:\"", "kmin", nullptr, K::real, from(0), {}, "1/A"},
    {24, 11, 1},
    'G',
    4};
inline constexpr RecordField fft_kmax{
    {DATA, "14 (history line 12), \"fft: kpower:\"", "kmax", nullptr, K::real, above_given("kmin (#)"), {}, "1/A"},
    {42, 11, 1, true},
    'G',
    4};
inline constexpr RecordField fft_param{
    {DATA, "14 (history line 12), \"fft: kpower:\"", "window parameter", nullptr, K::real, from(0)},
    {69, 11, 1},
    'G',
    4};
// "bft: Rpower: 0.0 Rmin=   1.900     Rmax=   3.200    hanning fract.:   0.000" (history line 15).
inline constexpr RecordField bft_rmin{
    {DATA, "17 (history line 15), \"bft: Rpower:\"", "Rmin", nullptr, K::real, from(0), {}, "A"}, {24, 11, 1}, 'G', 4};
inline constexpr RecordField bft_rmax{
    {DATA, "17 (history line 15), \"bft: Rpower:\"", "Rmax", nullptr, K::real, above_given("Rmin (#)"), {}, "A"},
    {42, 11, 1, true},
    'G',
    4};

// The fit results file: the counts of line 14, then the rows of the free and the fixed
// parameters. A free row without limits leaves their rooms blank, a fixed row that
// follows no parameter its partner, offset and slope: blank there is 0.
inline constexpr RecordField results_count[4] = {
    {{RESULTS, "14", "number of parameters", nullptr, K::whole, from(0), to(30)}, {57, 2, 1}, 'I'},
    {{RESULTS, "14", "free parameters", nullptr, K::whole, from(0), to(30)}, {60, 2, 1}, 'I'},
    {{RESULTS, "14", "correlated parameters", nullptr, K::whole, from(0), to(30)}, {63, 2, 1}, 'I'},
    {{RESULTS, "14", "confined parameters", nullptr, K::whole, from(0), to(30)}, {66, 2, 1}, 'I'},
};
inline constexpr RecordField results_index{
    {RESULTS, "free and fixed rows", "parameter number", nullptr, K::whole, from(1), to(30)}, {23, 2, 0, true}, 'I'};
inline constexpr RecordField results_free_value{{RESULTS, "free rows", "value", nullptr, K::real}, {28, 13, 2}, 'G', 6};
inline constexpr RecordField results_lower{
    {RESULTS, "free rows", "lower limit", nullptr, K::real}, {54, 11, 0, true, true}, 'G', 4};
inline constexpr RecordField results_upper{
    {RESULTS, "free rows", "upper limit", nullptr, K::real}, {67, 11, 1, true, true}, 'G', 4};
inline constexpr RecordField results_fixed_value{
    {RESULTS, "fixed rows", "value", nullptr, K::real}, {27, 13, 1}, 'G', 6};
inline constexpr RecordField results_partner{
    {RESULTS, "fixed rows", "correlation partner", nullptr, K::whole, from(0), to(30)}, {64, 2, 0, true, true}, 'I'};
inline constexpr RecordField results_offset{
    {RESULTS, "fixed rows", "offset", nullptr, K::real}, {68, 11, 1, true, true}, 'G', 4};
inline constexpr RecordField results_slope{
    {RESULTS, "fixed rows", "slope", nullptr, K::real}, {81, 11, 1, false, true}, 'G', 4};

}  // namespace fields

// Every field of the table, in the order above.
std::span<const RecordField* const> record_fields();

}  // namespace kernels

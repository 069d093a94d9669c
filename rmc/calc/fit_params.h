// The parameter files of the Monte Carlo fitter ("deb.par", "axs.par", "rie.par") and the
// result files of every fit ("deb.fit", "axs.fit", "rie.fit"): a head of fit settings, a
// comment line, then one row per parameter.
#pragma once
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/array.h"
#include "common/freefmt.h"

namespace rmc {

// The head of a parameter file, the same eight settings in all three files (rie.par
// names them ncycr, ncycsr, ncycer, ncycex, nadjst, acrtio, adjst, atmov).
struct McFitSettings {
  int ngmcyc = 0;        // fitter cycles of one refinement
  int ncycs = 0;         // first RMC cycle of the refinement window
  int ncyce = 0;         // last RMC cycle of the window
  int ncycex = 0;        // cycle interval within the window: read from rie.par only, 0 in deb.fit and axs.fit
  int gnadjst = 0;       // trials between two adjustments of the step multiplier
  float gacrtio = 0.0f;  // acceptance ratio the adjustments aim at
  float gadjst = 0.0f;   // relative change of the multiplier at an adjustment
  float atmov = 0.0f;    // step multiplier: a parameter's step is its PMOV times atmov
};

// Rows per spectrum of "axs.par" (the AXAFS part) and per scattering set of "deb.par"
// (the scale and the background).
inline constexpr int kAxafsParameters = 6;
inline constexpr int kBackgroundParameters = 8;

// One parameter row: index, value, minimum, maximum, step, correlated-with index,
// factor, offset, name (20 characters, blank-padded).
struct ParameterRow {
  int index = 0;
  float value = 0.0f, pmin = 0.0f, pmax = 0.0f, pmov = 0.0f;
  int icrr = 0;
  float acrr = 0.0f, bcrr = 0.0f;
  std::string name;
};

// One line of a parameter file read alone, blank lines before it passed over; after its
// values the rest of the line is a comment. A line is never completed from the next (the
// next row's numbers would be taken for this one's): one short of the numbers is an
// error, and so is one with a token refused; fault says why ("only 5 of 8 numbers",
// "decimal comma: 1,5"). A line that holds every number but not the text after them
// reads, the text left as it was. end_of_file when no line is left.
common::FreeStatus parameter_line(common::FreeReads& in, const std::vector<common::FreeItem>& items, std::string& fault,
                                  std::size_t holds = 0);
// Reads one row as parameter_line does (the name is one word or a quoted text, cut to 20
// characters; a row without one gets a blank name). A name that is a number is an error:
// the row holds one number too many, its values after it shifted.
common::FreeStatus rietveld_parameter_line(common::FreeReads& in, ParameterRow& row, std::string& fault);
// "WARNING: more items than read in line: N of FILE" on the log and the terminal, when
// the line read last goes on with a number after the values it holds.
void warn_more_items(std::ostream& log, std::ostream& term, const common::FreeReads& in, const std::string& file);
// Why the fitter's cycle count of line 1 is refused: "cycle count below 0: -10"; empty for
// 0 or more.
std::string cycle_count_fault(int ngmcyc);
// A head line's value outside its range, as just read from the line's text: fitter
// cycles and the window's first and last cycle from 0; rie.par's interval (with_interval)
// from 0 (0 runs every cycle of the window); the adjust interval from 1; the acceptance
// ratio from 0 to 1; the adjust factor from 0 and below 1 (at 1 a step is lost for good);
// the step multiplier above 0. No fault when all lie within.
common::TokenFault head_range_fault(int line, const McFitSettings& st, std::string_view text, bool with_interval);
// A parameter row's step below 0 (it would never move, as one of 0): its fault, or none.
common::TokenFault row_range_fault(const ParameterRow& row, std::string_view text);
// Why a parameter file that ends inside its last line is refused: the suite writes
// them (rie.par.0, the .fit files) with every line ended.
std::string cut_parameter_file(const std::string& routine, const std::string& file);
// The stop of a row whose index is not the running row number `expected`: the index read
// and its position (within its set, or in the whole table), then the line of the file
// that holds it.
std::string index_inconsistent(int index, int position, int expected, int line, const std::string& file);

// The row in the fixed columns (1x,i6,4(1x,g13.6),1x,i6,2(1x,g13.6),a20). With
// blank_before_name one blank separates the offset from the name, so an offset in
// exponent form cannot fuse with it (the result files write it so). With exact_value the
// value takes 16 columns in general notation with the fewest significant digits, 6 to 9,
// that read back as the same 4-byte real, so that a result file read as the parameter
// file starts where the fit ended.
std::string parameter_line_text(const ParameterRow& row, bool blank_before_name, bool exact_value = false);

// One set's rows as the fitter moves them: npar values with their limits, steps and
// correlations (indices 1-based within the set), and the errors a refinement returns.
struct FitParameters {
  int npar = 0;
  float* para = nullptr;
  const float* pmin = nullptr;
  const float* pmax = nullptr;
  const float* pmov = nullptr;
  float* perr = nullptr;
  const int* icrr = nullptr;
  const float* acrr = nullptr;
  const float* bcrr = nullptr;
};

// The rows that follow another (icrr: the row followed, 1-based, 0 for none), each after
// the row it follows, so that a chain resolves whatever the order of its rows. Rows that
// follow one another in a cycle have no value to take: cycle then holds them (1-based),
// each followed by the row it follows, and rows is empty. An index outside 1..size counts
// as none (the readers refuse it).
struct CorrelationOrder {
  std::vector<int> rows;   // 0-based
  std::vector<int> cycle;  // 1-based
};
CorrelationOrder correlation_order(std::span<const int> icrr);
// "row 25 follows 26, 26 follows 25": what a cycle of correlation_order is.
std::string cycle_text(const std::vector<int>& cycle);

// The rows of a parameter file, one column of rows per set (or spectrum): element
// (r, s) is row r + 1 of set s + 1. The AXAFS table of "axs.par" has the rows IPAR ..
// PNAM, the scattering table of "deb.par" IPARD .. PNAMD, the Rietveld table of "rie.par"
// IPARR .. PNAMR (one column).
struct ParameterTable {
  common::Array<int> IPAR;          // index of the row as the file numbers it
  common::Array<float> PARA;        // value
  common::Array<float> PMIN, PMAX;  // limits: a trial value must lie strictly between them
  common::Array<float> PMOV;        // step; 0 keeps the parameter fixed
  common::Array<int> ICRR;          // row of the same set the parameter follows, 0 for none
  common::Array<float> ACRR, BCRR;  // a following row is ACRR times the row it follows plus BCRR
  common::Array<float> PERR;        // error of the value after the last refinement
  common::Array<std::string> PNAM;  // name, 20 characters

  // rows x sets, every element zero (names empty).
  void resize(std::size_t rows, std::size_t sets);
  int rows() const { return static_cast<int>(PARA.extent(0)); }
  int sets() const { return static_cast<int>(PARA.extent(1)); }
  // The first npar rows of set s (0-based) for the fitter.
  FitParameters fit(int s, int npar);
  // Row r of set s (0-based), and the row stored there.
  ParameterRow row(int r, int s) const;
  void set_row(int r, int s, const ParameterRow& row);
};

// A parameter file as a run holds it: the settings of its head and its rows.
struct ParameterFile {
  McFitSettings settings;
  ParameterTable table;
};

// Reads npar rows per set for sets 1..nsets: the head into settings, the rows into the
// table. Correlated rows get step 0 (reported on term). Stops on a short or unreadable
// file, npar or nsets beyond the table, a row index out of sequence, or a correlation
// index outside 1..npar or equal to the row's own position.
void read_fit_file(std::ostream& log, std::ostream& term, int nsets, int npar, ParameterTable& table,
                   McFitSettings& settings, const std::string& name);

// Writes the settings and npar rows per set, replacing the file; correlated rows with
// step 0, every value exact. An open or write failure stops the run naming the file, which
// stays as it was.
void write_fit_file(std::ostream& log, int nsets, int npar, const ParameterTable& table, const McFitSettings& settings,
                    const std::string& name);

}  // namespace rmc

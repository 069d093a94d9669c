// The steps shared by the structure fits ("st", "ge", "an", "nu"): filtered chi(k) of the
// current data set fitted against amplitude and phase functions of reference sets.
//
// A command makes one StructFit on the data set and runs the steps in order; each step
// that talks returns an Outcome: taken, and the command goes on, or the command's end
// (left: the step has already written the command's exit line). "st", "ge" and "an" run
// the whole road with run_shell_fit; "nu" calls the steps one by one around its own.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/freefmt.h"
#include "kernels/dataset.h"
#include "kernels/history.h"
#include "orvo/exafs/state.h"
#include "orvo/fit/fit.h"
#include "orvo/fit/state.h"
#include "orvo/shell/context.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// k^2 = C_ENERGY (E - E0) in 1/A^2 and eV: the energy-shift term c E R / k of the models.
inline constexpr float C_ENERGY = 0.262467f;

struct StructFit {
  // command: the routine's name in capitals ("EXAFIT"): "EXAFIT: exit", "EXAFIT ERROR: ...".
  // ld: leading dimension of the reference table.
  StructFit(Context& ctx, FitState& fs, FftState& ft, DataSet& ds, std::string_view command, int ld);

  Context& ctx;
  FitState& fs;
  FftState& ft;  // the residual's transform
  DataSet& ds;
  std::string command;

  // The selected points as the engine gets them and hands them back.
  std::vector<float> sk, sy, se;
  int nsel = 0;
  float power = 3.0f;
  float kmin = 0.0f, kmax = 0.0f;
  int nind = 0;
  std::string stem;  // copy of the stored name; the writers' dialogues may change it

  // Parameters, names (20 characters) and the reference constants.
  int np = 0;
  std::array<std::string, FIT_MAX_PARAMETERS> names;
  std::array<float, FIT_MAX_PARAMETERS> p{}, con{}, perr{};

  // Reference table: value j of selected point m at table[m * ld + j]; shell i (from 1)
  // has the magnitude times k^power in value 2i-2 and the phase in value 2i-1.
  int ld;
  int nsh = 0;
  std::vector<float> table;
  std::vector<std::string> ref_names;  // stored name of each shell's reference set
  DataSet ref;                         // the reference set last read

  // Writes the exit line; leave returns Outcome::left.
  void exit_line();
  Outcome leave();
  // "<command> ERROR: " and the text.
  void error(std::string_view text);
  // The same line, ending the command: Outcome::refused for its data, Outcome::failed for a
  // step of its work.
  [[nodiscard]] Outcome refuse(std::string_view text);
  [[nodiscard]] Outcome fail(std::string_view text);
  // After a fit dialogue that made no fit: "<command>: no fit made: " and the text,
  // Outcome::no_result.
  [[nodiscard]] Outcome no_fit(std::string_view text);
  // Shows the question and reads the answer; false when left (exit line written). yes:
  // the answer was exactly the letter.
  bool ask(const common::FreeLine& question, std::string_view letter, bool& yes);

  // Appends a parameter: name prefix + shell digit + closing text (no digit when shell
  // is 0), cut or padded to 20; its start value is also its constant.
  void add_parameter(std::string_view prefix, int shell, std::string_view closing, float start);
};

// The opening: columns cleared, the data type checked, the k power asked and applied,
// the weighted data plotted. The command writes its banner first. blank_lines: the type
// warning and the power question come after an empty line. no_result when the data are
// declined, refused when they cannot be fitted (fewer than 3 rows, set too small).
[[nodiscard]] Outcome start_fit(StructFit& f, bool blank_lines = true);
// The k range (defaults kmin, kmax as f holds them), the selection and the
// number of independent points from the back-transform window.
[[nodiscard]] Outcome select_points(StructFit& f);
// The shell count: the first line (as shown) and the prompt, asked until 1 to
// max_shells is typed.
[[nodiscard]] Outcome ask_shell_count(StructFit& f, const std::string& first_line, std::string_view prompt,
                                      int max_shells);
// The reference-table values of the shells in use cleared.
void clear_table(StructFit& f, int columns);
// One reference (shell from 1, 0 for the single reference of "nu"): read
// until accepted, then checked against the selection. narrowed when the range had to be
// narrowed (kmin, kmax set to the common range): the k range is asked again.
// blank_after_read: an empty line between the reader and the question.
[[nodiscard]] Outcome read_reference_set(StructFit& f, int shell, std::string_view header, bool& narrowed,
                                         bool blank_after_read = false);
// Table values first_column (0-based) and first_column+1 of every selected point
// from the reference set last read.
void fill_table(StructFit& f, int first_column);
// N, R and s2 of the reference last read from its FEFF record, for a model that divides by
// N and R: false, with a warning saying why where the record holds none to take, when
// they are to be typed.
[[nodiscard]] bool feff_constants(StructFit& f, kernels::FeffRecord& rec);
// N, R and s2 of the reference last read into con and p at positions n_at, n_at+1
// and n_at+2 (0-based), from its FEFF record or typed.
[[nodiscard]] Outcome reference_constants(StructFit& f, int shell, int n_at);
// The model column cleared and the engine's dialogue run: taken when it made a fit, else
// no_result ("<command>: no fit made: " and without_fit).
[[nodiscard]] Outcome run_engine(StructFit& f, const fit_callback& model, const std::string& fitname, int ncon,
                                 int ncol, std::string_view without_fit = "data unchanged");
// Rows 0..rows-1 of five columns written as a data file of the type, with the data set's
// title and history, under the stored-name copy (which becomes the name written, and the
// set's name once written).
// Left when the user left the writer's questions; a file that could not be written is
// said and the command goes on (taken): the fit stays, under the name it had.
[[nodiscard]] Outcome save_columns(StructFit& f, int rows, const std::array<const float*, 5>& columns,
                                   const std::array<std::string, 5>& labels, std::string_view type);
// After the engine: the data set gets the selection, the fit and the residual, the type,
// and the offer to save them.
[[nodiscard]] Outcome store_fit(StructFit& f, std::string_view type);
// The residual's weighting removed and its transform offered; a transform that fails
// leaves the residual over k, and the fit goes on.
[[nodiscard]] Outcome residual_transform(StructFit& f, std::string_view type);
// Lines appended to the results file the engine wrote for the fit. One that is missing
// or cannot be written is said, "<command> ERROR: file not found <name>" or "...
// ERROR: results not added to <name>"; the fit stays.
void append_results(StructFit& f, const std::vector<std::string>& lines);
// The head of the results block: the k power and the title of the constants.
std::vector<std::string> results_head(const StructFit& f);
// The reference block of the results file: the head and, for each shell, its
// reference's name and the constants at n_at(shell), +1, +2.
std::vector<std::string> reference_block(const StructFit& f, const std::function<int(int)>& n_at);

// The road of "st", "ge" and "an" with what each command adds.
struct ShellFit {
  std::string_view shell_line, shell_prompt;  // the shell-count question
  int max_shells = 1;
  std::function<int(const StructFit&)> recommended;
  // The parameter list of n shells (and any global ones).
  std::function<void(StructFit&, int)> parameters;
  // Position (0-based) of shell i's N; R and s2 follow it.
  std::function<int(int)> n_at;
  // After the references (the exponent of "an"); may set fitname and the types.
  std::function<Outcome(StructFit&)> after_references;
  // Between the engine and the storing of the fit (the distribution of "an").
  std::function<Outcome(StructFit&)> after_fit;
  fit_callback model;
  std::string fitname, fit_type, residual_type;
};
// The command writes its banner (and asks its own opening question) first.
Outcome run_shell_fit(StructFit& f, ShellFit& sf);

}  // namespace orvo

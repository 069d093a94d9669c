// Inside the fit engine: its working records and the routines of the dialogue, the
// parameter editors, the two back ends and the fit report.
#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/console.h"

#include "orvo/fit/fit.h"
#include "orvo/fit/marquardt.h"
#include "orvo/fit/parameters.h"
#include "orvo/fit/state.h"
#include "orvo/shell/ask.h"
#include "orvo/shell/context.h"

namespace orvo {

// One call of `fit`: the caller's problem and the engine's records.
struct Dialogue {
  Context& ctx;
  FitState& fs;
  FitSession& s;
  FitParameters& par;
  FitProblem& pb;
  FitPoints& pt;              // pb.points
  FitParameterTable& values;  // pb.parameters
  FitPoints entry;            // the points as handed in: count and range for "sa"
  std::string fitname;        // 20
  std::string title;          // 80

  int np() const { return par.np; }
  int ncon() const { return static_cast<int>(pb.constants.size()); }
  const fit_model_fn& model_fn() const { return std::get<fit_model_fn>(pb.model); }
  const fit_basis_fn& basis_fn() const { return std::get<fit_basis_fn>(pb.model); }
  const float* table() const { return s.selected_table.data(); }
  // The model at values a (which it may normalise) for the first n selected points.
  void run_model(int n, float* a, const float* x, float* ymod) const {
    model_fn()(n, np(), ncon(), pb.table.ld, pb.table.ncol, table(), pb.constants.data(), a, x, ymod, fitname);
  }
  // Row i of the table handed in, as row k of the selection.
  void select_row(int k, int i) {
    const int ld = pb.table.ld;
    for (int j = 0; j < pb.table.ncol; ++j) s.selected_table[k * ld + j] = pb.table.values[i * ld + j];
  }
};

// A question of the dialogue whose answer must be finite numbers: "nan" and "inf" are
// refused and the question is shown again.
template <class... T>
void ask_finite(Context& ctx, const std::string& line, T&... values) {
  NumberQuestion q{line};
  q.finite = true;
  ask_numbers(ctx, q, std::vector<common::FreeItem>{&values...});
}

// ---- the dialogue (fit.cpp)
// The dialogue's sub-commands return their outcome: one that is not taken is put back
// whole by the dialogue.
void fitini(Dialogue& d, char mode);
// The results file's name from the stored name and the fit name, as at the entry.
void name_results(Dialogue& d);
// "na": the results file's name confirmed or another stored name given for it.
Outcome namfit(Dialogue& d);
Outcome range(Dialogue& d);
// "si": the model (simuln) or the basis sum (simull) at the current values, not fitted;
// refused without points.
Outcome simuln(Dialogue& d);
Outcome simull(Dialogue& d);
Outcome fitctr(Context& ctx);
Outcome fiterr(Context& ctx);

// ---- parameter editing (editing.cpp)
Outcome parval(Dialogue& d);
Outcome parfix(Dialogue& d);
Outcome parcor(Dialogue& d);
Outcome parcon(Dialogue& d);

// ---- back ends: taken when the fit ran to its end (fit_made), no_result when declined
// at the dof question, refused without points, left at a question.
Outcome fitn(Dialogue& d);  // Levenberg-Marquardt
Outcome fitl(Dialogue& d);  // singular value decomposition

// No point selected: nothing to fit or simulate. True (with the message) when so.
bool no_points(Dialogue& d);
// The question when dof < 1. 1: go on (dof may have become 1), 0: give up, -1: left.
int dof_question(Dialogue& d, int& dof, const char* exit_message);
// data, model, residual and error of the selected points as the fits plot them.
void plot_fit(Dialogue& d);
// R in percent; sum |residual| (with the message) when every ordinate is 0.
float r_factor(Dialogue& d, const char* norm_message);

// ---- the fit report (report.cpp)
struct FitReport {
  FitParameters par;  // counts, lista, limits and correlations as the report shows them
  float convergence_criterion = 0.0f, finite_difference = 0.0f;
  int dof = 0, confidence_limit = 2, steps = 0;
  float lambda = 0.0f, chi = 0.0f, r = 0.0f, q = 0.0f;
  int converged = 0;
  std::span<const std::string> names;
  std::span<const float> values, errors;
  const float* corr = nullptr;  // LM_LD x LM_LD by parameter numbers
  int n = 0, nind = 0;
  float xmin = 0.0f, xmax = 0.0f;
  std::string fitname, method, results_name, title, version;
  float error_mode = 0.0f;
  std::string time, date;  // of the moment of writing
};

inline const char* const LM_METHOD = "Levenberg-Marquardt";
inline const char* const SVD_METHOD = "singular value decomposition linear least square fit";

// The fit report as lines, without line ends, for the terminal or the results file.
std::vector<std::string> fitwin(const FitReport& r);
// A report of the dialogue's current state, statistics from the caller.
FitReport make_report(Dialogue& d, const char* method);
// To the terminal; to the results file (rewritten from its start): false on failure.
void report_to_screen(Dialogue& d, FitReport r);
// asked: the file as the overwrite question found it, when one was asked.
[[nodiscard]] bool report_to_file(Dialogue& d, FitReport r, const common::FileId* asked = nullptr);
// Whether the results file may be written: nothing stands at its name, or orvo's own
// results file does; a link or any other file is asked about first, its default no (a
// new name may be chosen there). With question (at "sa") every existing file is asked
// about. False when the user left.
[[nodiscard]] bool results_target(Dialogue& d, bool question = false);
// The report into the results file after results_target. A file that cannot be written
// is named (who's "open/close file error", when who is given) and another name asked
// for, which the results name becomes. Taken once written; left when the user left
// before a write failed, failed when after one.
[[nodiscard]] Outcome write_results(Dialogue& d, FitReport r, std::string_view who, bool question = false);
// "re": read a results file back into the parameter set, which takes it only when it
// was read whole and closed.
[[nodiscard]] Outcome resrea(Dialogue& d);

}  // namespace orvo

// What the fit engine keeps from one dialogue to the next within a run: the caller owns
// one FitState per run and hands it to every fitting command.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "common/outfile.h"
#include "orvo/fit/fit.h"
#include "orvo/fit/marquardt.h"
#include "orvo/fit/parameters.h"

namespace orvo {

// The engine's working record; set up afresh at every entry except the residuals.
struct FitSession {
  bool linear = false;
  std::string version_copy;  // history line 1 of the caller, 80
  int selected_count = 0;
  std::vector<float> selected_x = std::vector<float>(FIT_MAX_POINTS);
  std::vector<float> selected_y = std::vector<float>(FIT_MAX_POINTS);
  std::vector<float> weights = std::vector<float>(FIT_MAX_POINTS);
  // Index (0-based, among the points handed in) of each selected point: the errors of
  // error mode 1.0 and of "end" are the selected points' own.
  std::vector<int> selected_index = std::vector<int>(FIT_MAX_POINTS);
  std::vector<float> selected_table = std::vector<float>(FIT_MAX_TABLE * FIT_MAX_POINTS);
  float selected_xmin = 0.0f, selected_xmax = 0.0f;
  float points_per_independent = 1.0f;
  std::vector<float> saved_errors = std::vector<float>(FIT_MAX_POINTS);
  float saved_error_mode = 0.0f;
  int entry_nind = 0;        // nind handed in: "ini" puts it back
  std::string results_name;  // 256
  // The file at the results name that the user agreed to have replaced in this dialogue
  // (one that orvo did not write as a results file, or a link): not asked about again.
  common::FileId results_agreed;
  // A fit ran or "sa" saved the parameters in this dialogue: only then does a results
  // file of it exist for the caller to add to.
  bool result_made = false;
  // A fit ran to its end in this dialogue: only then has the caller a result.
  bool fit_made = false;
  std::vector<float> residuals = std::vector<float>(FIT_MAX_POINTS);  // kept between calls
};

// What the Levenberg-Marquardt back end keeps between fits for its reports.
struct MarquardtState {
  LmWork work;
  int iteration = 0;
  float lambda = 0.0f;  // as the report shows it
  int converged = 0;
  float q = 0.0f, r = 0.0f;
  std::array<float, LM_LD * LM_LD> corr{};  // by parameter numbers
};

// What the linear back end keeps between fits.
struct LinearState {
  std::vector<float> u = std::vector<float>(FIT_MAX_POINTS * FIT_MAX_PARAMETERS);
  std::array<float, LM_LD * LM_LD> v{}, covar{}, corr{};
  std::array<float, LM_LD> w{};
};

struct FitState {
  FitSession session;
  FitParameters parameters;
  MarquardtState marquardt;
  LinearState linear;
};

}  // namespace orvo

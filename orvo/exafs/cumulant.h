// The mean-free-path, cumulant-ratio and distribution-reconstruction commands ("me",
// "cu", "di"): their fit callbacks, and the steps they share with one another.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "kernels/dataset.h"
#include "orvo/shell/context.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// The Seah-Dench mean free path (xi^4/k^4 + k^n)/eta with p = eta, xi, n.
float seah_dench(const float* p, float k);
// fit_model_fn of "me": y_out[m] := seah_dench(p, x[m]).
void mfpfun(int npts, int np, int ncon, int ld, int ncol, const float* aux, const float* con, float* p, const float* x,
            float* y_out, const std::string& fitname);
// fit_basis_fn of the phase fit of "cu": 1, x, x^2 (x = k^2).
void lcpha(int np, float* afunc, const float* con, float x);
// fit_basis_fn of the amplitude fit of "cu": 1, -2 x, (2/3) x^2.
void lcamp(int np, float* afunc, const float* con, float x);

// A reference set read with readat until the user accepts it at "is this the correct
// model [y] ?" ("n" reads again; the header line, after an empty line when asked for,
// opens each round). A set that was not read (or has fewer than two rows) is refused
// with the error line, without the question, and read again, so that no caller works
// on the cleared columns a failed read leaves; an empty line may follow each read.
// Taken with the set accepted, left when the user left at the question or at the
// reader's.
[[nodiscard]] Outcome read_reference(Context& ctx, DataSet& ref, std::string_view header, bool blank_first,
                                     std::string_view error_line, bool blank_after_read = false);

// Appends lines after the end of an existing results file. False, with the opener's or
// closer's message shown, when the file is missing or cannot be written.
[[nodiscard]] bool append_lines(Context& ctx, const std::string& name, const std::vector<std::string>& lines);

// "name                 = " value as the results blocks write it, (a20,a3,g13.6), with
// " +- " and the error (a4,g8.1) when with_error.
std::string result_line(std::string_view name, float value, float error, bool with_error = true);

}  // namespace orvo

// The edge fit's line shapes, its model and its deconvolution table.
#pragma once
#include <array>
#include <span>
#include <string>

#include "kernels/dataset.h"
#include "orvo/shell/context.h"
#include "orvo/shell/kernels.h"

namespace orvo {

// Most line shapes one edge fit takes.
inline constexpr int EDGE_MAX_SHAPES = 10;

// Parameters of the line shape of a letter (l g v e a s b p): 3, 4 or 5; 0 for any other.
int line_shape_count(char letter);
// Its 6-character name ("lorenz", "gauss ", ...); empty for any other letter.
std::string line_shape_name(char letter);
// The letters of a fit name: the characters before its first "0" or blank (of 20).
std::string edge_letters(const std::string& fitname);

// One line shape at the energy x from its parameters p[0..count-1], the height taken
// as |p[2]| times height_scale (the polynomial and the Fano offset are never scaled).
// The height is written back as its magnitude and a fraction clamped to 0..1.
float line_shape_value(char letter, float* p, float x, float height_scale = 1.0f);

// The edge fit's model: the sum of the line shapes named by the fit name at each x.
void e0fun(int npts, int np, int ncon, int ld, int ncol, const float* aux, const float* con, float* p, const float* x,
           float* y_out, const std::string& fitname);

// Five-point derivative and the four-interval integral around a centre value.
float fpd(float centre, float fp1, float fp2, float fm1, float fm2, float h);
float fpi(float centre, float fp1, float fp2, float fm1, float fm2, float w);

// The deconvolution table "<stem>.dcn" of the fitted shapes divided by the step, and
// the peak intensities appended to the edge fit's results file. p (np values) gets
// non-negative heights and clamped fractions; stem becomes the name the table was
// written under. results: the edge fit's results file, empty when its dialogue made
// none. Taken once the table is written (a results file that is missing or cannot be
// added to is said: "EOFIT: no peak intensities added to ..."); left at a question of
// its name; failed when the table cannot be written.
[[nodiscard]] Outcome e0dcn(Context& ctx, const std::string& results, std::span<float> p, std::span<const float> perr,
                            float scale, const std::string& letters, std::string& stem, const std::string& title,
                            const std::array<std::string, NHIST>& hist);

}  // namespace orvo

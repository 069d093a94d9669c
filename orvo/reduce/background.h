// The post-edge background models of "ba": a cubic spline through fitted knots, and a
// spline joined below a meeting point to an error-function edge.
#pragma once
#include <string>

namespace orvo {

// "spline": nodes (con[i], p[i]) for the np - 2 knots, end slopes p[np-2] and p[np-1].
void splift(int npts, int np, int ncon, int ld, int ncol, const float* aux, const float* con, float* p, const float* x,
            float* y_out, const std::string& fitname);
// "spline+error": np - 3 knots at con[0..], then the meeting point and the k power in
// con; p holds the knot ordinates, the end slope, the edge height and width (both made
// positive here).
void spliet(int npts, int np, int ncon, int ld, int ncol, const float* aux, const float* con, float* p, const float* x,
            float* y_out, const std::string& fitname);

}  // namespace orvo

// The model functions of the structure fits, as the fit engine calls them back, and the
// distributions "an" tabulates from its fitted parameters.
//
// aux is the reference table: for selected point m and shell s (from 1), aux[m*ld+2s-2]
// is the reference magnitude times k^power and aux[m*ld+2s-1] its phase. con holds each
// shell's reference N, R and s2 where the shell's own N, R and s2 stand in p. A point at
// k = 0 gets no contribution (the energy term divides by k), nor does a shell whose
// distance is 0.
#pragma once
#include <string>
#include <vector>

namespace orvo {

// "st": four parameters per shell, N, R, s2, E.
void exafun(int npts, int np, int ncon, int ld, int ncol, const float* aux, const float* con, float* p, const float* x,
            float* y_out, const std::string& fitname);
// "ge": six per shell, N, R, s2, E, c3, c4, after eta, xi and the power of the mean free
// path when the fit name begins with "mea".
void genfun(int npts, int np, int ncon, int ld, int ncol, const float* aux, const float* con, float* p, const float* x,
            float* y_out, const std::string& fitname);
// "an": five per shell, N, R, s2, asymmetry, E; the exponent is the fit name's third
// character.
void andfun(int npts, int np, int ncon, int ld, int ncol, const float* aux, const float* con, float* p, const float* x,
            float* y_out, const std::string& fitname);
// "nu": scale, shift, s2 and E, then one height per bin; con holds N, R, s2 of the
// reference and then the bin centres.
void nudfun(int npts, int np, int ncon, int ld, int ncol, const float* aux, const float* con, float* p, const float* x,
            float* y_out, const std::string& fitname);

// The distance distribution of "an" on r = 0, 0.01 .. 9.99 A: P dr summed over the
// shells (parameters p as andfun takes them) and its running integral.
struct DistributionTable {
  static constexpr int ROWS = 1000;
  std::vector<float> r, pdr, integral;
};
DistributionTable analytical_distribution(int nsh, const float* p, int m);

}  // namespace orvo

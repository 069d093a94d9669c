// dulmet's numerics: moments of one partial pair distribution over an r window, and the
// tests of two samples against each other (Welch's t, F, binned chi-square) with the
// incomplete beta and gamma functions beneath them.
//
// Bins, columns and samples are counted from 1 in the arguments, as the user gives them.
#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/array.h"
#include "kernels/gamma.h"

namespace tools::dulmet {

constexpr int MBIN = 10000;  // bins of a table
constexpr int MPDF = 10;     // partial distributions of a table
constexpr int MSAM = 2;      // samples

// r(bin, sample), g and cn(bin, column, sample); 0-based storage of the 1-based counts.
struct Tables {
  Tables() : r(MBIN, MSAM), g(MBIN, MPDF, MSAM), cn(MBIN, MPDF, MSAM) {}
  void clear() {
    r.fill(0.0f);
    g.fill(0.0f);
    cn.fill(0.0f);
  }
  common::Array<float> r, g, cn;
};

// One sample's results over the window; the errors of skew, kurt and cum4 are
// completed by complete_errors.
struct SampleStats {
  float CN = 0, Rmea = 0, Rmod = 0, var = 0, varl = 0, varr = 0, adif = 0, arat = 0;
  float pmo3 = 0, skew = 0, pmo4 = 0, kurt = 0, cum4 = 0;
  float eCN = 0, eRmea = 0, evar = 0, epmo3 = 0, epmo4 = 0, eskew = 0, ekurt = 0, ecum4 = 0;
};

// Weighted spread of x about xm divided by the square root of the total weight; m >= 2.
float errana(int m, const float* w, const float* x, float xm);

// Statistics of column col[s] of every sample over bins imin..imax (1 <= imin < imax).
// 0, or 1 after writing "zero norm, no atoms found" when a sample has no weight there.
int pdfana(const Tables& t, const int col[MSAM], int nsam, int imin, int imax, SampleStats st[MSAM], std::ostream& out);
// The errors of skew, kurt and cum4 from the window's index difference n.
void complete_errors(SampleStats& s, int imin, int imax);

// A pause: the text shown as a line, then one answer line awaited.
using Pause = std::function<void(const std::string&)>;

struct TestResults {
  float tstud = 0, tdoff = 0, tsgfc = 0;  // difference of the means
  float fstud = 0, fsgfc = 0;             // difference of the variances
  float cdoff = 0, chsq = 0, csgfc = 0;   // difference of the distributions
};

float betacf(float a, float b, float x, const Pause& pause);
float betai(float a, float b, float x, const Pause& pause);
// The incomplete gamma function's faults as pauses: a blank text for arguments out of
// range, "A too large, ITMAX too small" for an iteration limit.
kernels::GammaReport gamma_pauses(const Pause& pause);
float gammq(float a, float x, const Pause& pause);

void tutest(int na, int nb, float ma, float mb, float va, float vb, float& t, float& df, float& prob,
            const Pause& pause);
void ftest(int na, int nb, float va, float vb, float& f, float& prob, const Pause& pause);
void ditest(const Tables& t, int imin, int imax, const int col[MSAM], long long nconstr, float& df, float& chsq,
            float& prob, const Pause& pause);
// The three tests on the window, with n = imax - imin as both samples' size.
TestResults statana(const Tables& t, int imin, int imax, const int col[MSAM], long long nconstr,
                    const SampleStats st[MSAM], const Pause& pause);

}  // namespace tools::dulmet

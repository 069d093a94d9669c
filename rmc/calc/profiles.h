// Peak profiles of the Rietveld model (Thompson-Cox-Hastings pseudo-Voigt from Caglioti
// widths, crystallite size and microstrain) and the background polynomial in 2-theta.
// Angles in degrees 2-theta; arrays 0-based.
#pragma once

namespace rmc {

// What shapes a profile: the wavelength (A), the Caglioti widths u, v, w, the microstrain
// and the crystallite (column) length (A).
struct ProfileShape {
  float lambda, u, v, w, strain, column;
};

// The square of the Gaussian width of a reflection at tpos, (u + 4 ln2 / pi e^2) tan^2 +
// v tan + w + 4 ln2 / pi s^2 / cos^2 (e the strain's and s the column's width), as the
// profile takes it before a value below 0 counts as 0.
float gaussian_width_squared(const ProfileShape& shape, double tpos);

// Full width at half maximum and mixing parameter of the profile of a reflection at
// position tpos. A negative Gaussian radicand counts as 0.
void profile_width(const ProfileShape& shape, double tpos, float& fwhm, float& eta);

// Normalised profile (per degree) of a reflection at tpos, at the angle a. The distance
// a - tpos is taken in 8-byte reals: in 4 bytes it would move in steps of the angles'
// rounding, a sizeable part of a sharp line's position error.
void pseudo_voigt(const ProfileShape& shape, double tpos, double a, float& value);

// The angle (degrees 2-theta) of a grid point q at the wavelength lambda; q lambda / (4 pi)
// must not exceed 1.
double grid_angle(float q, float lambda);

// profile(i) = sum over the reflections of pseudo_voigt at the angle of q(i) times the
// reflection's intensity, for i = 0..npts-1. q(i) lambda / (4 pi) must not exceed 1.
void pattern_profile(const ProfileShape& shape, int nrefl, const double* pos, const float* intensity, int npts,
                     const float* q, float* profile);

// background(i) = b1 + sum_{j=2..12} x^(j-1) b_j, x = 2theta(q(i)) / b13 - 1; b13 of 1.0
// or less is set to 1.0 in b.
void pattern_background(int mpts, int npts, float lambda, float* b, const float* q, float* background);

}  // namespace rmc

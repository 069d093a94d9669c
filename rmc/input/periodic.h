// The periodic rule of the boxes and their cells, decided here and nowhere else: where a
// coordinate lies once taken back into its box or cell, the nearest image of a
// difference, and which of n cells along an axis a position lies in.
//
// A box position (a fraction of the whole box of a phase, along one of its axes) lies in
// [-1/2, 1/2]: a coordinate loses its nearest whole number, halves away from zero, so
// 1/2 is kept as -1/2 and -1/2 as 1/2, the one place either way (every box written so far
// has the first cell's site at 0 at +1/2). A cell position (a fraction of one unit cell: a
// site, or an atom within its own cell) lies in [0, 1). A difference of two positions is
// taken to its nearest image by the box rule, each axis on its own.
#pragma once
#include <cmath>

namespace rmc {

// The nearest whole number, halves away from zero, exact for every value (the float
// just below 1/2 gives 0, as std::round does, whose value and zero's sign it gives
// without its call): the half less one unit in the last place is added with the
// value's sign, and the sum truncated.
inline float nearest_whole(float v) {
  const float t = v + std::copysign(0.49999997f, v);
  return std::fabs(v) < 8388608.0f ? std::copysign(static_cast<float>(static_cast<int>(t)), v) : v;
}
// The same in 8 bytes, a zero's sign aside (no difference taken from it keeps one),
// without a branch on the sign: the pair loops' form.
inline double nearest_whole(double v) {
  const double t = v + std::copysign(0.49999999999999994, v);
  return std::fabs(v) < 4503599627370496.0 ? static_cast<double>(static_cast<long long>(t)) : v;
}

// A difference of two positions taken to its nearest image: less its nearest whole number.
inline float nearest_image(float d) { return d - nearest_whole(d); }
inline double nearest_image(double d) { return d - nearest_whole(d); }

// The same for a difference of two positions within the box (|d| below 3/2), where the
// nearest whole number is the sign of d from a half on: in 8 bytes, and in the lanes of a
// vector of doubles (M the vector of 64-bit integers of its comparisons), each lane alike.
inline double nearest_image_within(double d) { return d - (std::fabs(d) >= 0.5 ? std::copysign(1.0, d) : 0.0); }
template <class V, class M>
[[gnu::always_inline]] inline V nearest_image_within(V d) {
  const M sign = M{} + static_cast<long long>(0x8000000000000000ULL);
  const V a = (V)((M)d & ~sign);
  const M reach = a >= V{} + 0.5;
  const V s = (V)(((M)d & sign) | (M)(V{} + 1.0));
  return d - (V)((M)s & reach);
}

// A coordinate in box units.
struct BoxPosition {
  float v = 0.0f;
  // Taken back into the box: [-1/2, 1/2].
  BoxPosition wrapped() const { return {nearest_image(v)}; }
  // The position of a point `cells` unit cells from the box's lower edge, along an axis of
  // n cells.
  static BoxPosition of_cells(float cells, int n) {
    return BoxPosition{-0.5f + cells / static_cast<float>(n)}.wrapped();
  }
  // Which of n cells along its axis, from the box's lower edge, the position lies in: 1/2
  // in cell 0 with -1/2, a position beyond the box in the cell of its image; and how far
  // across that cell, 0 to 1. Cell 0 and 0 across where there is none.
  struct GridPlace {
    int cell;
    double within;
  };
  GridPlace grid_place(int n) const {
    const double t = (static_cast<double>(v) + 0.5) * n;
    const double f = std::floor(t);
    if (!std::isfinite(f)) return {0, 0.0};
    int i = static_cast<int>(std::fmod(f, static_cast<double>(n)));
    if (i < 0) i += n;
    return {i, t - f};
  }
  int cell_among(int n) const { return grid_place(n).cell; }
};

// A coordinate in units of one unit cell.
struct CellPosition {
  float v = 0.0f;
  // Taken back into the cell: [0, 1); a value a rounding short of a whole number is 0.
  CellPosition wrapped() const {
    const float w = v - std::floor(v);
    return {w >= 1.0f ? 0.0f : w};
  }
  // A box position's place within its own cell, along an axis of n cells.
  static CellPosition in_cell(BoxPosition x, int n) {
    return CellPosition{(0.5f + x.v) * static_cast<float>(n)}.wrapped();
  }
  // The image nearest `site`, within half a cell of it by the box rule.
  CellPosition near(CellPosition site) const {
    return {v - static_cast<float>(nearest_whole(static_cast<double>(v) - static_cast<double>(site.v)))};
  }
};

}  // namespace rmc

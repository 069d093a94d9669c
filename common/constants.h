// The numbers every program of the suite computes with, each written once and in the
// precision the programs use it in.
#pragma once

namespace common {

// pi in 4-byte precision: the float maths of the data and models.
inline constexpr float kPi = 3.1415927f;
// pi in 8 bytes, for the cell matrices and angles that are computed in double.
inline constexpr double kPiDouble = 3.14159265358979323846;

// Photoelectron wave number and energy above the edge: k = kEnergyToK sqrt(E - E0), k in
// 1/A and E in eV, and back, E - E0 = k^2 / kEnergyToK^2. Tables that take the square
// directly use kKSquaredPerEv (k^2 = kKSquaredPerEv (E - E0)), whose 4-byte value is not
// the square of the 4-byte kEnergyToK.
inline constexpr float kEnergyToK = 0.512315f;
inline constexpr float kKSquaredPerEv = 0.262467f;

// The Bohr radius in Angstrom.
inline constexpr float kBohr = 0.52917725f;

}  // namespace common

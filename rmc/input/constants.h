// The process-wide constants record of the RMC programs: its first word is pi in
// 4-byte precision. The program owns one and sets it before anything else.
#pragma once
#include <cstddef>

#include "common/constants.h"

namespace rmc {

struct Const {
  float pi = 0.0f;
};

inline void set_const(Const& c) { c.pi = common::kPi; }

// Atom types of a run: the pair bookkeeping and the Rietveld amplitudes hold at most 20.
inline constexpr int kMaxTypes = 20;
// Atom types keep the numbers they are read with, from 1; the per-type tables are
// indexed from 0.
inline constexpr std::size_t type_index(int type) { return static_cast<std::size_t>(type) - 1; }

// pPDFs are indexed from 0 inside the program; files and logs number them from 1.
inline constexpr int kNoPdf = -1;                                  // of a type pair that forms none
inline constexpr int pdf_index(int number) { return number - 1; }  // of a number read
inline constexpr int pdf_number(int index) { return index + 1; }   // as shown (kNoPdf as 0)

}  // namespace rmc

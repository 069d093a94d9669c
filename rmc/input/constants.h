// The process-wide constants record of the RMC programs: its first word is pi in
// 4-byte precision. The program owns one and sets it before anything else.
#pragma once
#include "common/constants.h"

namespace rmc {

struct Const {
  float pi = 0.0f;
};

inline void set_const(Const& c) { c.pi = common::kPi; }

// Atom types of a run: the pair bookkeeping and the Rietveld amplitudes hold at most 20.
inline constexpr int kMaxTypes = 20;

}  // namespace rmc

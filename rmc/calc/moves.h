// One RMC move: a random displacement of one atom and the Metropolis decision on it.
#pragma once
#include <cstdint>
#include <functional>

namespace rmc {

// The run's one uniform stream (values in [0, 1]); the run binds its seeded generator.
using Ranf = std::function<float()>;
// Box units to Cartesian Angstrom with the box matrix of the moved atom's phase.
using ToCartesian = std::function<void(float x, float y, float z, float& u, float& v, float& w)>;

// Trial displacement, uniform within +-max per axis (three draws), and the trial
// position wrapped into the box.
void movei(const Ranf& ranf, float dxmax, float dymax, float dzmax, float& xnew, float xold, float& dx, float& ynew,
           float yold, float& dy, float& znew, float zold, float& dz);

// Metropolis rule without temperature on chisqtry - chisq (a draw only when it is
// positive). Counts the try; on acceptance the old position and chisq take the trial
// values, nacc grows and dstep is the Cartesian length of the unwrapped displacement.
// Returns true on acceptance.
bool monte(std::int64_t& ntry, std::int64_t& nacc, const Ranf& ranf, const ToCartesian& tranco, float xnew,
           float& xold, float dx, float ynew, float& yold, float dy, float znew, float& zold, float dz, float& dstep,
           float chisqtry, float& chisq);

}  // namespace rmc

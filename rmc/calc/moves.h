// One RMC move: a random displacement of one atom and the Metropolis decision on it.
#pragma once
#include <cstdint>
#include <functional>

namespace rmc {

// The run's one uniform stream (values in [0, 1]); the run binds its seeded generator.
using Ranf = std::function<float()>;
// Box units to Cartesian Angstrom with the box matrix of the moved atom's phase.
using ToCartesian = std::function<void(float x, float y, float z, float& u, float& v, float& w)>;

// One trial move of one atom in box units: where the atom is (x, y, z: before the
// move, and after metropolis the place it keeps, the trial's when accepted), the trial
// position (new, wrapped into the box) and the displacement, not wrapped.
struct Trial {
  float x, y, z;
  float xnew = 0.0f, ynew = 0.0f, znew = 0.0f;
  float dx = 0.0f, dy = 0.0f, dz = 0.0f;
};

// Trial displacement from t's position, uniform within +-max per axis (three draws),
// and the trial position wrapped into the box.
void trial_move(const Ranf& random_uniform, float dxmax, float dymax, float dzmax, Trial& t);

// Metropolis rule without temperature on chisqtry - chisq (a draw only when it is
// positive). Counts the try; on acceptance the atom's position and chisq take the
// trial values, nacc grows and dstep is the Cartesian length of the unwrapped displacement.
// Returns true on acceptance.
bool metropolis(std::int64_t& ntry, std::int64_t& nacc, const Ranf& random_uniform, const ToCartesian& box_to_cartesian,
                Trial& t, float& dstep, float chisqtry, float& chisq);

}  // namespace rmc

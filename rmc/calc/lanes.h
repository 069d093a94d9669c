// The processor's wide vector lanes (8 floats or 4 doubles a register), used where it has
// them: the build itself targets the common instruction set. Each lane does the same
// arithmetic in the same order as a narrow one would, so the results are the same to the
// bit either way.
#pragma once

namespace rmc {

bool wide_lanes();
// Off, or back on where the processor has them: to compare the two.
void use_wide_lanes(bool on);

}  // namespace rmc

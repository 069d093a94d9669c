// The uniform and Gaussian random numbers of a run. The stream is the caller's: one
// RandomStream per program, handed to every routine that draws, so the order of the
// draws alone fixes every result.
#pragma once
#include <array>

namespace rmc {

struct RandomStream {
  int iff = 0;               // 0 until the table has been built once
  std::array<int, 56> ma{};  // subtractive table, entries 1..55 used
  int inext = 0, inextp = 0;
  int mj = 0;         // integer drawn last
  int iset = 0;       // 1 while random_gaussian holds a spare deviate
  float gset = 0.0f;  // the spare; it survives a re-seed
};

// Uniform in [0, 1], both ends possible. A negative seed (or the first call) rebuilds
// the table from |seed| and sets the seed to 1.
float random_uniform(RandomStream& rs, int& seed);
// Normal deviate, mean 0 and variance 1, by the polar method on random_uniform.
float random_gaussian(RandomStream& rs, int& seed);

}  // namespace rmc

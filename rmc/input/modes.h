// The mode and probe letters of rmc.par as types. Each holds the letter it was read as: a
// letter without a meaning of its own still reads (blank included) and shows in the log
// as written.
#pragma once
#include <string>

namespace rmc {

// How the scattering sets are modelled.
enum class ScatteringMode : char {
  debye = 'd',             // Debye scattering equation, cluster models
  structure_factor = 's',  // total structure factor, periodic models
  intensity = 'i',         // scattering intensity, periodic models
  rietveld = 'r',          // P1 Rietveld refinement of the cells and sites
};

// How each phase's starting box is obtained.
enum class InputMode : char {
  generate = 'g',  // from the unit cell
  read = 'r',      // from the configuration, displacements reset
  snapshot = 'p',  // read as with r; outputs carry the cycle number
};

// What a scattering set is measured with.
enum class Probe : char {
  xray = 'x',
  neutron = 'n',
  electron = 'e',
};

constexpr ScatteringMode scattering_mode(char letter) { return static_cast<ScatteringMode>(letter); }
constexpr InputMode input_mode(char letter) { return static_cast<InputMode>(letter); }
constexpr char letter(ScatteringMode m) { return static_cast<char>(m); }
constexpr char letter(InputMode m) { return static_cast<char>(m); }
constexpr Probe probe(char letter) { return static_cast<Probe>(letter); }
constexpr char letter(Probe p) { return static_cast<char>(p); }
// X-rays, neutrons or electrons: a probe the form factors and models know.
constexpr bool known(Probe p) { return p == Probe::xray || p == Probe::neutron || p == Probe::electron; }
template <class Mode>
std::string letter_text(Mode m) {
  return std::string(1, letter(m));
}

}  // namespace rmc

// PLOVEN's outputs: the names its writers give its files, and from the same names the
// rule by which a start knows them (ploven_outputs).
#pragma once
#include "common/outfile.h"

namespace rmc::outputs {

// Fixed names.
inline constexpr const char* run_log = "rmc.log";
inline constexpr const char* progress = "rmc.cyc";
inline constexpr const char* snapshot_progress = "rmc.pro";  // input mode p
inline constexpr const char* pdf = "rmc.pdf";
inline constexpr const char* pdf_ini = "rmc.pdf.ini";
inline constexpr const char* deb_cycles = "deb.cyc";
inline constexpr const char* axs_cycles = "axs.cyc";
inline constexpr const char* rie_cycles = "rie.cyc";
inline constexpr const char* deb_fit = "deb.fit";
inline constexpr const char* axs_fit = "axs.fit";
inline constexpr const char* rie_fit = "rie.fit";
inline constexpr const char* rie_res = "rie.res";

// Stems that the digit of a phase, set or spectrum ends (numbered_name).
inline constexpr const char* coo = "rmc.coo.";
inline constexpr const char* coo_ini = "rmc.coo.ini.";
inline constexpr const char* coo_min = "rmc.coo.min.";
inline constexpr const char* spe = "rmc.spe.";
inline constexpr const char* spe_ini = "rmc.spe.ini.";
inline constexpr const char* sca = "rmc.sca.";
inline constexpr const char* sca_ini = "rmc.sca.ini.";
inline constexpr const char* rie = "rmc.rie.";
inline constexpr const char* rie_ini = "rmc.rie.ini.";
inline constexpr const char* ucc_fit = "rmc.ucc.fit.";
// The reflection list: the stem, the phase's digit, ".", the set's digit.
inline constexpr const char* latdis = "latdis.dat.";

// What input mode p puts after the periodic box, table and spectra: this and the cycle.
inline constexpr const char* snapshot_mark = ".p";

}  // namespace rmc::outputs

namespace rmc {

// Every name above as PLOVEN writes it.
common::OutputNames ploven_outputs();

}  // namespace rmc

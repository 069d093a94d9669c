// "rie.par", the parameter file of the Rietveld mode: its pre-scan, its full read into
// the Rietveld parameter vector with the phases' cells and sites, and the packing of the
// scattering set-up vector SPAR. Also the row reader and writer that every file of the
// fitter layout shares.
#pragma once
#include <cmath>
#include <istream>
#include <string>
#include <type_traits>

#include "common/array.h"
#include "common/freefmt.h"
#include "rmc/input/runio.h"

namespace rmc {

// One parameter row: index, value, minimum, maximum, step, correlated-with index,
// factor, offset, name (20 characters, blank-padded).
struct ParameterRow {
  int index = 0;
  float value = 0.0f, pmin = 0.0f, pmax = 0.0f, pmov = 0.0f;
  int icrr = 0;
  float acrr = 0.0f, bcrr = 0.0f;
  std::string name;
};

// One free-format read in which a real that is not a finite number (nan, inf) is an
// input error, as a word for a number is.
template <class... T>
common::FreeStatus read_finite(std::istream& in, T&... items) {
  const common::FreeStatus st = common::free_read_items(in, items...);
  auto finite = [](const auto& v) {
    if constexpr (std::is_floating_point_v<std::decay_t<decltype(v)>>)
      return std::isfinite(v);
    else
      return true;
  };
  return st == common::FreeStatus::ok && !(finite(items) && ...) ? common::FreeStatus::error : st;
}

// Reads one row in free format (items may continue on the next line; the rest of the
// last line is dropped; the name is one word or a quoted text, cut to 20 characters);
// a real that is not finite is an input error.
common::FreeStatus rietveld_parameter_line(std::istream& in, ParameterRow& row);

// The row in the fixed columns (1x,i6,4(1x,g13.6),1x,i6,2(1x,g13.6),a20). With
// blank_before_name one blank separates the offset from the name, so an offset in
// exponent form cannot fuse with it.
std::string parameter_line_text(const ParameterRow& row, bool blank_before_name);

// Settings of the Rietveld refinement from the head of rie.par.
struct RietveldSettings {
  int ncycr = 0, ncycsr = 0, ncycer = 0, ncycex = 0, nadjst = 0;
  float acrtio = 0.0f, adjst = 0.0f, atmov = 0.0f;
};

// Site counts of phases 0..nphas-1 into NU; returns the largest (-1 without phases).
int sizerie(RunIO& io, int ndiff, int nphas, common::Array<int>& NU, const std::string& name = "rie.par");

// Reads rie.par completely (see the file's layout): settings, SPAR (nspar values) with
// the form factors of every set from "rmc.aff.<set>", the nrie parameter rows, and per
// phase XFRAC, the cell, NU and the sites UTYPR, OCI, XUI, YUI, ZUI (mucell x mphas).
// Correlated rows and the site-count rows end with step 0. Stops the run on every fault
// it finds.
void inriet(RunIO& io, RietveldSettings& set, int mdiff, int ndiff, int mtyp, int ntyp,
            const common::Array<char>& DIFPRO, const common::Array<float>& LAMBDA, common::Array<float>& ALATT,
            common::Array<float>& BLATT, common::Array<float>& CLATT, common::Array<float>& ALPHAD,
            common::Array<float>& BETAD, common::Array<float>& GAMMAD, int mphas, int nphas,
            common::Array<float>& XFRAC, int mucell, common::Array<int>& NU, common::Array<int>& UTYPR,
            common::Array<float>& OCI, common::Array<float>& XUI, common::Array<float>& YUI,
            common::Array<float>& ZUI, int mspar, int& nspar, common::Array<float>& SPAR, int mrie, int& nrie,
            int& nrievar, int& nriecor, common::Array<int>& IPARR, common::Array<float>& PARAR,
            common::Array<float>& PMINR, common::Array<float>& PMAXR, common::Array<float>& PMOVR,
            common::Array<int>& ICRRR, common::Array<float>& ACRRR, common::Array<float>& BCRRR,
            common::Array<std::string>& PNAMR, const std::string& name = "rie.par");

}  // namespace rmc

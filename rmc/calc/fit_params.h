// The parameter files of the Monte Carlo fitter ("deb.par", "axs.par") and the result
// files of every fit ("deb.fit", "axs.fit", "rie.fit"): a head of fit settings, a
// comment line, then one row per parameter.
//
// The parameter tables are common::Array of extents (mpar, sets), 0-based: element
// (ip - 1, s - 1) holds parameter ip of set s. Row indices and correlation indices stay
// 1-based as the files hold them.
#pragma once
#include <ostream>
#include <string>

#include "common/array.h"

namespace rmc {

// The head of a parameter file. ncycex, the cycle interval, is read only from
// "rie.par" and written as 0 in "deb.fit" and "axs.fit".
struct McFitSettings {
  int ngmcyc = 0, ncycs = 0, ncyce = 0, ncycex = 0, gnadjst = 0;
  float gacrtio = 0.0f, gadjst = 0.0f, atmov = 0.0f;
};

// One parameter row as the result files write it (with a blank before the name, so a
// name after an offset in exponent form reads back apart from it).
std::string parameter_row(int index, float value, float pmin, float pmax, float pmov, int icrr, float acrr,
                          float bcrr, const std::string& name);

// Reads npar rows per set for sets 1..nsets: the head into settings, the rows into
// the tables. Correlated rows get step 0 (reported on term). Stops on a short or
// unreadable file, npar > mpar, a row index out of sequence, or a correlation index
// outside 1..npar or equal to the row's own position.
void gmcin(std::ostream& log, std::ostream& term, int nsets, int npar, common::Array<int>& ipar,
           common::Array<float>& para, common::Array<float>& pmin, common::Array<float>& pmax,
           common::Array<float>& pmov, common::Array<int>& icrr, common::Array<float>& acrr,
           common::Array<float>& bcrr, common::Array<std::string>& pnam, McFitSettings& settings,
           const std::string& name);

// Writes the settings and npar rows per set, replacing the file; correlated rows with
// step 0. An open or write failure goes to the log and the run goes on.
void gmcout(std::ostream& log, int nsets, int npar, const common::Array<int>& ipar, const common::Array<float>& para,
            const common::Array<float>& pmin, const common::Array<float>& pmax, const common::Array<float>& pmov,
            const common::Array<int>& icrr, const common::Array<float>& acrr, const common::Array<float>& bcrr,
            const common::Array<std::string>& pnam, const McFitSettings& settings, const std::string& name);

}  // namespace rmc

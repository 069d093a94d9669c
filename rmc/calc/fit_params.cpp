#include "rmc/calc/fit_params.h"
#include "rmc/calc/rietveld_par.h"

#include <sstream>

#include "common/console.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "common/textfile.h"

namespace rmc {

namespace {

std::string message(const common::FreeLine& l) { return l.str().substr(1); }

void line(std::ostream& out, const common::FreeLine& l) { out << l.str() << '\n'; }

}  // namespace

std::string parameter_row(int index, float value, float pmin, float pmax, float pmov, int icrr, float acrr,
                          float bcrr, const std::string& name) {
  return parameter_line_text({index, value, pmin, pmax, pmov, icrr, acrr, bcrr, name}, true);
}

void gmcin(std::ostream& log, std::ostream& term, int nsets, int npar, common::Array<int>& ipar,
           common::Array<float>& para, common::Array<float>& pmin, common::Array<float>& pmax,
           common::Array<float>& pmov, common::Array<int>& icrr, common::Array<float>& acrr,
           common::Array<float>& bcrr, common::Array<std::string>& pnam, McFitSettings& st,
           const std::string& name) {
  const std::string file = common::rtrim(name);
  line(log, common::FreeLine());
  line(log, common::FreeLine() << "INPUT PARAMETERS from " << file);
  line(log, common::FreeLine());
  if (npar > static_cast<int>(ipar.extent(0))) throw common::RunStop{"too many parameters"};
  if (nsets > static_cast<int>(ipar.extent(1)))
    throw common::RunStop{message(common::FreeLine() << "gmcin: sets" << nsets << " >" << static_cast<int>(ipar.extent(1)))};

  common::TextFile f;
  if (f.open(file, "old") != 0) throw common::RunStop{"gmcin: open file error " + file};
  std::string text, l;
  while (f.read_line(l)) text += l + "\n";
  f.close();
  std::istringstream in(text);
  // A read that fails (a word for a number, a quote left open, the end of the file) or
  // gives a real without a finite size stops the run, naming the line or row.
  auto read = [&](const std::string& where, auto&... items) {
    if (read_finite(in, items...) != common::FreeStatus::ok)
      throw common::RunStop{"gmcin: input error in " + file + ", " + where};
  };
  read("line 1", st.ngmcyc);
  read("line 2", st.ncycs, st.ncyce);
  line(log, common::FreeLine() << "ngmcyc,ncycs,ncyce: " << st.ngmcyc << st.ncycs << st.ncyce);
  read("line 3", st.gnadjst);
  read("line 4", st.gacrtio);
  read("line 5", st.gadjst);
  read("line 6", st.atmov);
  line(log, common::FreeLine() << "gnadjst,gacrtio,gadjst,atmov: " << st.gnadjst << st.gacrtio << st.gadjst << st.atmov);
  std::string comment;
  read("line 7", comment);
  line(log, common::FreeLine() << "# para, pmin, pmax, pmov, icrr, acrr, bcrr, pnam");

  int nvar = 0, ncor = 0, k = 0;
  for (int s = 0; s < nsets; ++s)
    for (int ip = 0; ip < npar; ++ip) {
      ++k;
      std::string pn;
      read("parameter row " + std::to_string(k), ipar(ip, s), para(ip, s), pmin(ip, s), pmax(ip, s), pmov(ip, s),
           icrr(ip, s), acrr(ip, s), bcrr(ip, s), pn);
      pnam(ip, s) = common::pad(pn, 20);
      if (pmov(ip, s) != 0.0f) ++nvar;
      if (icrr(ip, s) != 0) ++ncor;
      log << parameter_row(ipar(ip, s), para(ip, s), pmin(ip, s), pmax(ip, s), pmov(ip, s), icrr(ip, s), acrr(ip, s),
                           bcrr(ip, s), pnam(ip, s))
          << '\n';
      if (ipar(ip, s) != k)
        throw common::RunStop{message(common::FreeLine() << "parameter index inconsistent: " << ipar(ip, s) << ip + 1)};
      // A parameter follows another of its own set, never itself.
      if (int c = icrr(ip, s); c != 0 && (c < 1 || c > npar || c == ip + 1))
        throw common::RunStop{message(common::FreeLine() << "gmcin: correlation index out of range:" << c << " in row" << k)};
    }

  k = 0;
  for (int s = 0; s < nsets; ++s)
    for (int ip = 0; ip < npar; ++ip) {
      ++k;
      if (icrr(ip, s) == 0) continue;
      pmov(ip, s) = 0.0f;
      line(term, common::FreeLine() << "forced correlated parameters to fixed " << k);
    }
  line(log, common::FreeLine() << "number of refineable parameters: " << npar);
  line(log, common::FreeLine() << "number of refined parameters:    " << nvar);
  line(log, common::FreeLine() << "number of correlated parameters: " << ncor);
  line(log, common::FreeLine());
}

void gmcout(std::ostream& log, int nsets, int npar, const common::Array<int>& ipar, const common::Array<float>& para,
            const common::Array<float>& pmin, const common::Array<float>& pmax, const common::Array<float>& pmov,
            const common::Array<int>& icrr, const common::Array<float>& acrr, const common::Array<float>& bcrr,
            const common::Array<std::string>& pnam, const McFitSettings& st, const std::string& name) {
  const std::string file = common::rtrim(name);
  common::TextFile f;
  if (int status = f.open(file, "unknown"); status != 0) {
    line(log, common::FreeLine() << "gmcout: open file error" << status);
    return;
  }
  bool ok = f.write_line((common::FreeLine() << st.ngmcyc << " ngmcyc").str()) &&
            f.write_line((common::FreeLine() << st.ncycs << st.ncyce << st.ncycex << " ncycs, ncyce, ncycex").str()) &&
            f.write_line((common::FreeLine() << st.gnadjst << " gnadjst").str()) &&
            f.write_line((common::FreeLine() << st.gacrtio << " gacrtio").str()) &&
            f.write_line((common::FreeLine() << st.gadjst << " gadjst").str()) &&
            f.write_line((common::FreeLine() << st.atmov << " atmov").str()) && f.write_line(" #");
  for (int s = 0; ok && s < nsets; ++s)
    for (int ip = 0; ok && ip < npar; ++ip)
      ok = f.write_line(parameter_row(ipar(ip, s), para(ip, s), pmin(ip, s), pmax(ip, s),
                                      icrr(ip, s) != 0 ? 0.0f : pmov(ip, s), icrr(ip, s), acrr(ip, s), bcrr(ip, s),
                                      pnam(ip, s)));
  if (f.close() != 0) ok = false;
  if (!ok) log << " gmcout: output error\n";
}

}  // namespace rmc

#include "rmc/calc/feff_paths.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "common/console.h"
#include "common/constants.h"
#include "common/errno_words.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "common/textfile.h"
#include "kernels/exafs_numerics.h"
#include "kernels/numeric.h"

namespace rmc {

namespace {

// A free-format line as a stop's message (the frame adds the leading blank).
std::string message(const common::FreeLine& l) { return l.str().substr(1); }

[[noreturn]] void bad_path_file(const std::string& file) {
  throw common::RunStop{"ERROR while reading theoretical data file " + file};
}

// The seven columns of a FEFF k table.
struct FeffTable {
  std::vector<double> k, cphase, mag, phase, red, lambda, p;
  int rows() const { return static_cast<int>(k.size()); }
};

// The header up to the k table's title line: nleg, deg, reff, rs, edge and the atomic
// numbers of the first two leg lines.
struct FeffHead {
  int nleg = 0, zabs = 0, zsca = 0;
  float deg = 0.0f, reff = 0.0f, rs = 0.0f, edge = 0.0f;
};

// A path file as read line by line, the lines counted.
struct PathFile {
  common::TextFile f;
  int lines = 0;
};

bool next_line(PathFile& p, std::string& line) {
  if (!p.f.read_line(line)) return false;
  ++p.lines;
  line = common::pad(line, 80);
  return true;
}

int leg_atom(PathFile& f, const std::string& file) {
  std::string line;
  int z = 0;
  if (!next_line(f, line)) bad_path_file(file);
  if (const common::TokenFault fault = common::read_column(line, 36, 3, z))
    throw common::RunStop{"ERROR while reading theoretical data file " + file + ": line " + std::to_string(f.lines) +
                          ": " + fault.text()};
  return z;
}

FeffHead read_head(PathFile& f, const std::string& file) {
  FeffHead h;
  std::string line;
  do {
    if (!next_line(f, line)) bad_path_file(file);
  } while (common::column(line, 2, 3) != "---");
  const std::vector<common::FreeItem> items{&h.nleg, &h.deg, &h.reff, &h.rs, &h.edge};
  if (!next_line(f, line)) bad_path_file(file);
  // One line, never completed from the leg table's titles; FEFF's labels follow the numbers.
  if (const common::RowRead r = common::read_row(line, items, items.size(), common::kAnyColumns); !r.ok())
    throw common::RunStop{"ERROR while reading theoretical data file " + file + ": line " + std::to_string(f.lines) +
                          ": " + r.fault.text()};
  // reff divides every amplitude.
  if (!(h.reff > 0.0f)) bad_path_file(file);
  if (!next_line(f, line)) bad_path_file(file);
  h.zabs = leg_atom(f, file);
  h.zsca = leg_atom(f, file);
  do {
    if (!next_line(f, line)) bad_path_file(file);
  } while (common::column(line, 5, 5) != "k   r");
  return h;
}

// A row the reader refuses, named by its place in the k table.
[[noreturn]] void bad_row(const std::string& file, int row, const char* why) {
  throw common::RunStop{message(
      common::FreeLine() << "ERROR while reading theoretical data file " + file + ": k-table row" << row << why)};
}

// Rows to the end of the file; a row the file cuts short is refused, as the sign of a
// file cut while it was written. More rows than the tables hold, or fewer than two, make
// the file unusable. Every value must be a number by the number rule, k must not fall,
// and the mean free path is divided by, so it must be positive.
FeffTable read_rows(PathFile& f, const std::string& file) {
  common::FreeRecords in(f.f.read_rest(), f.lines + 1);
  FeffTable t;
  for (int row = 1;; ++row) {
    double v[7];
    auto st = in.read({&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]});
    if (st == common::RecordStatus::end) break;
    // Short as the last line without its line end: a file cut while it was written.
    if (st == common::RecordStatus::short_record && in.exhausted() && f.f.ends_open())
      bad_row(file, row, ": the row is cut");
    if (st != common::RecordStatus::ok)
      bad_row(file, row, (" (line " + std::to_string(in.line()) + "): " + in.fault()).c_str());
    if (t.rows() == max_feff_rows) bad_path_file(file);
    if (row > 1 && v[0] < t.k.back()) bad_row(file, row, ": k below the row before");
    if (!(v[5] > 0.0)) bad_row(file, row, ": mean free path not positive");
    for (auto [col, x] : {std::pair{&t.k, v[0]},
                          {&t.cphase, v[1]},
                          {&t.mag, v[2]},
                          {&t.phase, v[3]},
                          {&t.red, v[4]},
                          {&t.lambda, v[5]},
                          {&t.p, v[6]}})
      col->push_back(x);
  }
  if (t.rows() < 2) bad_path_file(file);
  return t;
}

}  // namespace

double interpolate_table(const double* xa, const double* ya, int n, double x) {
  double y = 0.0;
  if (!kernels::lint_table(xa, ya, n, x, y)) throw common::RunStop{"TERP: error x(i)=x(i+1)"};
  return y;
}

void phase_closest_to(double& ph, double ref, std::ostream& log) {
  if (!kernels::nearest_turn(ph, ref)) log << " PIJUMP error\n";
}

PathHead read_path_list(const std::string& name, int s, int a, int t, Spectrum& sp, PathTables& out, std::ostream& log,
                        std::ostream* term) {
  const float sig0 = 0.005f, bohr = common::kBohr;
  const double kzero = 0.01f, ktol = 1e-4f;
  int& ndat = sp.NDAT;
  const float* kpts = sp.VEC.data();
  const float s02 = sp.S02, sig2 = sp.SIG2;
  for (auto* v : {&out.amp, &out.pha, &out.lamff}) std::fill(v->begin(), v->end(), 0.0f);
  float* amp = out.amp.data();
  float* pha = out.pha.data();
  float* lamff = out.lamff.data();

  std::string field = common::rtrim(name.substr(0, std::min<std::size_t>(name.size(), 256)));
  PathFile f;
  const std::string file = field.size() < 2 ? std::string() : field.substr(1);
  if (file.empty() || f.f.open(file, "old") != 0)
    throw common::RunStop{"ERROR: no theoretical data found " + (file.empty() ? "(a line names no file)" : file)};
  FeffHead h = read_head(f, file);
  std::string tail = field.size() > 12 ? field.substr(field.size() - 12) : common::rjust(field, 12);
  log << ' ' << common::fmt_i(s, 4) << ' ' << common::fmt_i(a, 4) << ' ' << common::fmt_i(t, 4) << ' '
      << common::fmt_i(h.zabs, 4) << ' ' << common::fmt_i(h.zsca, 4) << ' ' << common::fmt_i(h.nleg, 4) << ' '
      << common::fmt_i(static_cast<long long>(std::clamp(h.deg, -1.0e9f, 1.0e9f)), 4) << ' '
      << common::fmt_g(h.reff, 10, 3) << ' ' << common::fmt_g(h.rs, 10, 3) << ' ' << common::fmt_g(h.edge, 10, 3)
      << "  " << tail << '\n';
  FeffTable ft = read_rows(f, file);
  // FEFF's own file: read, and its last row doubted.
  if (f.f.ends_open()) {
    const std::string w = (common::FreeLine() << common::open_end_warning(file)).str();
    log << w << '\n';
    if (term) *term << w << '\n';
  }
  f.f.close();

  const int n = ft.rows();
  const float reff = h.reff;
  const double two_reff = 2.0f * reff, reff2 = reff * reff;
  std::vector<double> A(n, 0.0), Phi(n, 0.0);
  int zero_row = -1;
  for (int i = 0; i < n; ++i) {
    // The complex momentum in units of the Bohr radius; its principal root keeps a
    // positive p as the file has it.
    std::complex<double> w(ft.p[i] * double(bohr), double(bohr) / ft.lambda[i]);
    std::complex<double> P = std::sqrt(w * w) / double(bohr);
    ft.lambda[i] = 1.0 / P.imag();
    ft.p[i] = P.real();
    std::complex<double> D = std::exp(-2.0 * double(sig0) * (P * P));
    double delta = std::atan2(D.imag(), D.real());
    double E = std::exp(-two_reff / ft.lambda[i]);
    if (std::fabs(ft.k[i]) < kzero)
      zero_row = i;
    else
      A[i] = ft.mag[i] * 1.0 * std::abs(D) * E * ft.red[i] * double(s02) / (std::fabs(ft.k[i]) * reff2);
    Phi[i] = ft.phase[i] + ft.cphase[i] + delta;
  }
  if (zero_row >= 0) {
    if (zero_row + 2 >= n) bad_path_file(file);
    A[zero_row] = 2.0 * A[zero_row + 1] - A[zero_row + 2];
  }
  for (int i = 1; i < n; ++i) phase_closest_to(Phi[i], Phi[i - 1], log);

  std::vector<std::complex<double>> C(static_cast<std::size_t>(std::max(ndat, 0)));
  for (int j = 0; j < ndat; ++j) {
    double x = kpts[j];
    if (x > ft.k[n - 1] + ktol) {
      ndat = j;
      break;
    }
    double Aj = interpolate_table(ft.k.data(), A.data(), n, x);
    double theta = 2.0 * x * double(reff) + interpolate_table(ft.k.data(), Phi.data(), n, x);
    C[j] = Aj * std::complex<double>(std::cos(theta), std::sin(theta));
  }
  for (int j = 0; j < ndat; ++j)
    lamff[j] = static_cast<float>(1.0 / interpolate_table(ft.k.data(), ft.lambda.data(), n, kpts[j]));
  for (int j = 0; j < ndat; ++j) {
    amp[j] = static_cast<float>(std::abs(C[j]));
    double ph = std::abs(C[j]) > 0.0 ? std::atan2(C[j].imag(), C[j].real()) : 0.0;
    if (j > 0) phase_closest_to(ph, pha[j - 1], log);
    pha[j] = static_cast<float>(ph);
  }
  if (sig2 > 0.0f) log << (common::FreeLine() << "gaussian randomization of feff with DW= " << sig2).str() << '\n';
  // Back to the kernels' form: distance, mean-free-path and reference damping divided
  // out, so that they can be applied at any bin radius.
  const float s2 = sig2 > 0.0f ? sig0 - sig2 : sig0;
  auto kernel_form = [&](float mag, float lam, float k) {
    return mag * k * reff * reff / (std::exp(-2.0f * lam * reff) * std::exp(-2.0f * s2 * k * k));
  };
  // A row that gives no finite model (a mean free path so short that its damping
  // underflows, a magnitude beyond 4-byte reals) would make every spectrum NaN: the rows
  // up to the last k fitted are checked in the form the kernels take.
  const double klast = ndat > 0 ? kpts[ndat - 1] : -1.0;
  for (int i = 0; i < n && (i == 0 || ft.k[i - 1] <= klast); ++i) {
    const float k = static_cast<float>(ft.k[i]), lam = static_cast<float>(1.0 / ft.lambda[i]);
    if (!std::isfinite(kernel_form(static_cast<float>(A[i]), lam, k)) || !std::isfinite(static_cast<float>(Phi[i])))
      bad_row(
          field.substr(1), i + 1,
          (": gives a model that is not finite (magnitude " + common::trim(common::g13(static_cast<float>(ft.mag[i]))) +
           ", mean free path " + common::trim(common::g13(static_cast<float>(ft.lambda[i]))) + ")")
              .c_str());
  }
  for (int j = 0; j < ndat; ++j) {
    float k = kpts[j];
    amp[j] = kernel_form(amp[j], lamff[j], k);
    pha[j] = pha[j] - 2.0f * k * reff;
    if (!std::isfinite(amp[j]) || !std::isfinite(pha[j]) || !std::isfinite(lamff[j])) {
      const int row = std::clamp(kernels::locat(k, n, ft.k.data()), 1, n - 1);
      bad_row(field.substr(1), row,
              (" and the next give a model that is not finite at k " + common::trim(common::g13(k))).c_str());
    }
  }
  return {h.zabs, h.zsca, reff};
}

void feff_tables(std::span<Spectrum> spectra, std::span<const int> lspec, std::span<const int> labsty, int ntyp,
                 std::span<const float> rad, ExafsTables& tables, std::ostream& log, std::ostream* term) {
  common::Array<float>& amp = tables.AMP;
  common::Array<float>& pha = tables.PHA;
  common::Array<float>& lamff = tables.LAMFF;
  const int mpx = static_cast<int>(amp.extent(0)), nrx = static_cast<int>(rad.size());
  const int nabst = static_cast<int>(labsty.size());
  if (mpx > max_feff_points)
    throw common::RunStop{message(common::FreeLine() << "FF2CHI ERROR: " << mpx << " > " << max_feff_points)};
  // The list name carries one digit.
  if (nabst > 9)
    throw common::RunStop{message(common::FreeLine() << "FF2CHI ERROR: absorbers " << nabst << " > " << 9)};
  const auto nk_max = static_cast<std::size_t>(mpx);
  PathTables path{std::vector<float>(nk_max), std::vector<float>(nk_max), std::vector<float>(nk_max)};
  std::vector<float>& namp = path.amp;
  std::vector<float>& npha = path.pha;
  std::vector<float>& nlam = path.lamff;
  // The held path's tables carry over from one list to the next.
  std::vector<float> hamp(nk_max, 0.0f), hpha(nk_max, 0.0f), hlam(nk_max, 0.0f);
  for (int i = 1; i <= nabst; ++i) {
    const std::string list = std::string("rmc.the.") + static_cast<char>('0' + i);
    const int a = labsty[i - 1];
    if (a == 0) throw common::RunStop{"ERROR incomplete file " + list};
    if (a < 1 || a > ntyp)
      throw common::RunStop{message(common::FreeLine() << "FF2CHI ERROR: absorber type " << a << " in " << list)};
    const int s = lspec[a - 1];
    if (s < 1 || static_cast<std::size_t>(s) > spectra.size() || spectra[s - 1].NDAT > mpx)
      throw common::RunStop{message(common::FreeLine() << "FF2CHI ERROR: spectrum " << s << " of absorber type " << a)};
    Spectrum& sp = spectra[s - 1];
    const int& nk = sp.NDAT;

    float rprev = 0.0f;
    // mstart: the first bin (0-based) the type's paths have not yet filled.
    int mstart = 0, prev_type = 1, t = 1;
    bool has_path = false;  // the current type has had a path of this list
    int zabs_prev = 0, zsca_prev = 0;
    const int ac = a - 1;
    // Bins from mstart on take the held tables: beyond the type's last path.
    auto fill_rest = [&] {
      if (!has_path) return;
      const int tc = t - 1;
      for (int m = mstart; m < nrx; ++m)
        for (int j = 0; j < nk; ++j) {
          amp(j, m, tc, ac) = hamp[j];
          pha(j, m, tc, ac) = hpha[j];
          lamff(j, m, tc, ac) = hlam[j];
        }
    };

    common::TextFile f;
    std::string line;
    int lineno = 0;
    // A spectrum to fit needs a model: a list that is missing or names no path stops.
    if (int status = f.open(list, "old"); status != 0)
      throw common::RunStop{
          "ERROR: FEFF path list " + list +
          (status == ENOENT ? " not found" : " cannot be opened (" + common::errno_words(status) + ")")};
    while (f.read_line(line)) {
      ++lineno;
      int ltype = 0;
      auto refuse = [&](const std::string& why) {
        throw common::RunStop{
            message(common::FreeLine() << "ff2chi: input error in line: " << lineno << " of " << list << ": " + why)};
      };
      if (common::blank_line(line)) refuse("a blank line");
      // The type stands in columns 1 and 2; a number that runs on past them ("10", "1e-320",
      // "1x") is read as written, never as the part of it that fits.
      static constexpr common::FieldAt type_field[] = {{1, 2}};
      if (const common::RowRead r = common::read_fixed_row(line, type_field, {&ltype}, 1); !r.ok())
        refuse(r.fault.text());
      if (ltype < 1 || ltype > ntyp)
        refuse("type " + std::to_string(ltype) + " is not one of 1 to " + std::to_string(ntyp));
      if (ltype > prev_type) {
        fill_rest();
        prev_type = t = ltype;
        rprev = 0.0f;
        mstart = 0;
        has_path = false;
      }
      if (!f.line_ended())
        throw common::RunStop{message(common::FreeLine() << "ff2chi: input error in line: " << lineno << " of " << list
                                                         << ": " + std::string(common::kOpenEndRefusal))};
      std::string name = line.size() > 3 ? line.substr(3, 256) : std::string();
      // Columns 5 on name the file; a NUL there would end the name early.
      const std::string field = common::rtrim(name);
      if (field.size() > 1 && common::has_control_character(field.substr(1)))
        throw common::RunStop{message(common::FreeLine() << "ff2chi: input error in line: " << lineno << " of " << list
                                                         << ": control character in the file name")};
      PathHead h = read_path_list(name, s, a, t, sp, path, log, term);
      const float rcur = h.reff;
      // The bins between two paths go from one to the next: a path below the one before
      // would leave the bins beyond it with the tables of the nearer one.
      if (has_path && rcur < rprev)
        throw common::RunStop{message(common::FreeLine() << "ff2chi: input error in line: " << lineno << " of " << list
                                                         << ": reff " << rcur << " below the reff " << rprev
                                                         << " of the row before (the rows of a type ascend in reff)")};
      // The bins before mcur (0-based) have centres up to the path's reff.
      const int mcur = kernels::locate(rad.data(), nrx, rcur);
      const int tc = t - 1;
      if (!has_path) {
        for (int m = 0; m < mcur; ++m)
          for (int j = 0; j < nk; ++j) {
            amp(j, m, tc, ac) = namp[j];
            pha(j, m, tc, ac) = npha[j];
            lamff(j, m, tc, ac) = nlam[j];
          }
      } else {
        if (h.zabs != zabs_prev) throw common::RunStop{"ERROR inconsistent absorber atoms in: " + list};
        if (h.zsca != zsca_prev) throw common::RunStop{"ERROR inconsistent scatterer atoms in: " + list};
        // Linear in r between the held path at its reff and the new one at its own.
        for (int m = mstart; m < mcur; ++m) {
          const float w = (rad[m] - rcur) / (rprev - rcur);
          for (int j = 0; j < nk; ++j) {
            double ph = npha[j];
            phase_closest_to(ph, hpha[j], log);
            npha[j] = static_cast<float>(ph);
            amp(j, m, tc, ac) = w * hamp[j] + (1.0f - w) * namp[j];
            pha(j, m, tc, ac) = w * hpha[j] + (1.0f - w) * npha[j];
            lamff(j, m, tc, ac) = w * hlam[j] + (1.0f - w) * nlam[j];
          }
        }
      }
      hamp = namp;
      hpha = npha;
      hlam = nlam;
      mstart = mcur;
      rprev = rcur;
      zabs_prev = h.zabs;
      zsca_prev = h.zsca;
      has_path = true;
    }
    f.close();
    if (lineno == 0) throw common::RunStop{"ERROR: FEFF path list " + list + " names no FEFF path file"};
    fill_rest();
  }
  log << " \n";
}

}  // namespace rmc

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
#include "common/input_items.h"
#include "common/text.h"
#include "common/textfile.h"
#include "kernels/exafs_numerics.h"
#include "kernels/numeric.h"

namespace rmc {

namespace {

namespace items = common::items;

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
  // Padded for the fixed columns, never cut: a number across column 80 is read whole.
  if (line.size() < 80) line.resize(80, ' ');
  return true;
}

// The first word of a line: a number that runs on past its columns, whole.
std::string first_word(std::string_view line) {
  const std::string t = common::trim(std::string(line));
  return t.substr(0, t.find_first_of(" \t"));
}

[[noreturn]] void bad_line(const std::string& file, int line, const common::TokenFault& fault) {
  throw common::RunStop{"ERROR while reading theoretical data file " + file + ": line " + std::to_string(line) + ": " +
                        fault.text()};
}

int leg_atom(PathFile& f, const std::string& file) {
  std::string line;
  int z = 0;
  if (!next_line(f, line)) bad_path_file(file);
  if (const common::TokenFault fault = common::read_column_whole(line, 36, 3, z)) bad_line(file, f.lines, fault);
  const std::string token = common::trim(common::column(line, 36, 3));
  // A blank field reads as 0: no atom named.
  if (token.empty()) {
    common::TokenFault blank;
    blank.kind = common::Fault::blank_field;
    blank.column = 36;
    blank.last_column = 38;
    bad_line(file, f.lines, blank);
  }
  if (const common::TokenFault fault = common::check_item(items::feff_atom, z, token)) bad_line(file, f.lines, fault);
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
    bad_line(file, f.lines, r.fault);
  // A path has two legs or more; reff divides every amplitude.
  if (const common::TokenFault fault = common::check_item(items::feff_nleg, h.nleg, common::row_token(line, items, 0)))
    bad_line(file, f.lines, fault);
  if (const common::TokenFault fault = common::check_item(items::feff_reff, h.reff, common::row_token(line, items, 2)))
    bad_line(file, f.lines, fault);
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
FeffTable read_rows(PathFile& f, const std::string& file, std::vector<int>& run_on) {
  common::FreeRecords in(f.f.read_rest(), f.lines + 1);
  FeffTable t;
  for (int row = 1;; ++row) {
    double v[7];
    // A number after the seven may be the next row run on into this line.
    auto st = in.read({&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]}, 7, 7);
    if (st == common::RecordStatus::ok && in.last().more_numbers) run_on.push_back(in.line());
    if (st == common::RecordStatus::end) break;
    // Short as the last line without its line end: a file cut while it was written.
    if (st == common::RecordStatus::short_record && in.exhausted() && f.f.ends_open())
      bad_row(file, row, ": the row is cut");
    if (st != common::RecordStatus::ok)
      bad_row(file, row, (" (line " + std::to_string(in.line()) + "): " + in.fault()).c_str());
    const std::string text = in.line_text();
    auto check = [&](const common::InputItem& item, double x, const std::string& token,
                     common::GivenBounds given = {}) {
      if (const common::TokenFault fault = common::check_item(item, x, token, {}, given))
        bad_row(file, row, (": " + fault.text()).c_str());
    };
    auto token = [&](std::size_t k) {
      return common::row_token(text, {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]}, k);
    };
    // FEFF writes 4-byte reals, and the tables keep them so: a value below their least
    // would be taken for a 0 written.
    if (const common::TokenFault fault = common::four_byte_row(text, {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]}))
      bad_row(file, row, (" (line " + std::to_string(in.line()) + "): " + fault.text()).c_str());
    static_assert(max_feff_rows == 100);
    if (t.rows() == max_feff_rows) check(items::feff_rows, row, std::to_string(row));
    if (row > 1) check(items::feff_k, v[0], token(0), {t.k.back(), NAN});
    check(items::feff_lambda, v[5], token(5));
    for (auto [col, x] : {std::pair{&t.k, v[0]},
                          {&t.cphase, v[1]},
                          {&t.mag, v[2]},
                          {&t.phase, v[3]},
                          {&t.red, v[4]},
                          {&t.lambda, v[5]},
                          {&t.p, v[6]}})
      col->push_back(x);
  }
  if (const common::TokenFault fault = common::check_item(items::feff_rows, t.rows(), std::to_string(t.rows())))
    throw common::RunStop{"ERROR while reading theoretical data file " + file + ": " + fault.text()};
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

  std::string field = common::rtrim(name);
  PathFile f;
  const std::string file = field.size() < 2 ? std::string() : field.substr(1);
  if (file.empty() || f.f.open(file, "old") != 0)
    throw common::RunStop{"ERROR: no theoretical data found " + (file.empty() ? "(a line names no file)" : file)};
  FeffHead h = read_head(f, file);
  // The file as the list names it, whole: the column tells which file went to which pair.
  std::string tail = field.size() > 12 ? file : common::rjust(field, 12);
  log << ' ' << common::fmt_i(s, 4) << ' ' << common::fmt_i(a, 4) << ' ' << common::fmt_i(t, 4) << ' '
      << common::fmt_i(h.zabs, 4) << ' ' << common::fmt_i(h.zsca, 4) << ' ' << common::fmt_i(h.nleg, 4) << ' '
      << common::fmt_i(static_cast<long long>(std::clamp(h.deg, -1.0e9f, 1.0e9f)), 4) << ' '
      << common::fmt_g(h.reff, 10, 3) << ' ' << common::fmt_g(h.rs, 10, 3) << ' ' << common::fmt_g(h.edge, 10, 3)
      << "  " << tail << '\n';
  std::vector<int> run_on;
  FeffTable ft = read_rows(f, file, run_on);
  for (const int l : run_on) {
    const std::string w = (common::FreeLine() << common::more_items_warning(file, l)).str();
    log << w << '\n';
    if (term) *term << w << '\n';
  }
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

PathCoverage feff_tables(std::span<Spectrum> spectra, std::span<const int> lspec, std::span<const int> labsty, int ntyp,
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
  PathCoverage covered(static_cast<std::size_t>(nabst), std::vector<bool>(static_cast<std::size_t>(std::max(ntyp, 0))));
  // Each type is one element: where its atomic number was first seen (its list and line,
  // or its own list for an absorber), and each spectrum one absorbing element.
  struct Seen {
    int z = 0;
    std::string where;
  };
  std::vector<Seen> element(static_cast<std::size_t>(std::max(ntyp, 0)) + 1);
  std::vector<Seen> edge(spectra.size() + 1);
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
    int zabs_list = 0;  // the absorbing atom of the list's first path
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
      if (const common::TokenFault fault =
              common::check_item(items::the_type, ltype, first_word(line), {}, {NAN, static_cast<double>(ntyp)}))
        refuse(fault.text());
      // A type below the line before would be taken for a further path of that type.
      if (ltype < prev_type)
        refuse("type " + std::to_string(ltype) + " after type " + std::to_string(prev_type) +
               ": the rows of a list ascend in type, all of one type together");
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
      std::string name = line.size() > 3 ? line.substr(3) : std::string();
      // Columns 5 on name the file; a NUL there would end the name early.
      const std::string field = common::rtrim(name);
      if (field.size() > 1 && common::has_control_character(field.substr(1)))
        throw common::RunStop{message(common::FreeLine() << "ff2chi: input error in line: " << lineno << " of " << list
                                                         << ": control character in the file name")};
      PathHead h = read_path_list(name, s, a, t, sp, path, log, term);
      const std::string file = common::trim(field);
      const std::string here = "line " + std::to_string(lineno) + " of " + list;
      auto z_text = [](int z) { return "Z " + std::to_string(z); };
      // One absorber, of one element, per list; one absorbing element per spectrum.
      if (lineno == 1) {
        zabs_list = h.zabs;
        Seen& own = element[static_cast<std::size_t>(a)];
        if (own.z != 0 && own.z != h.zabs)
          refuse("the absorber, type " + std::to_string(a) + ", is " + z_text(h.zabs) + " in " + file + ", but " +
                 z_text(own.z) + " in " + own.where);
        if (own.z == 0) own = {h.zabs, list + " (its absorber)"};
        Seen& e = edge[static_cast<std::size_t>(s)];
        if (e.z != 0 && e.z != h.zabs)
          throw common::RunStop{"ERROR: spectrum " + std::to_string(s) +
                                " has absorbers of two elements: " + z_text(e.z) + " in " + e.where + " and " +
                                z_text(h.zabs) + " in " + here + " (absorber type " + std::to_string(a) + ")"};
        if (e.z == 0) e = {h.zabs, here + " (absorber type " + std::to_string(a) + ")"};
      } else if (h.zabs != zabs_list) {
        throw common::RunStop{"ERROR inconsistent absorber atoms in: " + list + ": " + here + ": " + file +
                              " absorbs at " + z_text(h.zabs) + ", the list's first path at " + z_text(zabs_list)};
      }
      // The absorber's own type scatters from the absorbing element.
      if (t == a && h.zsca != h.zabs)
        refuse("type " + std::to_string(t) + " is the absorber (" + z_text(h.zabs) + "), but the scatterer of " + file +
               " is " + z_text(h.zsca));
      Seen& el = element[static_cast<std::size_t>(t)];
      if (el.z != 0 && el.z != h.zsca) {
        if (has_path)
          throw common::RunStop{"ERROR inconsistent scatterer atoms in: " + list + ": " + here + ": " + file +
                                " scatters from " + z_text(h.zsca) + ", the paths of type " + std::to_string(t) +
                                " before it from " + z_text(el.z)};
        refuse("type " + std::to_string(t) + " scatters from " + z_text(h.zsca) + " in " + file + ", but is " +
               z_text(el.z) + " in " + el.where);
      }
      if (el.z == 0) el = {h.zsca, here};
      covered[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(t - 1)] = true;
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
      has_path = true;
    }
    f.close();
    if (lineno == 0) throw common::RunStop{"ERROR: FEFF path list " + list + " names no FEFF path file"};
    fill_rest();
  }
  log << " \n";
  return covered;
}

std::string pair_without_path(std::size_t e, int a, int t, float nearest, int spectrum,
                              std::optional<PairsPerAbsorber> at_end) {
  common::FreeLine l;
  l << "WARNING: " + std::string(at_end ? "at the end " : "") + "rmc.the." + std::to_string(e + 1) +
           " gives no FEFF path for the pair of absorber type " + std::to_string(a) + " and type " + std::to_string(t) +
           ", though the box holds such pairs within the radius, from"
    << nearest;
  if (at_end)
    l << " A," << at_end->end << " per absorber (" << at_end->start << " at the start)";
  else
    l << " A";
  return (l << ": they add nothing to spectrum" << spectrum).str();
}

std::vector<std::string> pairs_without_path(const PathCoverage& covered, std::span<const int> labsty,
                                            std::span<const int> lspec, std::span<const int> first_type,
                                            std::span<const int> last_type,
                                            const std::function<float(int a, int t)>& nearest) {
  std::vector<std::string> out;
  for (std::size_t e = 0; e < labsty.size() && e < covered.size(); ++e) {
    const int a = labsty[e];
    for (int t = first_type[static_cast<std::size_t>(a - 1)]; t <= last_type[static_cast<std::size_t>(a - 1)]; ++t) {
      if (covered[e][static_cast<std::size_t>(t - 1)]) continue;
      const float r = nearest(a, t);
      if (r >= 0.0f) out.push_back(pair_without_path(e, a, t, r, lspec[static_cast<std::size_t>(a - 1)]));
    }
  }
  return out;
}

}  // namespace rmc

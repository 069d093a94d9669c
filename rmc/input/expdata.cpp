#include "rmc/input/expdata.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "common/constants.h"
#include "common/errno_words.h"
#include "common/format.h"
#include "common/text.h"
#include "common/textfile.h"
#include "kernels/numeric.h"

namespace rmc {

using common::FreeLine;

namespace {

// A data reader's stop: its own text on the log, the common one on the terminal.
[[noreturn]] void data_stop(RunIO& io, const std::string& log_text, const std::string& term_text) {
  put(io.log, log_text);
  stop(term_text);
}

// ", named in line 29 of rmc.par", or nothing when the file's naming line is not known.
std::string named(const DataFile& file) { return file.named_in.empty() ? "" : ", named in " + file.named_in; }

// The text of the file, read-only, or the open-error stop naming the file, why it did
// not open and the parameter line that names it.
std::string open_data(RunIO& io, const DataFile& file) {
  std::string text;
  if (const int status = common::read_text_file(file.name, text)) {
    const std::string what = common::rtrim(file.name) + " (" + common::errno_words(status) + ")" + named(file);
    data_stop(io, common::pad("indat error: open file error", 30) + " " + what, "inexp error: open file error " + what);
  }
  return text;
}

std::string plural(int n, const char* one, const char* many) { return std::to_string(n) + (n == 1 ? one : many); }

// What the file should hold where line `line` did not read: its rows of numbers with the
// columns the parameter line gives (when known) after that many header lines.
std::string expected_rows(const DataFile& file, int line) {
  std::string columns;
  if (file.nx > 0 && file.ny > 0) {
    columns = " (x in column " + std::to_string(file.nx) + ", y in column " + std::to_string(file.ny);
    columns += file.ne > 0 ? ", its error in column " + std::to_string(file.ne) + ")" : ", no error column)";
  }
  std::string text = ": expected a row of numbers" + columns + " after " +
                     plural(file.nh, " header line", " header lines") +
                     (file.named_in.empty() ? "" : ", as " + file.named_in + " gives");
  // A line among the first 23 may be the header of an orvo data file, read with too few.
  if (file.nh < 23 && line <= 23) text += "; an orvo data file has 23 header lines";
  return text;
}

// A header line that does not read as one item: a quote left open.
std::string unreadable_header(const DataFile& file) {
  return ": a quote left open in a header line (" + plural(file.nh, " header line", " header lines") +
         (file.named_in.empty() ? "" : ", as " + file.named_in + " gives") + ")";
}

// Where the next read of in starts, as an offset into its text.
std::size_t offset(std::istringstream& in, const std::string& text) {
  const auto p = in.tellg();
  return p < 0 ? text.size() : static_cast<std::size_t>(p);
}

// A row that does not read: the line it starts on, the token that did not read when
// known, and what was expected, on both channels.
[[noreturn]] void wrong_format(RunIO& io, const char* routine, int line, const std::string& name,
                               const std::string& expected, const std::string& token = "") {
  const std::string where =
      (FreeLine() << "in line: " << line << " of " + common::rtrim(name)).str() +
      (token.empty() || !expected.starts_with(": ") ? expected : ": " + token + ";" + expected.substr(1));
  data_stop(io, common::pad(std::string(routine) + " error: wrong file format", 30) + where,
            "inexp error: wrong file format " + where.substr(1));
}

// A row whose numbers break the number rule: the line, the file and the token.
[[noreturn]] void refused_number(RunIO& io, const char* routine, int line, const std::string& name,
                                 const std::string& fault) {
  const std::string where = (FreeLine() << "in line: " << line << " of " + common::rtrim(name)).str() + ": " + fault;
  data_stop(io, common::pad(std::string(routine) + " error: input error", 30) + where,
            "inexp error: input error " + where.substr(1));
}

// A row with a token that does not read: the first row says what the file should hold
// (its header count may be wrong), a later one names the token like a number refused.
[[noreturn]] void unreadable_row(RunIO& io, const char* routine, int rows_before, const DataFile& file,
                                 const common::FreeRecords& in) {
  if (rows_before > 0) refused_number(io, routine, in.line(), file.name, in.fault());
  wrong_format(io, routine, in.line(), file.name, expected_rows(file, in.line()), in.fault());
}

// Each header line is taken by reading one item from it, so blank lines do not count. A
// file that ends among them has no data; a quote left open in one is a wrong format.
void skip_header(RunIO& io, const char* routine, const DataFile& file, const std::string& text,
                 std::istringstream& in) {
  std::string item;
  for (int i = 0; i < file.nh; ++i) {
    const std::size_t at = offset(in, text);
    const common::FreeStatus st = common::free_read_items(in, item);
    if (st == common::FreeStatus::end_of_file) return;
    if (st == common::FreeStatus::error)
      wrong_format(io, routine, line_at(text, at), file.name, unreadable_header(file));
  }
}

// One point: the values of columns 1..maxc.
common::RecordStatus read_point(common::FreeRecords& in, std::vector<float>& v) {
  std::vector<common::FreeItem> items;
  for (auto& x : v) items.push_back(&x);
  return in.read(items);
}

}  // namespace

int data_lines(RunIO& io, const DataFile& file, int limit) {
  const std::string& name = file.name;
  const std::string text = open_data(io, file);
  std::istringstream head(text);
  skip_header(io, "dsize", file, text, head);
  const std::size_t rows_at = offset(head, text);
  common::FreeRecords in(text.substr(rows_at), 1 + static_cast<int>(std::count(
                                                       text.begin(), text.begin() + static_cast<long>(rows_at), '\n')));
  int n = 0;
  for (;;) {
    float v = 0.0f;
    // A number that breaks the rule is counted: the full read names it.
    const common::RecordStatus st = in.read_items(v);
    if (st == common::RecordStatus::end) break;
    if (st == common::RecordStatus::error && in.unreadable()) unreadable_row(io, "dsize", n, file, in);
    // The count sizes the run's storage.
    if (++n > limit) {
      const FreeLine l = FreeLine() << "inexp error: # data lines of " + common::rtrim(name) << " > " << limit;
      put(io.log, l);
      stop(l);
    }
  }
  if (n < 1)
    data_stop(io, " dsize error: no data in " + common::rtrim(name), "inexp error: no data in " + common::rtrim(name));
  return n;
}

int read_data_set(RunIO& io, const DataFile& file, int capacity, float* x, float* y, float* e,
                  std::vector<int>* lines) {
  const std::string& name = file.name;
  const int cx = file.nx, cy = file.ny, ce = file.ne;
  kernels::initd(x, capacity, 0.0f);
  kernels::initd(y, capacity, 0.0f);
  kernels::initd(e, capacity, 1.0f);
  const std::string text = open_data(io, file);
  std::istringstream head(text);
  skip_header(io, "indat", file, text, head);
  if (lines) lines->clear();
  // The rows start on the line after the header lines.
  const std::size_t rows_at = offset(head, text);
  common::FreeRecords in(text.substr(rows_at), 1 + static_cast<int>(std::count(
                                                       text.begin(), text.begin() + static_cast<long>(rows_at), '\n')));
  std::vector<float> v(static_cast<std::size_t>(std::max({cx, cy, ce, 1})));
  // The columns as places in a row: the file numbers them from 1 (an error column 0 is none).
  const auto place = [](int column) { return static_cast<std::size_t>(column > 0 ? column : 1) - 1; };
  const std::size_t jx = place(cx), jy = place(cy), je = place(ce);
  int n = 0;
  for (;;) {
    // A row without the columns asked for (a number lost) would take them from the next:
    // refused, with the number rule's faults.
    auto st = read_point(in, v);
    if (st == common::RecordStatus::end) break;
    if (in.unreadable()) unreadable_row(io, "indat", n, file, in);
    if (st != common::RecordStatus::ok) refused_number(io, "indat", in.line(), name, in.fault());
    if (n < capacity) {
      x[n] = v[jx];
      y[n] = v[jy];
      if (ce > 0) e[n] = v[je];
      if (lines) lines->push_back(in.line());
    }
    ++n;
  }
  if (n > capacity) {
    FreeLine l = FreeLine() << "inexp error: # data " << n << " > " << capacity;
    put(io.log, l);
    stop(l);
  }
  if (n == 0)
    data_stop(io, " indat error: no data in " + common::rtrim(name), "inexp error: no data in " + common::rtrim(name));
  // A measured file of rows from elsewhere: its last row is read, and doubted.
  if (common::ends_open(text)) put_both(io, FreeLine() << common::open_end_warning(common::rtrim(name)));
  put(io.log, FreeLine() << "number of data " << n);
  put(io.log, FreeLine());
  return n;
}

float KWeight::data(float k) const { return kpow == 0.0f || k == 0.0f ? 1.0f : std::pow(k, kpow); }

float KWeight::model(float k) const { return k == 0.0f ? 1.0f : std::pow(k, kpow - 1.0f); }

bool KWeight::within(double k, double limit) const {
  if (kpow == 0.0f || k == 0.0) return true;
  return std::fabs(std::pow(k, static_cast<double>(kpow))) <= limit && std::fabs(std::pow(k, kpow - 1.0)) <= limit;
}

void prepare_spectrum(RunIO& io, Spectrum& sp, const KWeight& kw, const SpectrumRules& rules) {
  int& n = sp.NDAT;
  float* k = sp.VEC.data();
  float* chi = sp.DAT.data();
  float* err = sp.ERY.data();
  const float errmod = sp.ERRMOD, e0shft = sp.E0SHFT;
  const float c = common::kEnergyToK;
  if (e0shft != 0.0f) {
    put(io.log, common::pad(" shift experimental k-scale by ", 31) + common::g13(e0shft));
    put(io.log, FreeLine());
    std::vector<float> en(static_cast<std::size_t>(std::max(n, 0)));
    for (int j = 0; j < n; ++j) en[j] = k[j] * k[j] / (c * c) + e0shft;
    int kept = 0;
    if (rules.shift_drop == SpectrumRules::ShiftDrop::up_to_last_below_origin) {
      int j0 = 0;
      for (int j = 0; j < n; ++j)
        if (en[j] < 0.0f) j0 = j + 1;
      for (int j = j0; j < n; ++j) {
        k[kept] = std::sqrt(en[j]) * c;
        chi[kept] = chi[j];
        err[kept] = err[j];
        ++kept;
      }
    } else {
      for (int j = 0; j < n; ++j) {
        if (!(en[j] > 0.0f)) continue;
        k[kept] = std::sqrt(en[j]) * c;
        chi[kept] = chi[j];
        err[kept] = err[j];
        ++kept;
      }
    }
    n = kept;
  }
  for (int j = 0; j < n; ++j) chi[j] = chi[j] * kw.data(k[j]);
  // Unit errors in mode 0: the factor of the positive modes with m = 1.
  if (errmod >= 0.0f)
    for (int j = 0; j < n; ++j) err[j] = errmod == 0.0f ? 1.0f : errmod;
  else
    for (int j = 0; j < n; ++j) err[j] = err[j] * kw.data(k[j]);
  if (errmod != 0.0f || rules.unit_errors_set_scale) sp.RESQ = chisq_scale(sp);
  for (int j = 0; j < n; ++j) sp.KPOW[j] = kw.model(k[j]);
}

float chisq_scale(const Spectrum& sp) {
  const float* chi = sp.DAT.data();
  const float* err = sp.ERY.data();
  float sum = 0.0f;
  if (sp.ERRMOD < 0.0f)
    for (int j = 0; j < sp.NDAT; ++j) sum += err[j] * err[j];
  else
    for (int j = 0; j < sp.NDAT; ++j) sum += chi[j] * chi[j] * err[j] * err[j];
  return 1.0f / sum;
}

std::string chisq_scale_fault(const Spectrum& sp, const common::InputItem& error_mode, int s) {
  if (std::isfinite(sp.RESQ)) return {};
  const float* v = sp.ERRMOD < 0.0f ? sp.ERY.data() : sp.DAT.data();
  const bool zero = std::all_of(v, v + std::max(sp.NDAT, 0), [](float x) { return x == 0.0f; });
  if (sp.ERRMOD < 0.0f) return zero ? "its errors are all 0" : "the sum of the squares of its errors underflows";
  if (zero) return "its data are all 0";
  if (sp.ERRMOD == 0.0f) return "the sum of the squares of its data underflows";
  // The data are fine; the error mode's square takes the sum below the 4-byte range.
  return sp.ERRMOD_line + ": " +
         common::out_of_range(std::string(error_mode.name) + " of spectrum " + std::to_string(s + 1) +
                                  " too small for its data (m^2 times the sum of the squares of its data underflows)",
                              sp.ERRMOD_token)
             .text();
}

void scattering_errors(RunIO& io, int n, float errmod, const float*, const float* intensity, float* err) {
  for (int j = 0; j < n; ++j) err[j] = errmod == 0.0f ? 1.0f : errmod;
  if (errmod < 0.0f) {
    // Counting statistics have no error for an intensity of zero or less: such a point
    // keeps a unit error rather than dividing a chi-square by zero.
    int bad = 0;
    for (int j = 0; j < n; ++j) {
      if (intensity[j] > 0.0f) {
        err[j] = std::sqrt(intensity[j]);
      } else {
        err[j] = 1.0f;
        ++bad;
      }
    }
    if (bad > 0) put(io.log, FreeLine() << "WARNING: intensity <= 0, error set to 1.0 at points:" << bad);
  }
}

void clear_block(int ld, int rows, int cols, float* a, float value) {
  for (int j = 0; j < cols; ++j)
    for (int i = 0; i < rows; ++i) a[static_cast<std::size_t>(i) + static_cast<std::size_t>(ld) * j] = value;
}

}  // namespace rmc

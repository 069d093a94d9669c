/*
 * Turns the text of measured spectrum files into converted, labelled and saved columns, through
 * steps that the import readers call in sequence. DataText holds a file's lines in memory;
 * read_header takes lines from the front, and a RowReader then works on a copy of the rest, so it
 * must be built after the header is read. The column letters steer both apply_letters, which sorts
 * a row's numbers into a Point, and mode_rule, whose result tells convert_point and label_rule
 * what to do. Edge search, alignment, averaging records and saving work on whole columns
 * afterwards.
 */
#include "orvo/import/rules.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/format.h"
#include "common/text.h"
#include "common/textfile.h"
#include "kernels/history.h"
#include "orvo/shell/ask.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/datafile.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/plot.h"

namespace orvo::imp {

using common::FreeLine;
using common::pad;
using common::same_field;

void Columns::clear() {
  std::fill(x.begin(), x.end(), 0.0f);
  std::fill(y.begin(), y.end(), 0.0f);
  std::fill(u.begin(), u.end(), 0.0f);
  std::fill(v.begin(), v.end(), 0.0f);
  std::fill(err.begin(), err.end(), 1.0f);
}

// Sorts row numbers rather than values and then applies that order to all five columns, so each
// row stays together. For x = 3, 1, 2 the order is 1, 2, 0. n must not exceed dim(), and x must
// hold no NaN, which would break the comparison the sort relies on.
bool Columns::order_rising(int n) {
  if (std::is_sorted(x.begin(), x.begin() + n)) return false;
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return x[a] < x[b]; });
  // x itself may be overwritten here because the order is final and no longer looks at it.
  for (std::vector<float>* col : {&x, &y, &u, &v, &err}) {
    std::vector<float> sorted(n);
    for (int i = 0; i < n; ++i) sorted[i] = (*col)[order[i]];
    std::copy(sorted.begin(), sorted.end(), col->begin());
  }
  return true;
}

void clear_set(DataSet& ds) {
  ds.clear_columns();
  ds.npts = 0;
}

void load_columns(DataSet& ds, const Columns& c, int n) {
  // Only the set's dimension limits n; the columns must hold that many rows themselves. Rows of
  // the set beyond n keep their old contents, and npts marks where the valid ones end.
  n = std::min(n, ds.ndim);
  std::copy(c.x.begin(), c.x.begin() + n, ds.x.begin());
  std::copy(c.y.begin(), c.y.begin() + n, ds.y.begin());
  std::copy(c.u.begin(), c.u.begin() + n, ds.u.begin());
  std::copy(c.v.begin(), c.v.begin() + n, ds.v.begin());
  std::copy(c.err.begin(), c.err.begin() + n, ds.err.begin());
  ds.npts = n;
}

// The last t or f decides when both occur, while c is recorded independently of them. The personal
// letters e, r, f, s, c give mode f with calibration.
Mode mode_rule(const char* letters, int n, Letters kind) {
  Mode m;
  for (int j = 0; j < n; ++j) {
    char c = letters[j];
    if (c == 't')
      m.mode = 't';
    else if (c == 'f' || (c == 's' && kind == Letters::personal))
      m.mode = 'f';
    else if (c == 'c')
      m.cal = 'c';
  }
  return m;
}

// In the personal format f and s add to what p.u already holds, so the caller must start it at 0
// for each row. In the general format f simply replaces it.
void apply_letters(const char* letters, int n, const float* raw, Point& p, Letters kind) {
  const bool sums = kind == Letters::personal;
  for (int j = 0; j < n; ++j) {
    float v = raw[j];
    switch (letters[j]) {
      case 'e':
        p.x = v;
        break;
      case 'k':
        // Energies are kept in eV: 7.112 keV becomes 7112.
        p.x = 1000.0f * v;
        break;
      case 'r':
      // A ready-made ordinate shares y with the reference. It stays as read because x sets no
      // mode, so convert_point leaves it alone unless a t or f column is present too.
      case 'x':
        p.y = v;
        break;
      case 't':
        p.u = v;
        break;
      case 'f':
        p.u = sums ? p.u + v : v;
        break;
      case 's':
        if (sums) p.u = p.u + v;
        break;
      case 'c':
        p.v = v;
        break;
      case 'a':
        p.err = v;
        break;
      default:
        break;
    }
  }
}

namespace {

// Brings an intensity into the range from INTENSITY_FLOOR to FLT_MAX, where a division by it and
// its logarithm are defined.
float floored(float a) {
  // NaN falls to the floor as well; infinities to the largest number.
  if (!(a > INTENSITY_FLOOR)) return INTENSITY_FLOOR;
  return a < FLT_MAX ? a : FLT_MAX;
}

}  // namespace

float finite_or(float value, float keep) { return std::isfinite(value) ? value : keep; }

// Even floored values can have a quotient outside the float range: 1e10 / 1e-35 overflows to
// infinity, and 1e-35 / 1e20 underflows to 0. The difference of the logarithms is then used; it
// gives about 103.6 in the first case.
float log_ratio(float a, float b) {
  float fa = floored(a), fb = floored(b);
  float r = fa / fb;
  if (std::isfinite(r) && r > 0.0f) return std::log(r);
  return std::log(fa) - std::log(fb);
}

// Only the divisor is floored, so a negative numerator keeps its sign. 5 over 0 gives about 5e35,
// while 5000 over 0 overflows and becomes FLT_MAX; a NaN numerator gives 0.
float floored_ratio(float a, float b) {
  float r = a / floored(b);
  if (std::isfinite(r)) return r;
  return std::isnan(r) ? 0.0f : std::copysign(FLT_MAX, r);
}

// The calibration step comes first because it needs the measured u, which the later branches
// overwrite. With mode t, calibration and y = 100, u = 50, v = 25, v becomes ln(50/25) = 0.693, y
// becomes ln(100/50) = 0.693, and u finally takes over the calibration value.
void convert_point(Point& p, Mode m) {
  const float fl = INTENSITY_FLOOR;
  if (m.cal == 'c') {
    // A floored v fails the test below, so calerr keeps the value it came with instead of
    // receiving a huge one.
    if (p.v <= fl) p.v = fl;
    if (std::fabs(p.u) > fl && std::fabs(p.v) > fl)
      p.calerr = finite_or(std::sqrt(std::fabs(1.0f / p.v) + std::fabs(1.0f / p.u)), p.calerr);
    p.v = log_ratio(p.u, p.v);
  }
  if (m.mode == 't') {
    // The error must be worked out from the intensities before they are replaced: y = 100 and u =
    // 50 give sqrt(0.01 + 0.02) = 0.173. If either is too small, the earlier err stays.
    if (std::fabs(p.y) > fl && std::fabs(p.u) > fl)
      p.err = finite_or(std::sqrt(std::fabs(1.0f / p.y) + std::fabs(1.0f / p.u)), p.err);
    if (p.u <= fl) p.u = fl;
    p.y = log_ratio(p.y, p.u);
    p.u = p.v;
  } else if (m.mode == 'f') {
    // Counting errors of both intensities carried into u/y: u = 50 and y = 100 give sqrt(0.0025 +
    // 0.005) = 0.087. For a tiny y the cube can underflow to 0, and finite_or then keeps the
    // earlier err.
    if (std::fabs(p.y) > fl)
      p.err = finite_or(std::sqrt(std::fabs(p.u * p.u / (p.y * p.y * p.y)) + std::fabs(p.u / (p.y * p.y))), p.err);
    if (p.y <= fl) p.y = fl;
    p.y = floored_ratio(p.u, p.y);
    p.u = p.v;
  }
}

// Reports energies, not row numbers. Without rows, or without a sign change, the energy concerned
// stays 0, and the warning tells that apart from a measured value.
CalEdge calibration_edge(Context& ctx, const float* x, const float* d, int n) {
  CalEdge e;
  bool found = false;
  if (n > 0) {
    int m = 0;
    for (int i = 1; i < n; ++i)
      if (d[i] >= d[m]) m = i;
    e.max_slope = x[m];
    // Starting no lower than 1 keeps d[i - 1] inside the array when the maximum is the first row.
    for (int i = std::max(m, 1); i < n && !found; ++i) {
      if (d[i - 1] * d[i] < 0.0f) {
        // The crossing is placed midway between the two rows: 7100 and 7102 give 7101.
        e.zero_slope = (x[i - 1] + x[i]) / 2.0f;
        found = true;
      }
    }
  }
  ctx.con.free_line(FreeLine() << "e0 of calibration: max(dc/de)= " << e.max_slope << " , 0=(dc/de)= " << e.zero_slope);
  if (!found) ctx.con.line("WARNING: dc/de does not change sign after its maximum");
  ctx.con.line();
  return e;
}

// A later letter overrides an earlier one, and x also replaces the energy label of the first
// column. When no letter concerns the ordinate, label 2 keeps the text it had.
void label_rule(DataSet& ds, const char* letters, int n, Mode m, Letters kind) {
  ds.set_label(1, "E/eV");
  for (int j = 0; j < n; ++j) {
    char c = letters[j];
    if (c == 't') {
      ds.set_label(2, "ln(I0/It)");
    } else if (c == 'f' || (c == 's' && kind == Letters::personal)) {
      ds.set_label(2, "If/I0");
    } else if (c == 'x') {
      ds.set_label(1, "x");
      ds.set_label(2, "y");
    }
  }
  ds.set_label(3, m.calibrated() ? "calibration" : "z");
  ds.set_label(4, m.calibrated() ? "dc/de" : "z");
  ds.set_label(5, "error");
}

float average_error(Context& ctx, const float* err, int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += err[i];
  // An empty set reports 0 instead of dividing by zero.
  float average = n > 0 ? sum / static_cast<float>(n) : 0.0f;
  ctx.con.free_line(FreeLine() << "average absolute error: " << average);
  ctx.con.line();
  return average;
}

int ask_save(Context& ctx, const char* exit_message) {
  ctx.con.line("save data [y] ?");
  std::string answer = ctx.con.read(80);
  if (dia(ctx, answer)) {
    ctx.con.line(exit_message);
    return -1;
  }
  return same_field(answer, "n") ? 0 : 1;
}

// A new title is shown again before the next question, so the loop ends only when the user stops
// asking for changes or leaves. A title entered before leaving stays in the set.
int title_dialogue(Context& ctx, DataSet& ds, const char* exit_message) {
  for (;;) {
    ctx.con.line(ds.title);
    ctx.con.line("do you want to change the title [n] ?");
    std::string answer = ctx.con.read(80);
    if (dia(ctx, answer)) {
      ctx.con.line(exit_message);
      return 1;
    }
    if (!same_field(answer, "y")) return 0;
    ctx.con.line("title (80 characters maximum):");
    ds.set_title(ctx.con.read(80));
  }
}

Outcome save_columns(Context& ctx, DataSet& ds, int n, const float* x, const float* y, const float* u, const float* v,
                     const float* err, const std::array<std::string, 5>& labels, const std::string& type, int ncol,
                     const char* exit_message, bool companion) {
  // The writer works on a copy of the name, so leaving its questions does not alter the set.
  std::string stem = ds.stem;
  // With a companion to follow, a name is taken only when both files can have it.
  const Outcome saved = write_columns(ctx, n, {x, y, u, v, err}, labels, ds.title, ds.hist, type, stem, &ncol,
                                      companion ? "_cal.tra" : "");
  if (saved == Outcome::left) {
    ctx.con.line(exit_message);
    return saved;
  }
  ds.stem = stem;
  ds.ncol = ncol;
  // Callers tell only taken, left and failed apart, so every other outcome of the writer is folded
  // into failed.
  return saved == Outcome::taken ? saved : Outcome::failed;
}

// Uncut: a shortened stem would name the calibration of another file.
std::string companion_stem(const std::string& stem) { return file_name(stem) + "_cal"; }

Outcome write_companion(Context& ctx, DataSet& ds, int n, const float* x, const float* c2, const float* c3,
                        const float* c4, const float* c5, const std::array<std::string, 5>& labels) {
  // A local name, so the set keeps pointing at the spectrum and not at its companion: "cu" stays
  // in the set while "cu_cal" goes to the writer.
  std::string stem = companion_stem(ds.stem);
  const Outcome written = write_columns(ctx, n, {x, c2, c3, c4, c5}, labels, ds.title, ds.hist, "tra", stem);
  ds.ncol = 5;
  return written;
}

int ask_values(Context& ctx, const std::string& question, bool escape, const std::vector<common::FreeItem>& items) {
  NumberQuestion q{question};
  q.escape = escape;
  q.finite = true;  // no import has a use for "nan" or "inf"
  q.width = 256;
  return ask_numbers(ctx, q, items);
}

int DataText::open(Context& ctx, const std::string& name) {
  std::string status = "old";
  // Stored before the attempt, so that name() can serve an error message even when the opening
  // fails.
  name_ = file_name(name);
  if (filopn(ctx, file_, name, status) != 0) return 1;
  lines_.clear();
  next_ = 0;
  // All lines are taken at once, and header and rows are later served from memory. The file itself
  // stays open until close, whose result the readers check.
  for (std::string line; file_.read_line(line);) lines_.push_back(line);
  // A measured file from elsewhere: read, its last row doubted.
  if (file_.ends_open()) {
    ctx.con.line(common::open_end_warning(name_));
    read_taken(ctx, name_, false);
  }
  return 0;
}

int DataText::close(Context& ctx) {
  std::string status = "keep";
  return filcls(ctx, file_, status);
}

// next_ is the number of lines already taken, which is also the index of the next one. At the end
// of the file the caller's string is left as it was.
bool DataText::next_line(std::string& line) {
  if (next_ >= lines_.size()) return false;
  line = lines_[next_++];
  return true;
}

std::string DataText::rest() const {
  std::string text;
  for (std::size_t i = next_; i < lines_.size(); ++i) text += lines_[i] + "\n";
  return text;
}

Outcome open_named(Context& ctx, DataSet& ds, DataText& f, const char* who) {
  std::string name = ds.stem;
  if (fildia(ctx, name, 'r') != 0) {
    ctx.con.line(std::string(who) + ": exit");
    return Outcome::left;
  }
  // The chosen name is stored before the opening and stays in the set when the opening fails. The
  // file is opened under the stored form, so both agree.
  ds.set_stem(name);
  if (f.open(ctx, ds.stem) != 0) {
    ctx.con.line(naming(std::string(who) + ": open/close file error", ds.stem));
    return Outcome::refused;
  }
  return Outcome::taken;
}

// The items point straight into the caller's array, which must have n places. Its contents count
// only when the result is row.
RowStatus RowReader::next(float* values, int n) {
  std::vector<common::FreeItem> items;
  items.reserve(n);
  for (int j = 0; j < n; ++j) items.push_back(&values[j]);
  // No import has a use for a value that is not finite, and it would reach the written file.
  switch (in_.read(items)) {
    case common::RecordStatus::ok:
      return RowStatus::row;
    case common::RecordStatus::short_record:
    case common::RecordStatus::error:
      return RowStatus::bad;
    default:
      return RowStatus::end;
  }
}

std::string RowReader::refusal() const {
  if (in_.fault().empty()) return "";
  return name_ + ", line " + std::to_string(in_.line()) + ": " + in_.fault();
}

// A bad row without a fault text, such as plain words below the data, ends the rows without a
// warning.
void RowReader::warn_refused(Context& ctx) const {
  if (const std::string r = refusal(); !r.empty()) {
    ctx.con.line("WARNING: " + r + ", the data end before it");
    read_taken(ctx, name_, false);
  }
}

// Uses up one more row to see whether any follow, so it belongs after the last regular read. Text
// after the data does not count as a row and raises no warning.
void RowReader::warn_beyond(Context& ctx, int n, int capacity) {
  std::vector<float> scratch(n);
  if (next(scratch.data(), n) == RowStatus::row) {
    ctx.con.free_line(FreeLine() << "WARNING: only the first " << capacity
                                 << " data rows are read, the rest is ignored");
    read_taken(ctx, name_, false);
  }
}

// Leaves the file at the first data line, where RowReader has to start. A title_line of 0 matches
// no line and keeps the present title.
bool read_header(Context& ctx, DataText& f, const Layout& layout, DataSet& ds, const char* who) {
  std::string line;
  for (int i = 1; i <= layout.header_lines; ++i) {
    if (!f.next_line(line)) {
      ctx.con.line(std::string(who) + " ERROR: end of file inside the header");
      return false;
    }
    if (i == layout.title_line) ds.set_title(line);
  }
  return true;
}

void show_letters(Context& ctx, const Layout& layout) {
  ctx.con.line("column identifiers: ");
  std::string s;
  for (char c : layout.letters) s += std::string(" ") + c;
  ctx.con.raw_line(s);
}

void show_mode(Context& ctx, Mode m) {
  if (m.mode == 't') ctx.con.line("transmission spectrum");
  if (m.mode == 'f') ctx.con.line("fluorescence spectrum");
  ctx.con.line();
}

Outcome open_list(Context& ctx, const char* advice, std::string& list_name, TextFile& list, const char* exit_message,
                  const char* error_message) {
  ctx.con.line(advice);
  ctx.con.line("this file has to be in the same folder as the data !");
  ctx.con.line();
  if (fildia(ctx, list_name, 'r') != 0) {
    ctx.con.line(exit_message);
    return Outcome::left;
  }
  std::string status = "old";
  if (filopn(ctx, list, list_name, status) != 0) {
    ctx.con.line(naming(error_message, list_name));
    return Outcome::refused;
  }
  ctx.con.line("read filenames from: " + pad(list_name, STEM_LEN));
  ctx.con.line();
  return Outcome::taken;
}

// The name is checked before it is stored, so a refused one leaves the set's name unchanged.
// Callers must tell -1 from 0, or a damaged list would pass for a finished one.
int next_name(Context& ctx, TextFile& list, DataSet& ds, const char* routine, const std::string& list_name) {
  std::string line;
  if (!list.read_line(line)) return 0;
  // A NUL would end the name early and open another file; the list may have been
  // damaged or be no list at all.
  if (common::has_control_character(file_name(line))) {
    ctx.con.line(std::string(routine) + " ERROR: a name in " + file_name(list_name) + " holds a control character");
    return -1;
  }
  if (!list.line_ended()) ctx.con.line(common::open_end_warning(file_name(list_name)));
  ds.set_stem(line);
  return 1;
}

void show_file(Context& ctx, int count, const DataSet& ds) {
  ctx.con.free_line(FreeLine() << "read " << count << ". data set from: " << ds.stem);
  ctx.con.line();
}

// Skips the first row and splits the next eight into two groups of four, each with its own mean,
// so a step between the groups does not count as noise. Values 1, 3, 1, 3 and then 5, 5, 5, 5 give
// 0.125 * (2 + 0) = 0.25.
void noise_estimate(Context& ctx, const float* y, int n) {
  ctx.con.line();
  if (n < 9) {
    ctx.con.free_line(FreeLine() << "noise level: not estimated, " << n << " data points (9 needed)");
    return;
  }
  float m1 = (y[1] + y[2] + y[3] + y[4]) * 0.25f;
  float m2 = (y[5] + y[6] + y[7] + y[8]) * 0.25f;
  float s1 = 0.0f, s2 = 0.0f;
  for (int i = 1; i <= 4; ++i) s1 += (y[i] - m1) * (y[i] - m1);
  for (int i = 5; i <= 8; ++i) s2 += (y[i] - m2) * (y[i] - m2);
  float noise = 0.125f * (std::sqrt(s1) + std::sqrt(s2));
  ctx.con.free_line(FreeLine() << "noise level: " << noise);
}

// Finds the slope's extremes first and then searches the rows from the maximum to the minimum for
// the zero and the largest y. If the minimum comes before the maximum, both searches are empty:
// found stays false and e_ymax is 0.
Edge edge_block(Context& ctx, const float* e, const float* y, const float* d, int n, bool used_text) {
  Edge r;
  auto& con = ctx.con;
  // Rows counted from 1: the first 9 and the last 200 are never candidates.
  const int first = 10, last = n - 200;
  con.line();
  if (last < first) {
    con.free_line(FreeLine() << "edge search skipped: " << n << " data points, at least 210 needed");
    con.line();
    return r;
  }
  r.searched = true;
  float dmax = -1e35f, dmin = 1e35f;
  int imax = first, imin = first;
  for (int i = first; i <= last; ++i) {
    dmax = std::max(dmax, d[i - 1]);
    // Equality with the running maximum moves the row on, so the last of equal maxima wins; the
    // minimum follows the same rule.
    if (d[i - 1] == dmax) imax = i;
    dmin = std::min(dmin, d[i - 1]);
    if (d[i - 1] == dmin) imin = i;
  }
  for (int i = imax; i <= imin; ++i) {
    if (d[i - 2] * d[i - 1] < 0.0f) {
      r.e0 = (e[i - 2] + e[i - 1]) * 0.5f;
      r.found = true;
      break;
    }
  }
  float ymax = -1e35f;
  int iy = 0;
  for (int i = imax; i <= imin; ++i) {
    ymax = std::max(ymax, y[i - 1]);
    if (y[i - 1] == ymax) iy = i;
  }
  r.e_max = e[imax - 1];
  r.e_min = e[imin - 1];
  r.e_ymax = iy > 0 ? e[iy - 1] : 0.0f;
  con.free_line(FreeLine() << "edge (e0/eV) : max(dy/de)= " << r.e_max);
  con.free_line(FreeLine() << "               min(dy/de)= " << r.e_min);
  FreeLine zero;
  zero << "               0=(dy/de) = " << r.e0;
  if (!r.found)
    zero << " (not found)";
  else if (used_text)
    zero << " (used)";
  con.free_line(zero);
  con.free_line(FreeLine() << "               max(y)    = " << r.e_ymax);
  con.line();
  return r;
}

// Plots the averaged columns handed in, not those of the set, which only supplies the labels. The
// labels must therefore be set before kgraph is called.
void average_records(Context& ctx, DataSet& ds, Mode m, int n, const float* x, const float* y, const float* u,
                     const float* v, const float* err, const std::string& who, const std::string& calibration_who,
                     int files, const Edge& edge) {
  ds.set_labels("E/eV", m.mode == 't' ? "y=ln(I0/It)" : "y=If/I0", "calibration", "dc/de");
  ds.set_label(5, "error");
  kgraph(ctx, n, x, y, u, v, err, ds.lab);
  fpause(ctx, "graphics!");
  float average = average_error(ctx, err, n);
  ds.set_history(slot::import_record, average_import_record("input: " + who + "; av. abs. error: ", average, files));
  if (m.calibrated())
    ds.set_history(
        slot::calibration,
        calibration_record("input: " + calibration_who + "; e0 of cal.: max(dc/de)= ", edge.e_max, edge.e_min));
}

int ask_alignment(Context& ctx, Alignment& a, const char* exit_message) {
  ctx.con.line("correct for energy shifts ? [n]");
  std::string answer = ctx.con.read(80);
  if (dia(ctx, answer)) {
    ctx.con.line(exit_message);
    return 1;
  }
  // Forgets the reference of an earlier run, which would otherwise shift the new files.
  a = Alignment{};
  a.on = same_field(answer, "y");
  if (a.on) {
    ctx.con.line();
    ctx.con.line("disregarding first 10 and last 200 data points for ");
    ctx.con.line(" calibration");
    ctx.con.line();
  }
  return 0;
}

// The first set must come first: it supplies the reference and is not shifted itself. With a
// reference of 7112 and a later edge at 7110.5, Ec is 1.5 and is added to every energy of that
// set. If either edge is missing, Ec is 0 and the energies stay as read.
void align(Context& ctx, Alignment& a, const Edge& edge, bool first, float* e, int n) {
  if (!a.on) return;
  auto& con = ctx.con;
  if (first) {
    if (edge.found) {
      a.have_reference = true;
      a.reference = edge.e0;
      con.free_line(FreeLine() << "reference energy (first set) is " << a.reference);
    } else {
      con.line("WARNING: no edge found in the first set: no set is shifted");
    }
    con.line();
    return;
  }
  float ec = 0.0f;
  if (a.have_reference && edge.found)
    ec = a.reference - edge.e0;
  else
    con.line("WARNING: no edge to align: this set is not shifted");
  con.free_line(FreeLine() << "data calibration by Ec " << ec);
  con.line();
  for (int i = 0; i < n; ++i) e[i] += ec;
}

}  // namespace orvo::imp

// HASYLAB standard files: one spectrum, or the files of a list averaged.
#include <cmath>

#include "common/format.h"
#include "common/text.h"
#include "kernels/history.h"
#include "kernels/numeric.h"
#include "orvo/import/import.h"
#include "orvo/import/rules.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::FreeLine;
using common::same_field;
using namespace imp;

namespace {

// Reads spectra with a nine-line fixed-column header and converts monochromator steps to photon
// energy and detector readings to absorbance or fluorescence yield. Both imports pass through the
// same chain: read_header, read_rows, to_energy, to_absorbance, and at the end hand_over. hasylb
// handles one file and can ask for the column layout, while hasylm takes the standard layout and
// averages the files of a list. The rows stay in the work columns of the import state, which can
// hold more than the set, and reach the set only in hand_over.
constexpr int ROWS = HASYLAB_ROWS;
constexpr int MAX_CHANNELS = 20;
constexpr int MAX_FACTORS = 10;
constexpr int MAX_COLUMNS = 19;  // "fewer than 20"
constexpr float HC = 12398.424f;
constexpr float PI = 3.14159265f;

struct Header {
  float reference_step = 0.0f, reference_energy = 0.0f, d_spacing = 0.0f, steps_per_degree = 0.0f;
  int channel_count = 0, factor_count = 0;
  std::array<float, MAX_CHANNELS> offset_a{};
  std::array<float, MAX_FACTORS> offset_b{};

  // Channels without values in this header have no dark offset.
  float dark_offset(int channel) const {
    // Channels count from 1, the arrays from 0. A channel needs both a value and a factor: with 12
    // channels and 10 factors, channels 11 and 12 get an offset of 0.
    if (channel < 1 || channel > channel_count || channel > factor_count) return 0.0f;
    return offset_a[channel - 1] * offset_b[channel - 1];
  }
};

// The columns of a row by channel: step, I0, signal (It or If), Ic; channels are the
// column numbers minus 1.
struct Channels {
  // mode is 't' for transmission or 'f' for fluorescence; cal is 'c' when there is a calibration
  // column and blank otherwise. The defaults describe the standard layout, so Channels{} goes
  // together with STANDARD_SLOTS.
  char mode = 't';
  char cal = 'c';
  int r = 1, signal = 2, c = 3;
};

// Keeps the header's counts within the fixed arrays they index. A count of 25 for a capacity of 20
// warns and gives 20; a negative count becomes 0 without a message.
int clamp_count(Context& ctx, int count, int capacity, const char* what) {
  if (count > capacity) {
    ctx.con.free_line(FreeLine() << "WARNING: " << count << what << capacity << " are read");
    return capacity;
  }
  return count < 0 ? 0 : count;
}

// The fixed-column fields of the header line read last. A field that breaks the number
// rule (a comma, a value that is not finite, a token that does not read) is named in
// fault: "r.dat, line 3: decimal comma: 1,5".
class HeaderFields {
 public:
  // Only references are kept, so the file and the fault text must outlive this object. The caller
  // puts each new line into l before asking for its fields.
  HeaderFields(const DataText& f, std::string& fault) : f_(f), fault_(fault) {}
  std::string l;
  bool real(int first, int width, int decimals, float& v) {
    return checked(
        common::read_column(l, static_cast<std::size_t>(first), static_cast<std::size_t>(width), v, decimals));
  }
  bool integer(int first, int width, int& v) {
    return checked(common::read_column(l, static_cast<std::size_t>(first), static_cast<std::size_t>(width), v));
  }

 private:
  bool checked(const common::TokenFault& why) {
    // Only the first fault is kept. rest_line() already points past the line in l, hence the minus
    // 1.
    if (why && fault_.empty()) fault_ = f_.name() + ", line " + std::to_string(f_.rest_line() - 1) + ": " + why.text();
    return !why;
  }
  const DataText& f_;
  std::string& fault_;
};

// Lines 1 to 9; the title goes into the set. False when a line is missing or does not fit
// its layout; fault names a number that breaks the number rule.
bool read_header(Context& ctx, DataText& f, Header& h, DataSet& ds, std::string& fault) {
  h = Header{};
  HeaderFields in(f, fault);
  std::string& l = in.l;
  float unused_real;
  int unused_int;
  if (!f.next_line(l) || !f.next_line(l) || !f.next_line(l)) return false;
  // The chain stops at the first field that fails. Fields with no further use are read all the
  // same, so that a line of another layout is refused.
  bool ok = in.integer(2, 4, unused_int) && in.integer(6, 3, unused_int) && in.real(9, 9, 2, h.reference_step) &&
            in.real(18, 8, 2, h.reference_energy) && in.real(26, 8, 5, h.d_spacing) &&
            in.real(34, 8, 0, h.steps_per_degree) && in.real(42, 7, 0, unused_real) && in.real(49, 9, 0, unused_real) &&
            in.real(58, 9, 0, unused_real) && in.integer(67, 6, unused_int) && in.real(73, 5, 1, unused_real);
  if (!ok || !f.next_line(l)) return false;
  ok = in.real(9, 7, 2, unused_real) && in.integer(24, 3, h.channel_count) && in.integer(35, 2, h.factor_count) &&
       in.integer(45, 2, unused_int) && in.integer(55, 2, unused_int) && in.integer(65, 4, unused_int) &&
       in.integer(77, 4, unused_int);
  if (!ok) return false;
  // Must come before the loops below, which use the counts as bounds for offset_a and offset_b.
  h.channel_count = clamp_count(ctx, h.channel_count, MAX_CHANNELS, " detector channels in the header: the first ");
  h.factor_count = clamp_count(ctx, h.factor_count, MAX_FACTORS, " offset factors in the header: the first ");
  for (int line = 5; line <= 7; ++line) {
    if (!f.next_line(l)) return false;
    for (int j = 0; j < h.channel_count; ++j) {
      float value;
      if (!in.real(9 + 10 * j, 10, 2, value)) return false;
      if (line == 7) h.offset_a[j] = value;
    }
  }
  if (!f.next_line(l) || !in.real(9, 10, 2, unused_real)) return false;
  for (int j = 0; j < h.factor_count; ++j)
    if (!in.real(27 + 10 * j, 10, 2, h.offset_b[j])) return false;
  if (!f.next_line(l)) return false;
  ds.set_title(common::column(l, 2, 80));
  return true;
}

// Steps in x become photon energies. False when the monochromator data give none.
bool to_energy(const Header& h, float* x, int n) {
  // Sine of the Bragg angle at the reference energy. A spacing of 3 and an energy of 8000 give
  // 12398.424 / 48000, about 0.258.
  float s = HC / (2.0f * h.d_spacing * h.reference_energy);
  // Written as a negation so that a NaN, which fails every comparison, is refused too. It also
  // keeps the root below from getting a negative argument.
  if (!(std::fabs(s) < 1.0f)) return false;
  float theta0 = std::atan(s / std::sqrt(1.0f - s * s));
  float steps = std::fabs(h.steps_per_degree);
  // Rising steps mean falling angles, so that energies rise either way.
  if (n >= 2 && x[1] > x[0]) steps = -steps;
  for (int i = 0; i < n; ++i) {
    // With 100 steps per degree and rising steps, a row 200 steps above the reference lies 2
    // degrees below theta0, which means a higher energy. The first two rows alone settle the
    // direction for the whole spectrum.
    float theta = theta0 + (x[i] - h.reference_step) * PI / (180.0f * steps);
    float e = HC / (2.0f * h.d_spacing * std::sin(theta));
    // Rows before this one are converted already, so x is a mixture of energies and steps after a
    // failure; both callers give up the import then.
    if (!std::isfinite(e)) return false;
    x[i] = e;
  }
  return true;
}

// Dark offsets off, then y = ln(I0/It) or If/I0 with its error, and the calibration
// absorbance ln(signal/Ic) in v.
void to_absorbance(const Header& h, const Channels& ch, Columns& w, int n) {
  const float fl = INTENSITY_FLOOR;
  const float off_r = h.dark_offset(ch.r), off_s = h.dark_offset(ch.signal), off_c = h.dark_offset(ch.c);
  for (int i = 0; i < n; ++i) {
    // Taken into locals because y is overwritten further down while both values are still needed.
    // u is left as read; the callers replace it with the calibration from v.
    float i0 = w.y[i] - off_r, signal = w.u[i] - off_s;
    if (ch.cal == 'c') w.v[i] = log_ratio(signal, w.v[i] - off_c);
    if (ch.mode == 'f') {
      // A signal of 100 over an I0 of 1000 gives a ratio of 0.1 with the error sqrt(0.0001 +
      // 0.00001), about 0.0105. An I0 not above the floor leaves err as it was.
      if (std::fabs(i0) > fl)
        w.err[i] =
            finite_or(std::sqrt(std::fabs(signal / (i0 * i0)) + std::fabs(signal * signal / (i0 * i0 * i0))), w.err[i]);
      w.y[i] = floored_ratio(signal, i0);
    } else {
      if (std::fabs(i0) > fl && std::fabs(signal) > fl)
        w.err[i] = finite_or(std::sqrt(std::fabs(1.0f / i0) + std::fabs(1.0f / signal)), w.err[i]);
      w.y[i] = log_ratio(i0, signal);
    }
  }
}

// Where a row's values go: 0 step, 1 I0, 2 signal, 3 Ic, -1 skipped.
int slot_of(char letter) {
  // 't' and 'f' share a slot because a layout has one signal; which of them it was is kept in
  // Channels::mode. Blanks, 'd' and unknown letters are skipped.
  switch (letter) {
    case 'm':
      return 0;
    case 'r':
      return 1;
    case 't':
    case 'f':
      return 2;
    case 'c':
      return 3;
    default:
      return -1;
  }
}

// raw must hold a value for each entry of slots. With slots 0, -1, 2, 1 the second value is
// dropped and the fourth becomes I0. If two columns have the same slot, the later one wins, as it
// does for the channel numbers in ask_letters.
void store_row(Columns& w, int i, const float* raw, const std::vector<int>& slots) {
  float* target[4] = {&w.x[i], &w.y[i], &w.u[i], &w.v[i]};
  for (std::size_t j = 0; j < slots.size(); ++j)
    if (slots[j] >= 0) *target[slots[j]] = raw[j];
}

// Rows to the end of the file from row `first` on; a row that does not read ends the data
// before it, as in every import, and is named.
int read_rows(Context& ctx, RowReader& rows, Columns& w, int first, const std::vector<int>& slots) {
  const int ncol = static_cast<int>(slots.size());
  // Its size relies on slots having at most MAX_COLUMNS entries, which ask_letters enforces.
  float raw[MAX_COLUMNS];
  int n = first;
  // n counts from first, so the result includes a row the caller has stored already: with first =
  // 1 and five rows read it is 6.
  for (; n < ROWS; ++n) {
    RowStatus st = rows.next(raw, ncol);
    if (st == RowStatus::bad) {
      rows.warn_refused(ctx);
      return n;
    }
    if (st == RowStatus::end) return n;
    store_row(w, n, raw, slots);
  }
  // Reached only when all ROWS places are filled; the other ends of the data return inside the
  // loop.
  rows.warn_beyond(ctx, ncol, ROWS);
  return n;
}

// The lettered layout, asked with the first data row on the screen. 1 when left.
int ask_letters(Context& ctx, std::vector<int>& slots, Channels& ch, std::vector<char>& letters) {
  auto& con = ctx.con;
  for (;;) {
    int count = 0;
    if (ask_values(ctx, (FreeLine() << "number of data columns ( <" << MAX_COLUMNS + 1 << ":").str(), true, {&count}) !=
        0)
      return 1;
    if (count < 1 || count > MAX_COLUMNS) {
      con.free_line(FreeLine() << "the number of data columns must be 1 to " << MAX_COLUMNS);
      continue;
    }
    con.line("identify columns by letters:");
    con.line("(m)onochromator steps, (r)eference (I0),");
    con.line("(t)ransmission (I1), (f)luorescence (I1),");
    con.line("(c)alibration standard,          (d)ummy:");
    con.line("m,r,t,f,and c can only be used once !");
    std::vector<std::string> answers(count);
    std::vector<common::FreeItem> items;
    for (auto& a : answers) items.push_back(&a);
    if (ask_values(ctx, "", true, items) != 0) return 1;
    letters.assign(count, ' ');
    // Only the first character of an answer counts, and an empty answer becomes a blank, which
    // slot_of skips.
    for (int j = 0; j < count; ++j) letters[j] = answers[j].empty() ? ' ' : answers[j][0];
    std::string echo = "is " + common::fmt_i(count, 2);
    for (int j = 0; j < count; ++j) {
      if (j > 0 && j % 10 == 0) {  // ten letters to a line
        con.raw_line(echo);
        echo.clear();
      }
      echo += std::string(" ") + letters[j];
    }
    con.raw_line(echo);
    con.line(" correct [y] ?");
    std::string answer = con.read(80);
    if (dia(ctx, answer)) return 1;
    if (same_field(answer, "n")) continue;
    // Every letter feeds one working column: a layout without step, I0 or signal would
    // leave columns of no file at all.
    bool step = false, i0 = false, signal = false;
    // Set afresh in each round so that nothing of a rejected layout is left over. cal starts blank
    // here, unlike the default, and becomes 'c' only if that letter is given.
    ch = Channels{};
    ch.mode = 't';
    ch.cal = ' ';
    slots.assign(count, -1);
    for (int j = 0; j < count; ++j) {
      char c = letters[j];
      slots[j] = slot_of(c);
      step = step || c == 'm';
      // The index j serves directly as the channel number, since column 0 has none. For the
      // letters m, d, r, t the reference is channel 2 and the signal channel 3, and dark_offset is
      // looked up with these.
      if (c == 'r') i0 = true, ch.r = j;
      if (c == 't' || c == 'f') signal = true, ch.signal = j;
      if (c == 'f') ch.mode = 'f';
      if (c == 'c') ch.cal = 'c', ch.c = j;
    }
    if (step && i0 && signal) return 0;
    con.line("the letters m, r and t or f are needed");
  }
}

const std::vector<int> STANDARD_SLOTS = {0, 1, 2, 3};

// A file of the list: header, rows, energies and absorbance in the file columns.
// Refused when the import ends (message written).
Outcome read_list_file(Context& ctx, DataSet& ds, int count, Columns& w, int& n) {
  auto& con = ctx.con;
  DataText f;
  if (f.open(ctx, ds.stem) != 0) {
    con.line(naming("HASYLM: open/close file error: ", ds.stem));
    return Outcome::refused;
  }
  show_file(ctx, count, ds);
  Header h;
  std::string fault;
  if (!read_header(ctx, f, h, ds, fault)) {
    if (!fault.empty()) con.line("HASYLM ERROR: " + fault);
    con.line("HASYLM ERROR: read format error");
    return Outcome::refused;
  }
  con.line("title: " + ds.title);
  con.line();
  // The work columns serve one file after another, so they are cleared before each.
  w.clear();
  RowReader rows(f);
  n = read_rows(ctx, rows, w, 0, STANDARD_SLOTS);
  if (f.close(ctx) != 0) {
    con.line(naming("HASYLM: open/close file error: ", f.name()));
    return Outcome::refused;
  }
  con.free_line(FreeLine() << "number of data is: " << n);
  if (n == 0) {
    con.line("HASYLM: no data");
    return Outcome::refused;
  }
  // Tested before to_energy, which would refuse a zero spacing too but only with the general
  // message about energy and steps.
  if (h.d_spacing == 0.0f) {
    con.line("HASYLM ERROR: no d-spacing of mono.crystal given !");
    return Outcome::refused;
  }
  if (!to_energy(h, w.x.data(), n)) {
    con.line("HASYLM ERROR: reference energy and steps give no photon energy !");
    return Outcome::refused;
  }
  to_absorbance(h, Channels{}, w, n);
  // u now holds the calibration absorbance in place of the raw signal, which frees v for the
  // derivative that hasylm puts there.
  std::copy(w.v.begin(), w.v.begin() + n, w.u.begin());
  return Outcome::taken;
}

// A spectrum above the set's 2048 rows goes through splida; else the save question. Then
// the rows are loaded: taken, or left (exit_message written). A save that failed keeps
// the import.
Outcome hand_over(Context& ctx, DataSet& ds, Columns& c, int n, const Channels& ch, const std::string& type,
                  const char* exit_message) {
  // Both ways out of the dialogue come before load_columns, so a user who leaves has not had the
  // rows put into the set.
  if (n > ds.ndim) {
    if (splida(ctx, ds, n, c, ch.mode, ch.cal, type) != 0) {
      ctx.con.line(exit_message);
      return Outcome::left;
    }
  } else {
    int save = ask_save(ctx, exit_message);
    if (save < 0) return Outcome::left;
    if (save > 0 && save_columns(ctx, ds, n, c.x.data(), c.y.data(), c.u.data(), c.v.data(), c.err.data(), ds.lab, type,
                                 ch.cal == 'c' ? 5 : 3, exit_message) == Outcome::left)
      return Outcome::left;
  }
  load_columns(ds, c, n);
  return Outcome::taken;
}

// A file read for its header or in part only: the import ends anyway, the close says
// what went wrong.
void close_read(Context& ctx, DataText& f) { (void)f.close(ctx); }

}  // namespace

// Imports one file. A refusal or exit while the header and layout are being read closes the file
// first; after the rows are read it is closed once, before the data are judged. The energies must
// be in place before to_absorbance's calibration can be differentiated over them, and the plot is
// drawn from the work columns because the spectrum may be too long for the set.
Outcome hasylb(Context& ctx, HasylabState& st, DataSet& ds) {
  auto& con = ctx.con;
  Columns& w = st.work;
  con.line();
  con.line("read exafs data of hasylab format");
  con.line();
  DataText f;
  if (const Outcome o = open_named(ctx, ds, f, "HASYLB"); o != Outcome::taken) return o;
  con.line();
  auto format_error = [&] {
    con.line("HASYLB ERROR: read format error");
    close_read(ctx, f);
    return Outcome::refused;
  };
  Header h;
  std::string fault;
  if (!read_header(ctx, f, h, ds, fault)) {
    if (!fault.empty()) con.line("HASYLB ERROR: " + fault);
    return format_error();
  }
  con.line("title: " + ds.title);
  con.line();
  con.line("use standard hasylab format with columns");
  con.line("mono step, I0, Itrans, Icalib            [y] ?");
  std::string answer = con.read(80);
  if (dia(ctx, answer)) {
    con.line("HASYLB: exit");
    close_read(ctx, f);
    return Outcome::left;
  }
  w.clear();
  Channels ch;
  std::vector<int> slots = STANDARD_SLOTS;
  int first = 0;
  if (same_field(answer, "n")) {
    con.line();
    std::string line10;
    // The first data row is taken out of the file to be shown, so the RowReader below will not see
    // it. It is therefore read from its text and stored as row 0, and first = 1 makes read_rows go
    // on behind it.
    if (!f.next_line(line10)) return format_error();
    line10 = common::pad(line10, 80);
    con.line(line10);
    con.line();
    std::vector<char> letters;
    if (ask_letters(ctx, slots, ch, letters) != 0) {
      con.line("HASYLB: exit");
      close_read(ctx, f);
      return Outcome::left;
    }
    std::vector<float> raw(slots.size());
    std::vector<common::FreeItem> items;
    for (auto& r : raw) items.push_back(&r);
    // rest_line() is one past the row just taken; starting one lower makes a fault name the right
    // line of the file.
    common::FreeRecords row1(line10, f.rest_line() - 1);
    if (row1.read(items) != common::RecordStatus::ok) {
      if (!row1.fault().empty())
        con.line("HASYLB ERROR: " + f.name() + ", line " + std::to_string(row1.line()) + ": " + row1.fault());
      return format_error();
    }
    store_row(w, 0, raw.data(), slots);
    first = 1;
  }
  RowReader rows(f);
  int n = read_rows(ctx, rows, w, first, slots);
  if (f.close(ctx) != 0) {
    con.line(naming("HASYLB: open/close file error", f.name()));
    return Outcome::refused;
  }
  con.free_line(FreeLine() << "number of data is: " << n);
  if (n == 0) {
    con.line("HASYLB: no data");
    return Outcome::refused;
  }
  if (h.d_spacing == 0.0f) {
    con.line("HASYLB ERROR: no d-spacing of mono.crystal given !");
    return Outcome::refused;
  }
  if (!to_energy(h, w.x.data(), n)) {
    con.line("HASYLB ERROR: reference energy and steps give no photon energy !");
    return Outcome::refused;
  }
  to_absorbance(h, ch, w, n);
  // The calibration is moved to u before v is overwritten with its derivative. Without a
  // calibration column u keeps the signal as read, and the labels of both columns are left blank.
  if (ch.cal == 'c') {
    std::copy(w.v.begin(), w.v.begin() + n, w.u.begin());
    deriv(w.x.data(), w.u.data(), n, w.v.data());
    calibration_edge(ctx, w.x.data(), w.v.data(), n);
  }
  ds.set_labels("E/eV", ch.mode == 'f' ? "If/I0" : "ln(I0/It)", ch.cal == 'c' ? "calibration(e)" : "",
                ch.cal == 'c' ? "dc/de" : "");
  ds.set_label(5, "error(absolute)");
  kgraph(ctx, n, w.x.data(), w.y.data(), w.u.data(), w.v.data(), w.err.data(), ds.lab);
  fpause(ctx, "graphics!");
  float average = average_error(ctx, w.err.data(), n);
  ds.set_history(slot::import_record, import_error_record("input: hasylb; average absolute error: ", average));
  return hand_over(ctx, ds, w, n, ch, "hsb", "HASYLB: exit");
}

// Averages the files of a list on the energies of the first one. Each file is read into the file
// columns, its edge is found and its x aligned, and from the second file on it is merged into avg;
// error_sum gathers squared errors meanwhile. After the list ends, the sums are divided by the
// number of files and the calibration is differentiated.
Outcome hasylm(Context& ctx, HasylabAverageState& st, DataSet& ds) {
  auto& con = ctx.con;
  Columns &file = st.file, &avg = st.average;
  con.line();
  con.line("read multiple data and average using ");
  con.line("standard hasylab format with columns 1 to 4:");
  con.line("mono step, I0, Itrans, Icalib");
  con.line();
  TextFile list;
  if (const Outcome o = open_list(ctx, "open file with column of filenames to average", st.list_name, list,
                                  "HASYLM: exit", "HASYLM: open/close file error: ");
      o != Outcome::taken)
    return o;
  Alignment alignment;
  if (ask_alignment(ctx, alignment, "HASYLM: exit") != 0) return Outcome::left;
  avg.clear();
  int count = 0, rows = 0;
  // next_name gives 0 at the end of the list and a negative value for a failure, which ends the
  // import even if earlier files were merged.
  for (int got; (got = next_name(ctx, list, ds, "HASYLM", st.list_name)) != 0;) {
    if (got < 0) return Outcome::refused;
    ++count;
    int n = 0;
    if (const Outcome o = read_list_file(ctx, ds, count, file, n); o != Outcome::taken) return o;
    noise_estimate(ctx, file.y.data(), n);
    // v gets the derivative of the absorbance here, not of the calibration, because edge_block
    // looks for the edge of the spectrum itself.
    deriv(file.x.data(), file.y.data(), n, file.v.data());
    if (count == 1) {
      rows = n;
      // Copied before align is given file.x, so avg keeps the first file's energies as converted.
      // They are the grid for all later merges, and rows stays fixed from here on.
      std::copy(file.x.begin(), file.x.begin() + n, avg.x.begin());
      std::copy(file.y.begin(), file.y.begin() + n, avg.y.begin());
      std::copy(file.u.begin(), file.u.begin() + n, avg.u.begin());
      for (int i = 0; i < n; ++i) st.error_sum[i] = file.err[i] * file.err[i];
    }
    Edge edge = edge_block(ctx, file.x.data(), file.y.data(), file.v.data(), n, true);
    align(ctx, alignment, edge, count == 1, file.x.data(), n);
    if (count > 1) {
      con.line("merging of data");
      con.line();
      // Squared before merging because error_sum holds squares, as set up from the first file.
      for (int i = 0; i < n; ++i) file.err[i] *= file.err[i];
      merge(avg.x.data(), avg.y.data(), rows, file.x.data(), file.y.data(), n);
      merge(avg.x.data(), avg.u.data(), rows, file.x.data(), file.u.data(), n);
      merge(avg.x.data(), st.error_sum.data(), rows, file.x.data(), file.err.data(), n);
    }
  }
  std::string keep = "keep";
  if (filcls(ctx, list, keep) != 0) {
    con.line(naming("HASYLM: open/close file error: ", st.list_name));
    return Outcome::refused;
  }
  // Also guards the division by count below.
  if (count == 0) {
    con.line("HASYLM: no data");
    clear_set(ds);
    return Outcome::refused;
  }
  con.line("normalize average");
  const float f = 1.0f / static_cast<float>(count);
  for (int i = 0; i < rows; ++i) {
    avg.y[i] = f * avg.y[i];
    avg.u[i] = f * avg.u[i];
    // The root of the summed squares is divided by the count: a sum of 0.0016 over four files
    // gives 0.25 * 0.04 = 0.01.
    avg.err[i] = f * std::sqrt(st.error_sum[i]);
  }
  // Taken from the averaged calibration, as avg.v was not filled while merging.
  deriv(avg.x.data(), avg.u.data(), rows, avg.v.data());
  ds.set_labels("E/eV", "y=ln(I0/It)", "calibration(e)", "dc/de");
  ds.set_label(5, "error(absolute)");
  kgraph(ctx, rows, avg.x.data(), avg.y.data(), avg.u.data(), avg.v.data(), avg.err.data(), ds.lab);
  fpause(ctx, "graphics!");
  float average = average_error(ctx, avg.err.data(), rows);
  ds.set_history(slot::import_record, import_error_record("input: hasylm; average absolute error: ", average));
  ds.set_history(slot::deglitch, hasylm_count_record(count));
  return hand_over(ctx, ds, avg, rows, Channels{}, "hsm", "HASYLM: exit");
}

}  // namespace orvo

/*
 * Lays out the fixed-column history records as text and reads their numbers back. Writers join
 * labels and formatted values and pad the result to HIST_LEN; the length of each label therefore
 * decides the columns in which the following fields land. Readers first test a line's leading text
 * or marker, answer absent if it is another record, and otherwise pass a list of table fields to
 * fields_read, which stops at the first fault. history_fault runs these readers over a whole
 * history and keeps only the first fault. Nothing is shared between calls but the constant field
 * table.
 */
#include "kernels/history.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "kernels/dataset.h"
#include "kernels/record_fields.h"

namespace kernels {

using common::column;
using common::fmt_a;
using common::fmt_f;
using common::fmt_g;
using common::fmt_i;
using common::g13;
using common::pad;

namespace {

// A line shorter than head compares unequal, so short and empty lines need no test of their own.
bool begins(const std::string& line, std::string_view head) { return line.compare(0, head.size(), head) == 0; }

bool blank_record(const std::string& line) { return common::trim(common::blank_out(line)).empty(); }

// Carries no fault, yet ok() is false: a caller that looks only at fault takes an absent record
// for a good one.
RecordRead absent() { return {true, {}}; }

// The fields of a record in turn, each given the bounds its record gives it: the first
// fault, or none.
RecordRead fields_read(const std::string& line, std::initializer_list<std::pair<const RecordField*, float*>> fields,
                       const std::function<common::GivenBounds(const RecordField*)>& given = {}) {
  RecordRead r;
  for (auto [field, v] : fields) {
    // given is called just before its own field is read, after the earlier ones have been stored.
    // A bound may therefore rest on a value from the same record, provided that field stands
    // earlier in the list.
    r.fault = read_record_field(line, *field, *v, given ? given(field) : common::GivenBounds{});
    if (r.fault) break;
  }
  return r;
}

// The field's range starts at 0, so a negative mean written with its sign would be refused on
// reading.
std::string mean_error_text(float e) { return field_text(fields::mean_error, std::fabs(e)); }

}  // namespace

std::string import_error_record(const std::string& text, float average) {
  return pad(fmt_a(text, 39) + mean_error_text(average), HIST_LEN);
}

// The parts take 39 + 13 + 14 + 13 = 79 columns.
std::string calibration_record(const std::string& text, float e_max, float e_zero) {
  return pad(fmt_a(text, 39) + g13(e_max) + fmt_a(" , 0=(dc/de)= ", 14) + g13(e_zero), HIST_LEN);
}

// The text gets 31 columns and the inner pad carries it to 39, so the error starts in column 40.
// The label and count then fill 22 + 3 columns, 53 to 77.
std::string average_import_record(const std::string& text, float average, int files) {
  return pad(
      pad(fmt_a(text, 31), 39) + mean_error_text(average) + fmt_a("no. of av. data sets: ", 22) + fmt_i(files, 3),
      HIST_LEN);
}

std::string hasylm_count_record(int files) {
  return pad(fmt_a("input: hasylm: no. of averaged data sets: ", 42) + fmt_i(files, 3), HIST_LEN);
}

void put_mean_error_field(std::string& line3, float mean_error) {
  // Columns 40-52 of a FEFF record hold its S0^2 and sigma^2, which the structure fits
  // take from a reference: the record stays whole.
  if (is_feff_record(line3)) return;
  line3 = pad(pad(line3, 39) + mean_error_text(mean_error), HIST_LEN);
}

RecordRead read_mean_error(const std::string& line3, float& e) {
  // feffin_record fills only 21 + 11 = 32 columns, so its error field is blank until
  // put_mean_error_field writes one. Only that record may be blank here; in others the blank field
  // goes on to fields_read and is refused.
  const bool blank_field =
      blank_record(common::column(line3, fields::mean_error.at.first, fields::mean_error.at.width));
  if (blank_record(line3) || is_feff_record(line3) || (begins(line3, "input: feffin:") && blank_field)) return absent();
  return fields_read(line3, {{&fields::mean_error, &e}});
}

// Signs are kept, so errors of 1 and -1 average to 0; the magnitude is taken only when the mean is
// written.
float mean_error(const float* err, int n) {
  if (n < 1) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += err[i];
  return sum / static_cast<float>(n);
}

// The labels place the fields: "input: fefchi: deg=" is 19 characters, so the degeneracy's room is
// columns 20-23, the distance's 30-35 and sigma^2's 53-64. Both lambda texts have 16 characters
// and end the record at column 80. A label of another length would shift every field after it away
// from where read_feff_record looks.
std::string feff_record(double n, double r, double s02, double sig2, bool mean_free_path) {
  return pad("input: fefchi: deg=" + field_text(fields::feff_n, n) + " reff=" + field_text(fields::feff_r, r) +
                 " s02= " + fmt_f(s02, 5, 3) + " sig2=" + field_text(fields::feff_sig2, sig2) +
                 (mean_free_path ? " lambda(k) = var" : " lambda(k) = 1.0"),
             HIST_LEN);
}

std::string feffin_record(float s02) { return pad("input: feffin:  s02= " + fmt_g(s02, 11, 4), HIST_LEN); }

bool is_feff_record(const std::string& line3) { return column(line3, 8, 6) == "fefchi"; }

RecordRead read_feff_record(const std::string& line3, FeffRecord& rec) {
  if (!is_feff_record(line3)) return absent();
  // Fields are read into a local copy, so a fault in the last one cannot leave rec half changed.
  // The s02 value is not read back.
  FeffRecord f;
  const RecordRead r =
      fields_read(line3, {{&fields::feff_n, &f.n}, {&fields::feff_r, &f.r}, {&fields::feff_sig2, &f.sig2}});
  if (r.ok()) rec = f;
  return r;
}

std::string deglitch_record(int glitches) { return pad("dgltch: found " + fmt_i(glitches, 4) + " glitches", HIST_LEN); }

std::string pre_edge_record(const std::string& fitname) { return pad("preedge: mode: " + fitname, HIST_LEN); }

std::string edge_fit_e0_record(float e0, float step, const std::string& fitname) {
  return pad("E0fit: E0=" + field_text(fields::edge_e0, e0) + " step= " + g13(step) + " mode: " + fitname, HIST_LEN);
}

std::string edge_fit_width_record(float width) {
  return pad("E0fit: width=" + field_text(fields::edge_width, std::fabs(width)), HIST_LEN);
}

// There is no colon after "E0fit", so neither edge_energy nor edge_width can take this line for
// its own.
std::string edge_fit_shape_record(float afraction, float ecal) {
  return pad("E0fit afraction= " + g13(afraction) + " ecal used = " + g13(ecal), HIST_LEN);
}

RecordRead edge_energy(const std::string& line6, float& e0) {
  if (!begins(line6, "E0fit: E0")) return absent();
  return fields_read(line6, {{&fields::edge_e0, &e0}});
}

RecordRead edge_width(const std::string& line7, float& width) {
  if (!begins(line7, "E0fit: width")) return absent();
  return fields_read(line7, {{&fields::edge_width, &width}});
}

std::string background_record(float power, int knots, const std::string& fitname) {
  return pad("bkg:  kpower " + fmt_f(power, 3, 1) + " # of knots: " + fmt_i(knots, 2) + " mode: " + fitname, HIST_LEN);
}

std::string mcmaster_off_record() { return pad("McMaster correction: no", HIST_LEN); }

// a must hold at least four values. The parts other than symbol and edge take 69 columns.
std::string mcmaster_record(const std::string& symbol, const std::string& edge, float e0, const float* a) {
  std::string record = "McMa: " + symbol + edge + " " + fmt_f(e0, 6, 3) + "/keV and ai ";
  for (int i = 0; i < 4; ++i) record += fmt_g(a[i], 10, 3) + " ";
  return pad(record, HIST_LEN);
}

std::string smoothing_record(float dk) {
  return pad("ksmooth: interval of k-space grid: " + fmt_g(dk, 11, 4), HIST_LEN);
}

std::string average_count_record(int sets) {
  return pad("avg: no. of averaged data sets: " + fmt_i(sets, 3), HIST_LEN);
}

// The label after kmax starts in column 53, and its first letter is what read_forward_record
// returns as the window type. Both labels have 15 characters, which keeps the parameter's room at
// columns 68-79 for either window. Any wtype other than 'h' is written as the Bessel one.
std::string fft_window_record(float power, float kmin, float kmax, char wtype, float param) {
  return pad("fft: kpower:" + field_text(fields::fft_power, power) + " kmin=" + field_text(fields::fft_kmin, kmin) +
                 " kmax=" + field_text(fields::fft_kmax, kmax) +
                 (wtype == 'h' ? "hanning fract.:" : "bessel wheight:") + field_text(fields::fft_param, param),
             HIST_LEN);
}

std::string fft_phase_record(char flag) { return pad(std::string("fft: phase corr.: ") + flag, HIST_LEN); }

// Only a small 'y' counts; a blank line or any other letter means not corrected.
bool phase_corrected(const std::string& line13) { return column(line13, 19, 1) == "y"; }

RecordRead read_forward_record(const std::string& line12, ForwardRecord& rec) {
  if (!begins(line12, "fft: kpower")) return absent();
  ForwardRecord r;
  const RecordRead read =
      fields_read(line12,
                  {{&fields::fft_power, &r.power},
                   {&fields::fft_kmin, &r.kmin},
                   {&fields::fft_kmax, &r.kmax},
                   {&fields::fft_param, &r.param}},
                  [&](const RecordField* f) {
                    // kmin has been stored by the time kmax asks for its bound: with kmin = 2.5, a
                    // kmax of 2.5 or less is refused. NAN fills the upper side, where kmax has no
                    // limit.
                    return f == &fields::fft_kmax ? common::GivenBounds{r.kmin, NAN} : common::GivenBounds{};
                  });
  if (!read.ok()) return read;
  // The letter is copied as it stands, with no check that it is 'h' or 'b'.
  r.letter = column(line12, 53, 1)[0];
  rec = r;
  return read;
}

std::string back_transform_record(float rmin, float rmax, float param) {
  return pad("bft: Rpower: " + fmt_f(0.0, 3, 1) + " Rmin=" + field_text(fields::bft_rmin, rmin) +
                 " Rmax=" + field_text(fields::bft_rmax, rmax) + "hanning fract.: " + fmt_g(param, 11, 4),
             HIST_LEN);
}

RecordRead read_back_window(const std::string& line15, float& rmin, float& rmax) {
  if (!begins(line15, "bft: Rpower")) return absent();
  // The locals let the Rmax bound use the Rmin just read while the caller's pair stays untouched
  // until both are good.
  float lo = 0.0f, hi = 0.0f;
  const RecordRead r =
      fields_read(line15, {{&fields::bft_rmin, &lo}, {&fields::bft_rmax, &hi}}, [&](const RecordField* f) {
        return f == &fields::bft_rmax ? common::GivenBounds{lo, NAN} : common::GivenBounds{};
      });
  if (r.ok()) {
    rmin = lo;
    rmax = hi;
  }
  return r;
}

HistoryFault history_fault(const std::array<std::string, NHIST>& hist) {
  // Slots count from 1 and the array from 0: slot 3 is hist[2].
  auto line = [&](int slot) -> const std::string& { return hist[static_cast<std::size_t>(slot - 1)]; };
  float v = 0.0f, w = 0.0f;
  FeffRecord feff;
  ForwardRecord forward;
  const std::pair<int, RecordRead> reads[] = {
      {slot::import_record, read_feff_record(line(slot::import_record), feff)},
      {slot::import_record, read_mean_error(line(slot::import_record), v)},
      {slot::edge_fit_e0, edge_energy(line(slot::edge_fit_e0), v)},
      {slot::edge_fit_width, edge_width(line(slot::edge_fit_width), v)},
      {slot::fft_window, read_forward_record(line(slot::fft_window), forward)},
      {slot::bft_window, read_back_window(line(slot::bft_window), v, w)},
  };
  // The entries stand in slot order, so the lowest faulty slot is the one returned.
  for (const auto& [slot, r] : reads)
    if (r.fault) return {slot, r.fault};
  return {};
}

}  // namespace kernels

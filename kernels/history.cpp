#include "kernels/history.h"

#include <cmath>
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

bool begins(const std::string& line, std::string_view head) { return line.compare(0, head.size(), head) == 0; }

// The number fields of the record a history line holds, by its slot and leading text.
std::vector<const RecordField*> history_fields(int slot, const std::string& line) {
  namespace f = fields;
  if (slot == slot::import_record) {
    if (is_feff_record(line)) return {&f::feff_n, &f::feff_r, &f::feff_sig2};
    if (begins(line, "input: feffin:")) return {};
    return {&f::mean_error};
  }
  if (slot == slot::edge_fit_e0 && begins(line, "E0fit: E0")) return {&f::edge_e0};
  if (slot == slot::edge_fit_width && begins(line, "E0fit: width")) return {&f::edge_width};
  if (slot == slot::fft_window && begins(line, "fft: kpower"))
    return {&f::fft_power, &f::fft_kmin, &f::fft_kmax, &f::fft_param};
  if (slot == slot::bft_window && begins(line, "bft: Rpower")) return {&f::bft_rmin, &f::bft_rmax};
  return {};
}

}  // namespace

std::string import_error_record(const std::string& text, float average) {
  return pad(fmt_a(text, 39) + g13(average), HIST_LEN);
}

std::string calibration_record(const std::string& text, float e_max, float e_zero) {
  return pad(fmt_a(text, 39) + g13(e_max) + fmt_a(" , 0=(dc/de)= ", 14) + g13(e_zero), HIST_LEN);
}

std::string average_import_record(const std::string& text, float average, int files) {
  return pad(pad(fmt_a(text, 31), 39) + g13(average) + fmt_a("no. of av. data sets: ", 22) + fmt_i(files, 3), HIST_LEN);
}

std::string hasylm_count_record(int files) {
  return pad(fmt_a("input: hasylm: no. of averaged data sets: ", 42) + fmt_i(files, 3), HIST_LEN);
}

void put_mean_error_field(std::string& line3, float mean_error) {
  line3 = pad(pad(line3, 39) + g13(mean_error), HIST_LEN);
}

float mean_error(const std::string& line3) {
  float e = 0.0f;
  return read_record_field(line3, fields::mean_error, e) ? 1.0f : e;
}

float mean_error(const float* err, int n) {
  if (n < 1) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += err[i];
  return sum / static_cast<float>(n);
}

std::string feff_record(double n, double r, double s02, double sig2, bool mean_free_path) {
  return pad("input: fefchi: deg=" + field_text(fields::feff_n, n) + " reff=" + field_text(fields::feff_r, r) +
                 " s02= " + fmt_f(s02, 5, 3) + " sig2=" + field_text(fields::feff_sig2, sig2) +
                 (mean_free_path ? " lambda(k) = var" : " lambda(k) = 1.0"),
             HIST_LEN);
}

std::string feffin_record(float s02) { return pad("input: feffin:  s02= " + fmt_g(s02, 11, 4), HIST_LEN); }

bool is_feff_record(const std::string& line3) { return column(line3, 8, 6) == "fefchi"; }

bool read_feff_record(const std::string& line3, FeffRecord& rec) {
  FeffRecord f;
  if (!is_feff_record(line3) || read_record_field(line3, fields::feff_n, f.n) ||
      read_record_field(line3, fields::feff_r, f.r) || read_record_field(line3, fields::feff_sig2, f.sig2))
    return false;
  rec = f;
  return true;
}

std::string deglitch_record(int glitches) { return pad("dgltch: found " + fmt_i(glitches, 4) + " glitches", HIST_LEN); }

std::string pre_edge_record(const std::string& fitname) { return pad("preedge: mode: " + fitname, HIST_LEN); }

std::string edge_fit_e0_record(float e0, float step, const std::string& fitname) {
  return pad("E0fit: E0=" + field_text(fields::edge_e0, e0) + " step= " + g13(step) + " mode: " + fitname, HIST_LEN);
}

std::string edge_fit_width_record(float width) {
  return pad("E0fit: width=" + field_text(fields::edge_width, width), HIST_LEN);
}

std::string edge_fit_shape_record(float afraction, float ecal) {
  return pad("E0fit afraction= " + g13(afraction) + " ecal used = " + g13(ecal), HIST_LEN);
}

bool edge_energy(const std::string& line6, float& e0, common::TokenFault* why) {
  float v = 0.0f;
  const common::TokenFault f = read_record_field(line6, fields::edge_e0, v);
  if (why) *why = f;
  if (f) return false;
  e0 = v;
  return true;
}

bool edge_width(const std::string& line7, float& width) {
  float w = 0.0f;
  if (read_record_field(line7, fields::edge_width, w)) return false;
  width = w;
  return true;
}

std::string background_record(float power, int knots, const std::string& fitname) {
  return pad("bkg:  kpower " + fmt_f(power, 3, 1) + " # of knots: " + fmt_i(knots, 2) + " mode: " + fitname, HIST_LEN);
}

std::string mcmaster_off_record() { return pad("McMaster correction: no", HIST_LEN); }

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

std::string fft_window_record(float power, float kmin, float kmax, char wtype, float param) {
  return pad("fft: kpower:" + field_text(fields::fft_power, power) + " kmin=" + field_text(fields::fft_kmin, kmin) +
                 " kmax=" + field_text(fields::fft_kmax, kmax) +
                 (wtype == 'h' ? "hanning fract.:" : "bessel wheight:") + field_text(fields::fft_param, param),
             HIST_LEN);
}

std::string fft_phase_record(char flag) { return pad(std::string("fft: phase corr.: ") + flag, HIST_LEN); }

bool phase_corrected(const std::string& line13) { return column(line13, 19, 1) == "y"; }

bool read_forward_record(const std::string& line12, ForwardRecord& rec, common::TokenFault* why) {
  ForwardRecord r;
  common::TokenFault f;
  for (auto [field, v] : {std::pair{&fields::fft_power, &r.power},
                          {&fields::fft_kmin, &r.kmin},
                          {&fields::fft_kmax, &r.kmax},
                          {&fields::fft_param, &r.param}})
    if (!f) f = read_record_field(line12, *field, *v);
  if (why) *why = f;
  if (f) return false;
  r.letter = column(line12, 53, 1)[0];
  rec = r;
  return true;
}

std::string back_transform_record(float rmin, float rmax, float param) {
  return pad("bft: Rpower: " + fmt_f(0.0, 3, 1) + " Rmin=" + field_text(fields::bft_rmin, rmin) +
                 " Rmax=" + field_text(fields::bft_rmax, rmax) + "hanning fract.: " + fmt_g(param, 11, 4),
             HIST_LEN);
}

bool read_back_window(const std::string& line15, float& rmin, float& rmax) {
  const bool read_min = !read_record_field(line15, fields::bft_rmin, rmin);
  if (!read_min) rmin = 0.0f;
  if (read_record_field(line15, fields::bft_rmax, rmax)) rmax = 0.0f;
  return read_min;
}

HistoryFault history_fault(const std::array<std::string, NHIST>& hist) {
  for (int slot = 2; slot <= NHIST; ++slot) {
    const std::string& line = hist[static_cast<std::size_t>(slot - 1)];
    for (const RecordField* f : history_fields(slot, line)) {
      float v = 0.0f;
      common::TokenFault why = read_record_field(line, *f, v);
      // A word where the mean error stands: the record holds none.
      if (f == &fields::mean_error && why.unreadable() && !common::begins_with_number(why.token)) continue;
      if (why) return {slot, why};
    }
  }
  return {};
}

}  // namespace kernels

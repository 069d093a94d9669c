#include "kernels/history.h"

#include <cmath>
#include <vector>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "kernels/dataset.h"

namespace kernels {

using common::column;
using common::fmt_a;
using common::fmt_f;
using common::fmt_g;
using common::fmt_i;
using common::g13;
using common::pad;

namespace {

// A field of a record as the readers take it: columns first..first+width-1; apart: blanks
// stand on both sides in the layout, so a number that runs on across an edge is no part
// of the field. A number with a blank inside is never joined.
struct Field {
  std::size_t first, width;
  bool apart;
};
constexpr Field FEFF_N{21, 3, true}, FEFF_R{31, 5, true}, FEFF_SIG2{54, 11, true};
constexpr Field MEAN_ERROR{40, 13, false};  // the multi-file record's count follows it
constexpr Field EDGE_E0{12, 13, true}, EDGE_WIDTH{15, 13, true};
constexpr Field FFT_POWER{14, 3, true}, FFT_KMIN{24, 11, true}, FFT_KMAX{42, 11, false}, FFT_PARAM{69, 11, true};
constexpr Field BFT_RMIN{24, 11, true}, BFT_RMAX{42, 11, false};

common::TokenFault read(const std::string& line, const Field& f, float& v) {
  constexpr auto refused = common::FieldBlanks::refused;
  return f.apart ? common::read_column_whole(line, f.first, f.width, v, 0, refused)
                 : common::read_column(line, f.first, f.width, v, 0, refused);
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
  return read(line3, MEAN_ERROR, e) ? 1.0f : e;
}

float mean_error(const float* err, int n) {
  if (n < 1) return 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += err[i];
  return sum / static_cast<float>(n);
}

std::string feff_record(double n, double r, double s02, double sig2, bool mean_free_path) {
  return pad("input: fefchi: deg= " + fmt_f(n, 3, 1) + " reff= " + fmt_f(r, 5, 3) + " s02= " + fmt_f(s02, 5, 3) +
                 " sig2= " + fmt_g(sig2, 11, 4) + (mean_free_path ? " lambda(k) = var" : " lambda(k) = 1.0"),
             HIST_LEN);
}

std::string feffin_record(float s02) { return pad("input: feffin:  s02= " + fmt_g(s02, 11, 4), HIST_LEN); }

bool is_feff_record(const std::string& line3) { return column(line3, 8, 6) == "fefchi"; }

bool read_feff_record(const std::string& line3, FeffRecord& rec) {
  FeffRecord f;
  if (!is_feff_record(line3) || read(line3, FEFF_N, f.n) || read(line3, FEFF_R, f.r) || read(line3, FEFF_SIG2, f.sig2))
    return false;
  rec = f;
  return true;
}

std::string deglitch_record(int glitches) { return pad("dgltch: found " + fmt_i(glitches, 4) + " glitches", HIST_LEN); }

std::string pre_edge_record(const std::string& fitname) { return pad("preedge: mode: " + fitname, HIST_LEN); }

std::string edge_fit_e0_record(float e0, float step, const std::string& fitname) {
  return pad("E0fit: E0= " + g13(e0) + " step= " + g13(step) + " mode: " + fitname, HIST_LEN);
}

std::string edge_fit_width_record(float width) { return pad("E0fit: width= " + g13(width), HIST_LEN); }

std::string edge_fit_shape_record(float afraction, float ecal) {
  return pad("E0fit afraction= " + g13(afraction) + " ecal used = " + g13(ecal), HIST_LEN);
}

bool edge_energy(const std::string& line6, float& e0) {
  float v = 0.0f;
  if (read(line6, EDGE_E0, v)) return false;
  e0 = v;
  return true;
}

bool edge_width(const std::string& line7, float& width) {
  float w = 0.0f;
  if (read(line7, EDGE_WIDTH, w)) return false;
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
  return pad("fft: kpower: " + fmt_f(power, 3, 1) + " kmin= " + fmt_g(kmin, 11, 4) + " kmax= " + fmt_g(kmax, 11, 4) +
                 (wtype == 'h' ? "hanning fract.: " : "bessel wheight: ") + fmt_g(param, 11, 4),
             HIST_LEN);
}

std::string fft_phase_record(char flag) { return pad(std::string("fft: phase corr.: ") + flag, HIST_LEN); }

bool phase_corrected(const std::string& line13) { return column(line13, 19, 1) == "y"; }

bool read_forward_record(const std::string& line12, ForwardRecord& rec) {
  ForwardRecord r;
  const bool ok = !read(line12, FFT_POWER, r.power) && !read(line12, FFT_KMIN, r.kmin) &&
                  !read(line12, FFT_KMAX, r.kmax) && !read(line12, FFT_PARAM, r.param);
  if (!ok) return false;
  r.letter = column(line12, 53, 1)[0];
  rec = r;
  return true;
}

std::string back_transform_record(float rmin, float rmax, float param) {
  return pad("bft: Rpower: " + fmt_f(0.0, 3, 1) + " Rmin= " + fmt_g(rmin, 11, 4) + " Rmax= " + fmt_g(rmax, 11, 4) +
                 "hanning fract.: " + fmt_g(param, 11, 4),
             HIST_LEN);
}

bool read_back_window(const std::string& line15, float& rmin, float& rmax) {
  const bool read_min = !read(line15, BFT_RMIN, rmin);
  if (!read_min) rmin = 0.0f;
  if (read(line15, BFT_RMAX, rmax)) rmax = 0.0f;
  return read_min;
}

HistoryFault history_fault(const std::array<std::string, NHIST>& hist) {
  // Only a number as written that a field would join or cut: a field that holds none (a
  // word, the asterisks of a value too wide) is the record's reader's to take as none.
  auto broken = [](const common::TokenFault& f) {
    using common::Fault;
    return f.kind == Fault::blank_inside || f.kind == Fault::decimal_comma || f.kind == Fault::past_field;
  };
  auto begins = [](const std::string& line, std::string_view head) { return line.compare(0, head.size(), head) == 0; };
  for (int slot = 2; slot <= NHIST; ++slot) {
    const std::string& line = hist[static_cast<std::size_t>(slot - 1)];
    std::vector<Field> fields;
    if (slot == slot::import_record)
      fields = is_feff_record(line) ? std::vector<Field>{FEFF_N, FEFF_R, FEFF_SIG2} : std::vector<Field>{MEAN_ERROR};
    else if (slot == slot::edge_fit_e0 && begins(line, "E0fit: E0="))
      fields = {EDGE_E0};
    else if (slot == slot::edge_fit_width && begins(line, "E0fit: width="))
      fields = {EDGE_WIDTH};
    else if (slot == slot::fft_window && begins(line, "fft: kpower:"))
      fields = {FFT_POWER, FFT_KMIN, FFT_KMAX, FFT_PARAM};
    else if (slot == slot::bft_window && begins(line, "bft: Rpower:"))
      fields = {BFT_RMIN, BFT_RMAX};
    for (const Field& f : fields) {
      float v = 0.0f;
      if (common::TokenFault why = read(line, f, v); broken(why)) return {slot, why};
    }
  }
  return {};
}

}  // namespace kernels

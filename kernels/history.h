// The history lines: which slot each record lives in, and every record's writer and
// reader, so that a record is laid out in one place only. The columns a reader takes
// are part of the data files that lorvane, PLOVEN and the tools read as well.
#pragma once
#include <array>
#include <string>

#include "common/freefmt.h"
#include "kernels/dataset.h"
#include "kernels/record_fields.h"

namespace kernels {

// What the reader of a record found: its fields read whole and within their ranges, no
// such record on the line (absent: the caller refuses, or says which value it takes in
// its place), or the first field refused.
struct [[nodiscard]] RecordRead {
  bool absent = false;
  common::TokenFault fault;
  bool ok() const { return !absent && !fault; }
};

// History line numbers, counted from 1 as the data file's lines 3 to 22 hold them.
namespace slot {
constexpr int version = 1;         // the version line
constexpr int calibration = 2;     // the imports' calibration edge energies
constexpr int import_record = 3;   // import record, mean error (columns 40-52), FEFF record
constexpr int deglitch = 4;        // glitch count; also the HASYLAB average's set count
constexpr int pre_edge = 5;        // pre-edge fit mode
constexpr int edge_fit_e0 = 6;     // "E0fit: E0= ..."
constexpr int edge_fit_width = 7;  // "E0fit: width= ..."
constexpr int edge_fit_shape = 8;  // edge-fit fraction and shift; also "av"/"bi" set count
constexpr int background = 9;      // post-edge background settings
constexpr int smoothing = 10;      // k grid of the smoothing
constexpr int mcmaster = 11;       // McMaster correction (or "no" from the background)
constexpr int fft_window = 12;     // forward transform: k power and window
constexpr int fft_phase = 13;      // forward transform: phase-correction flag
constexpr int bft_window = 15;     // back transform: r window
constexpr int blank = 20;          // never written: the import menu blanks lines with it
}  // namespace slot

// Import records (line 3) and the calibration record (line 2).
// "text" A39, mean error G13.6 (the error lands in columns 40-52).
std::string import_error_record(const std::string& text, float average);
// "text" A39, E(max dc/dE) G13.6, " , 0=(dc/de)= " A14, E(min dc/dE) G13.6.
std::string calibration_record(const std::string& text, float e_max, float e_zero);
// The multi-file imports' record: "text" (31 characters) in columns 1-31, the mean error
// in columns 40-52 where the back transform reads it, "no. of av. data sets: " and the
// file count in columns 53-77.
std::string average_import_record(const std::string& text, float average, int files);
// Line 4 of the HASYLAB average: "input: hasylm: no. of averaged data sets: " and I3.
std::string hasylm_count_record(int files);

// The mean error field, columns 40-52 of line 3, G13.6 as its table entry writes it: a
// writer keeps columns 1-39 and blanks 53-80; a FEFF record, whose fields stand there, is
// kept whole. An error is a size: a negative mean (errors given negative) is written as
// its magnitude, as the field's range holds it.
void put_mean_error_field(std::string& line3, float mean_error);
// The mean error of line 3. absent: the line holds no record with one (a blank line, a
// FEFF record, is_feff_record, or the FEFF chi import's record before a mean error was
// put in it); every other record holds it, blank there refused.
RecordRead read_mean_error(const std::string& line3, float& e);
// The mean of err[0..n-1], as the records hold it; 0 when n < 1.
float mean_error(const float* err, int n);

// Line 3 of a set made from FEFF's total chi(k): "input: feffin:  s02= " and the
// amplitude reduction factor (G11.4); its mean error field stays blank.
std::string feffin_record(float s02);
// Line 3 of a set made from a FEFF path file ("fefchi" in columns 8-13).
std::string feff_record(double n, double r, double s02, double sig2, bool mean_free_path);
bool is_feff_record(const std::string& line3);
struct FeffRecord {
  float n = 0.0f, r = 0.0f, sig2 = 0.0f;
};
// N, R and sigma^2 of a FEFF record; absent when the line is no such record. rec is left
// as it was unless every field reads.
RecordRead read_feff_record(const std::string& line3, FeffRecord& rec);

// Reduction records.
std::string deglitch_record(int glitches);
std::string pre_edge_record(const std::string& fitname);
std::string edge_fit_e0_record(float e0, float step, const std::string& fitname);
// The width as a size, as the background takes it (a fitted width may come back negative).
std::string edge_fit_width_record(float width);
std::string edge_fit_shape_record(float afraction, float ecal);
// E0 of line 6 (columns 12-24, the blank before them too); absent when the line holds no
// "E0fit: E0" record. e0 is left as it was unless it reads.
RecordRead edge_energy(const std::string& line6, float& e0);
// The width of line 7 (columns 15-27); absent when the line holds no "E0fit: width"
// record.
RecordRead edge_width(const std::string& line7, float& width);
std::string background_record(float power, int knots, const std::string& fitname);
std::string mcmaster_off_record();
// a: the four coefficients of the table row.
std::string mcmaster_record(const std::string& symbol, const std::string& edge, float e0, const float* a);
std::string smoothing_record(float dk);
std::string average_count_record(int sets);

// Transform records.
// Line 12: "fft: kpower: " with power, window and the taper ('h') or Kaiser-Bessel
// weight; line 13: "fft: phase corr.: " with 'y' or 'n' in column 19.
std::string fft_window_record(float power, float kmin, float kmax, char wtype, float param);
std::string fft_phase_record(char flag);
bool phase_corrected(const std::string& line13);
// Line 12 as the back transform reads it; letter is column 53 ('h' or 'b' for the two
// window types, blank for a blank line).
struct ForwardRecord {
  float power = 0.0f, kmin = 0.0f, kmax = 0.0f, param = 0.0f;
  char letter = ' ';
};
// Absent when the line holds no "fft: kpower" record; kmax is above kmin. rec is left as
// it was unless every field reads.
RecordRead read_forward_record(const std::string& line12, ForwardRecord& rec);
// Line 15: "bft: Rpower: 0.0" with the r window and the back window's parameter.
std::string back_transform_record(float rmin, float rmax, float param);
// Rmin and Rmax of line 15; absent when the line holds no "bft: Rpower" record; Rmax is
// above Rmin. Both are left as they were unless both read.
RecordRead read_back_window(const std::string& line15, float& rmin, float& rmax);

// The first number field of the records whose number does not read whole or lies outside
// its range (record_fields.h), as the data-file reader refuses it, read by the records'
// own readers above. A record is known by its slot and its leading text, without the "="
// or ":" of its label, which a number written on may take: line 3's FEFF record (N, R and
// sigma^2) or any other record but the FEFF chi import's (its mean error), "E0fit: E0",
// "E0fit: width", "fft: kpower" and "bft: Rpower". slot 0 when every field reads.
struct HistoryFault {
  int slot = 0;
  common::TokenFault fault;
};
HistoryFault history_fault(const std::array<std::string, NHIST>& hist);

}  // namespace kernels

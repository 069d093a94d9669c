// The history-line records of the transforms and the FEFF imports: fixed-column texts
// that later commands (back transform, structure fits, lorvane) parse again.
#pragma once
#include <string>

namespace orvo {

// What the window dialogue hands back and a transform keeps between calls.
struct WindowSettings {
  float power = 0.0f;  // k power (forward only)
  float xmin = 0.0f;   // window start and end, in the unit of the x column
  float xmax = 0.0f;
  float param = 0.0f;  // taper fraction ('h') or Kaiser-Bessel weight ('k')
  float norm = 0.0f;   // largest windowed value, by which the columns were divided
  char wtype = 'k';
};

// History line 12: "fft: kpower: " with power, window and parameter.
std::string forward_transform_record(const WindowSettings& ws);
// History line 13: "fft: phase corr.: " with 'y' or 'n' in column 19.
std::string phase_correction_record(char flag);
// History line 15: "bft: Rpower: 0.0" with the r window and the back window's parameter.
std::string back_transform_record(float rmin, float rmax, float param);

// History line 12 as the back transform reads it; letter is column 53 ('h' or 'b' for
// the two window types, blank for a blank line).
struct ForwardRecord {
  float power = 0.0f, kmin = 0.0f, kmax = 0.0f, param = 0.0f;
  char letter = ' ';
};
// False when a number field holds something other than a number (blank reads 0).
bool read_forward_record(const std::string& line12, ForwardRecord& rec);
// Rmin and Rmax of history line 15; a field that does not read as a number gives 0.0.
void read_back_window(const std::string& line15, float& rmin, float& rmax);

// History line 3 of a set made from a FEFF path file.
std::string feff_record(double n, double r, double s02, double sig2, bool mean_free_path);
// "fefchi" in columns 8-13.
bool is_feff_record(const std::string& line3);
struct FeffRecord {
  float n = 0.0f, r = 0.0f, sig2 = 0.0f;
};
// N, R and sigma^2 of a FEFF record; false when the line is no such record or a field
// does not read (a value too wide for its field was written as asterisks).
bool read_feff_record(const std::string& line3, FeffRecord& rec);

// The mean absolute error of history line 3 (columns 40-52): a blank field gives 0.0,
// one that does not read as a number 1.0.
float mean_error(const std::string& line3);

}  // namespace orvo

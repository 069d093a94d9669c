// History-line records shared by the reduction commands and their readers.
#pragma once
#include <string>

namespace orvo {

// The mean absolute error of the current y column in columns 40-52 of history line 3:
// columns 1-39 (the import record) stay, the error goes in as G13.6, 53-80 are blank.
void put_mean_error_field(std::string& line3, float mean_error);
// Sum of err[0..n-1] over n; 0 when n < 1.
float mean_error(const float* err, int n);

// E0 from the edge fit's history line 6 ("E0fit: E0= ", columns 12-24, G13.6).
// A blank field gives 0.0; false when the field is not a number.
bool edge_energy(const std::string& line6, float& e0);

}  // namespace orvo

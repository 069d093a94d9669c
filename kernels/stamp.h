// The time stamp of data files, fit reports and log books.
#pragma once
#include <ctime>
#include <string>

namespace kernels {

// Time "hh:mm:ss" and date "mm/dd/yy " of the given moment, with blanks in place of
// leading zeros.
void timdat(const std::tm& tm, std::string& time, std::string& date);

}  // namespace kernels

/*
 * Formats a calendar time as fixed-width time and date strings; a tm_year of 124 becomes 2024 and
 * is cut to "24".
 */
#include "kernels/stamp.h"

#include "common/format.h"

namespace kernels {

void timdat(const std::tm& tm, std::string& time, std::string& date) {
  time = common::fmt_i(tm.tm_hour, 2) + ":" + common::fmt_i(tm.tm_min, 2) + ":" + common::fmt_i(tm.tm_sec, 2);
  std::string year = common::fmt_i(tm.tm_year + 1900, 4);
  date = common::fmt_i(tm.tm_mon + 1, 2) + "/" + common::fmt_i(tm.tm_mday, 2) + "/" + year.substr(2) + " ";
}

}  // namespace kernels

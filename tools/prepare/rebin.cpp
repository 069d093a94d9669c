// rebin: averages one column of a data file over equal bins of another, for PLOVEN.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/input_items.h"
#include "common/outfile.h"
#include "common/program.h"
#include "common/text.h"
#include "common/textfile.h"

namespace tools::rebin {

// Its outputs, named once for their writers and for the frame (common::ProgramFrame::outputs).
constexpr const char* kOutput = "reb.dat";

constexpr int kMaxBins = 180000;
constexpr int kMaxColumns = 1024;

struct Settings {
  std::string data_file;
  int ncom = 0, ntit = 0, ncolx = 0, ncoly = 0;
  int ndatm = 0;
  float xmin = 0.0f, xmax = 0.0f, dbin = 0.0f;
};

[[noreturn]] void stop(const std::string& why) { throw common::RunStop{"rebin: " + why}; }

Settings read_settings(common::Console& con) {
  common::TextFile file;
  if (const int rc = file.open("reb.par", "old"); rc != 0)
    throw common::RunStop{common::open_error_message("rebin", "reb.par", rc)};
  Settings s;
  std::string line;
  if (!file.read_line(line)) stop("input error in reb.par: no data file name");
  common::FreeReads par(file.read_rest(), 2);
  s.data_file = common::rtrim(line);
  // A NUL would end the name early and read another file.
  if (common::has_control_character(s.data_file))
    stop("input error in reb.par: the data file name holds a control character");
  con.line("data file: " + common::pad(s.data_file, std::max<std::size_t>(256, s.data_file.size())));
  // Each line holds its values: one cut short would take the next line's for its own.
  auto want = [&](common::FreeStatus st, const char* wants) {
    if (st == common::FreeStatus::end_of_file) stop(std::string("input error in reb.par: ") + wants);
    if (st != common::FreeStatus::ok)
      stop("input error in reb.par: line " + std::to_string(par.line()) + ": " + par.fault());
    if (par.more_numbers()) con.line(common::more_items_warning("reb.par", par.line()));
  };
  // A value against its entry, named with its line and as written.
  auto check = [&](const std::vector<common::FreeItem>& items, std::size_t k, const common::InputItem& item, double v,
                   common::GivenBounds given = {}) {
    if (const common::TokenFault f =
            common::check_item(item, v, common::row_token(par.line_text(), items, k), {}, given))
      stop("input error in reb.par: line " + std::to_string(par.line()) + ": " + f.text());
  };
  namespace items = common::items;
  want(par.read_row_items(s.ncom, s.ntit, s.ncolx, s.ncoly), "line 2 wants ncom ntit ncolx ncoly");
  {
    const std::vector<common::FreeItem> row{&s.ncom, &s.ntit, &s.ncolx, &s.ncoly};
    static_assert(kMaxColumns == 1024);
    check(row, 0, items::reb_header, s.ncom);
    check(row, 1, items::reb_titles, s.ntit);
    check(row, 2, items::reb_x_column, s.ncolx);
    check(row, 3, items::reb_y_column, s.ncoly);
  }
  con.free_line(common::FreeLine() << "ncom,ntit,ncolx,ncoly " << s.ncom << s.ntit << s.ncolx << s.ncoly);
  want(par.read_row_items(s.ndatm, s.xmin, s.xmax, s.dbin), "line 3 wants ndatm xmin xmax dbin");
  {
    const std::vector<common::FreeItem> row{&s.ndatm, &s.xmin, &s.xmax, &s.dbin};
    check(row, 0, items::reb_bins, s.ndatm);
    check(row, 2, items::reb_xmax, s.xmax, {s.xmin, NAN});
    check(row, 3, items::reb_width, s.dbin);
  }
  con.free_line(common::FreeLine() << "ndatm,xmin,xmax,dbin " << s.ndatm << s.xmin << s.xmax << s.dbin);
  if (file.ends_open()) con.line(common::open_end_warning("reb.par"));
  return s;
}

// Settings that give no usable bins are refused before anything is read or written.
void check_settings(const Settings& s) {
  // The range itself sets the bin width or count: it must be a 4-byte number too.
  if (!std::isfinite(s.xmax - s.xmin)) stop("xmax - xmin is too large for 4-byte reals");
}

struct Bins {
  std::vector<float> sum, count, centre;
  long long points = 0;
};

// Fixes the bin count and width as the settings allow; the count never exceeds the tables.
void bin_geometry(common::Console& con, Settings& s) {
  if (s.ndatm > kMaxBins) {
    s.ndatm = kMaxBins;
    con.free_line(common::FreeLine() << "maximum number of rebinned data set to " << kMaxBins);
  }
  float w = (s.xmax - s.xmin) / static_cast<float>(s.ndatm);
  if (w > s.dbin) {
    s.dbin = w;
    con.free_line(common::FreeLine() << "bin width set to " << s.dbin);
    return;
  }
  float n = (s.xmax - s.xmin) / s.dbin + 1.0f;
  if (!(n <= static_cast<float>(kMaxBins))) {
    n = static_cast<float>(kMaxBins);
    con.free_line(common::FreeLine() << "maximum number of rebinned data set to " << kMaxBins);
  }
  s.ndatm = static_cast<int>(n);
  con.free_line(common::FreeLine() << "number of bins set to " << s.ndatm);
}

void read_data(common::Console& con, const Settings& s, Bins& b) {
  // A mistyped name would replace reb.dat by an empty file.
  common::TextFile file;
  if (const int rc = file.open(s.data_file, "old"); rc != 0)
    throw common::RunStop{common::open_error_message("rebin", s.data_file, rc)};
  for (int i = 0; i < s.ncom; ++i) {
    std::string skip;
    if (!file.read_line(skip)) stop("input error in " + s.data_file + ": fewer than ncom header lines");
  }
  common::FreeRecords data(file.read_rest(), s.ncom + 1);
  int nval = std::max(s.ncolx, s.ncoly);
  std::vector<float> v(static_cast<std::size_t>(nval));
  std::vector<common::FreeItem> items;
  for (float& x : v) items.emplace_back(&x);
  const float h = 1.0f / s.dbin;
  for (;;) {
    common::RecordStatus st = data.read(items);
    if (st == common::RecordStatus::end) break;
    // Also a record that lost a number: it would take it from the next one.
    if (st != common::RecordStatus::ok)
      stop("input error in " + s.data_file + ": line " + std::to_string(data.line()) + ": " + data.fault());
    float x = v[static_cast<std::size_t>(s.ncolx - 1)];
    float y = v[static_cast<std::size_t>(s.ncoly - 1)];
    const std::string record = "record " + std::to_string(b.points + 1);
    ++b.points;
    // Bin 1 starts at xmin: a point below it, however little, lies in no bin.
    float t = (x - s.xmin) * h;
    if (!(t >= 0.0f && t < static_cast<float>(s.ndatm))) continue;
    const std::size_t bin = static_cast<std::size_t>(static_cast<int>(t));
    b.sum[bin] += y;
    b.count[bin] += 1.0f;
    if (!std::isfinite(b.sum[bin]))
      stop("input error in " + s.data_file + ": " + record + " overflows the sum of its bin in 4-byte reals");
  }
  if (file.ends_open()) con.line(common::open_end_warning(s.data_file));
  // Bins of nothing would write an empty reb.dat over the last one.
  if (b.points == 0) stop("no data in " + s.data_file + " after its " + std::to_string(s.ncom) + " header lines");
}

int run(common::Console& con) {
  Settings s = read_settings(con);
  check_settings(s);
  bin_geometry(con, s);
  Bins b;
  b.sum.assign(static_cast<std::size_t>(s.ndatm), 0.0f);
  b.count.assign(b.sum.size(), 0.0f);
  b.centre.resize(b.sum.size());
  const float half = 0.5f * s.dbin;
  for (int i = 1; i <= s.ndatm; ++i) {
    float& c = b.centre[static_cast<std::size_t>(i - 1)];
    c = (s.dbin * static_cast<float>(i - 1) + s.xmin) + half;
    if (!std::isfinite(c)) stop("the centre of bin " + std::to_string(i) + " is too large for 4-byte reals");
  }
  read_data(con, s, b);
  con.free_line(common::FreeLine() << "number of data points " << b.points);
  // A bin mean times the points of its bin is their sum, counts again where the points
  // were counts: the factor holds for every bin only when the bins hold alike.
  float fewest = 0.0f, most = 0.0f;
  for (float c : b.count)
    if (c > 0.0f) {
      fewest = fewest == 0.0f ? c : std::min(fewest, c);
      most = std::max(most, c);
    }
  con.free_line(common::FreeLine() << "points per bin " << static_cast<long long>(fewest) << " to "
                                   << static_cast<long long>(most));

  common::OutputFile out(kOutput, "rebin");
  out.open_or_stop();
  for (std::size_t i = 0; i < b.sum.size(); ++i) {
    float mean = b.count[i] != 0.0f ? b.sum[i] / b.count[i] : 0.0f;
    if (mean != 0.0f) out.line(" " + common::g13(b.centre[i]) + " " + common::g13(mean));
  }
  out.commit_or_stop();
  return 0;
}

}  // namespace tools::rebin

namespace {

const char* const HELP =
    "rebin: averages a data column over bins of another; no arguments and no questions.\n"
    "It reads reb.par and the data file named there, and writes reb.dat (bin centre and\n"
    "bin mean).\n"
    "See README.md, section \"The tools\".\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = common::option_exit(argc, argv, HELP, std::cout, std::cerr)) return *status;
  common::Console con(std::cin, std::cout);
  return common::run_program(con, common::tool_frame("rebin", common::output_patterns({tools::rebin::kOutput})),
                             [&] { return tools::rebin::run(con); });
}

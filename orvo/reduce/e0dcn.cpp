// The edge fit's output: the deconvolution table of its line shapes on a 0.1 eV grid,
// and the intensities of its peaks appended to the fit's results file.
#include <cmath>
#include <sstream>
#include <vector>

#include "common/format.h"
#include "common/outfile.h"
#include "common/text.h"
#include "orvo/fit/fit.h"
#include "orvo/reduce/edge.h"
#include "orvo/shell/command_files.h"
#include "orvo/shell/files.h"

namespace orvo {

using common::pad;

namespace {

constexpr int GRID = 2048;
constexpr float STEP = 0.1f;
// Row (0-based) whose running integral is a peak's area: E - E0 about 104.4 eV.
constexpr int AREA_ROW = 2044;

bool is_peak(char letter) { return letter == 'l' || letter == 'g' || letter == 'v'; }

std::vector<std::string> column_labels(const std::string& letters) {
  std::vector<std::string> labels = {"E(eV)cal.", "E(eV)cal.-E0", "convoluted"};
  for (char c : letters) {
    labels.push_back(std::string(1, c));
    labels.push_back(is_peak(c) ? "integral{" + std::string(1, c) + "/dE}" : "d" + std::string(1, c) + "/dE");
  }
  for (auto& l : labels) l = pad(l, 13);
  return labels;
}

// The error part of a relative error, 0 where the value is 0.
float ratio(float error, float value) { return value != 0.0f ? error / value : 0.0f; }

void append_peak_block(std::ostream& out, std::span<const float> p, std::span<const float> perr,
                       const std::string& letters, const std::vector<float>& table, int ncol) {
  out << " peak position and intensities\n \n";
  out << " lshape   #    position     error   I(int)       error    I(h*w)       error \n \n";
  int pos = 0;
  for (std::size_t j = 0; j < letters.size(); ++j) {
    const char c = letters[j];
    if (is_peak(c)) {
      // The peaks hold their width only as its square: a fit may leave it negative.
      const float width = std::fabs(p[pos + 1]), height = std::fabs(p[pos + 2]);
      const float area = table[AREA_ROW * ncol + 4 + 2 * static_cast<int>(j)];
      const float hw = height * width;
      const float r = ratio(perr[pos + 2], height) + ratio(perr[pos + 1], width);
      auto value = [](float v, float e) { return common::g13(v) + " " + common::fmt_g(e, 8, 1); };
      out << " " << line_shape_name(c) << " (" << common::fmt_i(static_cast<long long>(j) + 1, 2) << ") "
          << value(p[pos], perr[pos]) << value(area, r * area) << value(hw, r * hw) << "\n";
    }
    pos += line_shape_count(c);
  }
  out << " \n" << std::string(93, '-') << "\n";
}

}  // namespace

float fpd(float, float fp1, float fp2, float fm1, float fm2, float h) {
  return (fm2 - 8.0f * fm1 + 8.0f * fp1 - fp2) / (12.0f * h);
}

float fpi(float centre, float fp1, float fp2, float fm1, float fm2, float w) {
  return w / 4.0f * (0.53333336f * centre + 1.4222223f * (fp1 + fm1) + 0.31111112f * (fp2 + fm2));
}

Outcome e0dcn(Context& ctx, const std::string& results, std::span<float> p, std::span<const float> perr, float scale,
              const std::string& letters, std::string& stem, const std::string& title,
              const std::array<std::string, NHIST>& hist) {
  auto& con = ctx.con;
  auto io_error = [&](Outcome o) {
    con.line("EOFIT: I/O error");
    return o;
  };
  std::string time, date;
  timdat(ctx, time, date);
  std::string name = stem;
  // A name too long for its table is refused and another asked for.
  for (char mode = 'w';; mode = 'r') {
    if (fildia(ctx, name, mode) != 0) return io_error(Outcome::left);
    if (fits_written(file_name(name) + ".dcn")) break;
    con.line("EOFIT ERROR: a file name has at most 250 characters: " + file_name(name) + ".dcn");
  }

  // The table waits until the edge fit is taken.
  const HeldSave held(ctx);
  std::string fname = file_name(name) + ".dcn";
  bool exists = false;
  common::FileId asked;
  if (filinq(ctx, fname, 'd', exists, &asked, Output::edge_table) != 0) return io_error(Outcome::left);
  fname = file_name(fname);
  con.line("open: " + fname);
  TextFile f;
  std::string status = "unknown";
  if (filopn(ctx, f, fname, status, &asked) != 0) return io_error(Outcome::failed);
  con.line();

  bool ok = f.write_line("# " + time + " " + date + " " + pad(fname, STEM_LEN));
  ok = f.write_line("# " + pad(title, TITLE_LEN)) && ok;
  for (const auto& h : hist) ok = f.write_line("# " + pad(h, HIST_LEN)) && ok;
  if (!ok) return io_error(Outcome::failed);

  // Three columns and two for each shape.
  const int n = static_cast<int>(letters.size());
  const int ncol = 3 + 2 * n;
  std::string label_line = "# ";
  for (const auto& l : column_labels(letters)) label_line += " " + l;
  if (!f.write_line(label_line + " ")) return Outcome::failed;

  std::vector<float> table(static_cast<std::size_t>(GRID) * ncol, 0.0f);
  auto at = [&](int row, int col) -> float& { return table[static_cast<std::size_t>(row) * ncol + col]; };
  const float e0 = p[0];
  float e = -100.0f - STEP;
  for (int i = 0; i < GRID; ++i) {
    e += STEP;
    at(i, 0) = e0 + e;
    at(i, 1) = e;
    int pos = 0;
    for (int j = 0; j < n; ++j) {
      const float v = line_shape_value(letters[j], &p[pos], at(i, 0), scale);
      at(i, 3 + 2 * j) = v;
      at(i, 2) += v;
      pos += line_shape_count(letters[j]);
    }
  }
  for (int j = 0; j < n; ++j) {
    const int fc = 3 + 2 * j;
    float sum = 0.0f;
    for (int r = 2; r < GRID - 2; ++r) {
      const float c = at(r, fc), p1 = at(r + 1, fc), p2 = at(r + 2, fc), m1 = at(r - 1, fc), m2 = at(r - 2, fc);
      if (is_peak(letters[j])) {
        sum += fpi(c, p1, p2, m1, m2, STEP);
        at(r, fc + 1) = sum;
      } else {
        at(r, fc + 1) = fpd(c, p1, p2, m1, m2, STEP);
      }
    }
  }
  for (int r = 2; r < GRID - 2 && ok; ++r) {
    std::string row;
    for (int c = 0; c < ncol; ++c) row += " " + common::g13(at(r, c));
    ok = f.write_line(row + " ");
  }
  if (!ok) return Outcome::failed;
  status = "keep";
  if (filcls(ctx, f, status) != 0) return Outcome::failed;
  // The name of the table written.
  stem = name_field(file_name(name));

  // Without a fit or "sa" in the dialogue no results file of it is there to add to.
  if (results.empty()) {
    con.line("EOFIT: no fit made: no peak intensities added to a results file");
    return Outcome::taken;
  }
  if (!file_exists(results)) {
    con.line("EOFIT: file does not exist");
    con.line("EOFIT: no peak intensities added to " + results);
    return Outcome::taken;
  }
  // The block is added whole, or the file stays as it was.
  std::ostringstream block;
  append_peak_block(block, p, perr, letters, table, ncol);
  if (common::append_whole(results, block.str()) != 0) {
    con.line(naming("EOFIT: open/close file error", results));
    con.line("EOFIT: no peak intensities added to " + results);
    return Outcome::taken;
  }
  con.line("append results of peak function integrations to ");
  con.line(results);
  con.line();
  return Outcome::taken;
}

}  // namespace orvo

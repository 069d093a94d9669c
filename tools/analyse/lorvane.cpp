// lorvane: a PLOVEN spectrum table turned into orvo data files of the data, the fits and
// the residual, each with its phase-corrected ("optical") Fourier transform.
#include <array>
#include <cmath>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/constants.h"
#include "common/errno_words.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/input_items.h"
#include "common/outfile.h"
#include "common/program.h"
#include "common/text.h"
#include "common/textfile.h"
#include "kernels/datafile.h"
#include "kernels/dataset.h"
#include "kernels/exafs_numerics.h"
#include "kernels/fourier.h"
#include "kernels/history.h"
#include "kernels/numeric.h"
#include "kernels/stamp.h"

namespace tools::lorvane {

using common::FreeLine;

namespace {

constexpr int MDIM = 2048;  // points of every column
constexpr int NFFT = 2048;  // complex points of the transform
constexpr float PI = common::kPi;
constexpr float RLIMIT = 20.0f;  // the transform is kept up to the first r beyond this

using Column = std::vector<float>;
using History = std::array<std::string, kernels::NHIST>;

// The window of the last transform: its limits carry over to the next data set.
struct Window {
  float kmin = 0.0f, kmax = 0.0f, beta = 4.0f, gmax = 0.0f;
  char letter = 'k';
};

struct Reference {
  int n = 0;
  Column k = Column(MDIM), chi = Column(MDIM), mag = Column(MDIM), phase = Column(MDIM);
  History text;
};

// Kaiser-Bessel window between the first and the last sign change, then normalised to
// the largest value; u and v are weighted alike.
int hansel(common::Console& con, int n, const Column& k, Column& y, Column& v, Column& u, Window& w) {
  con.line();
  con.free_line(FreeLine() << "applying kaiser-bessel window with bessel weight " << 4.0f);
  con.line();
  con.line("search for start and end of window");
  con.line();
  w.beta = 4.0f;
  w.letter = 'k';
  for (int i = 0; i + 1 < n; ++i)
    if (y[i] * y[i + 1] < 0.0f) {
      w.kmin = k[i];
      break;
    }
  for (int i = n - 2; i >= 1; --i)
    if (y[i] * y[i - 1] < 0.0f) {
      w.kmax = k[i];
      break;
    }
  con.free_line(FreeLine() << "window between " << w.kmin << " and " << w.kmax);
  con.line();
  w.gmax = -1e35f;
  for (int i = 0; i < n; ++i) {
    const float f = kernels::kaibes(w.kmin, w.kmax, w.beta, k[i]);
    y[i] *= f;
    u[i] *= f;
    v[i] *= f;
    w.gmax = std::max(w.gmax, std::fabs(y[i]));
  }
  con.line("normalization");
  if (!(w.gmax > 0.0f)) {
    // Nothing left in the window: dividing by the zero maximum would fill the transform
    // with NaN, so it stays zero and says so.
    if (w.kmax <= w.kmin)
      con.line("WARNING: no sign change found, window of zero width: zero transform written");
    else
      con.line("WARNING: spectrum zero within the window: zero transform written");
    w.gmax = 0.0f;
    return 0;
  }
  const float scale = 1.0f / w.gmax;
  for (int i = 0; i < n; ++i) {
    y[i] *= scale;
    u[i] *= scale;
    v[i] *= scale;
  }
  return 0;
}

// Windowed, phase-corrected transform of (x, y) onto r up to 20 A; x, y, u, v become r,
// magnitude, imaginary and real part, n the number of r points.
void fft(common::Console& con, int& n, Column& x, Column& y, Column& u, Column& v, const Reference& ref, Column& work,
         float rr, float e0, History& text, Window& w) {
  con.line();
  con.line("fast fourier forward transformation");
  con.line();
  con.line("phase correction / optical transformation");
  con.free_line(FreeLine() << "with reference distance: " << rr << " A");
  con.line();
  hansel(con, n, x, y, v, u, w);
  con.line();
  con.line("expanding number of data to power of 2");
  n = kernels::locate(x.data(), n, w.kmax);

  const float dk = PI / std::sqrt(static_cast<float>(NFFT));
  std::vector<float> data(2 * NFFT);
  Column s(NFFT);
  float kj = -dk;
  for (int j = 0; j < NFFT; ++j) {
    kj += dk;
    const int l = kernels::locate(x.data(), n, kj);
    s[j] = (l > 1 && l < n) ? kernels::lintpo(x[l - 1], x[l], y[l - 1], y[l], kj) : 0.0f;
  }
  kj = -dk;
  for (int j = 0; j < NFFT; ++j) {
    kj += dk;
    x[j] = kj;
  }
  for (int j = 0; j < NFFT; ++j) {
    float p = kernels::approx(ref.k.data(), ref.phase.data(), ref.n, x[j]);
    if (x[j] == 0.0f)
      p = 0.0f;
    else
      p = p - (rr + rr) * x[j] + rr * common::kKSquaredPerEv * e0 / x[j];
    work[j] = p;
    data[2 * j] = s[j] * std::cos(p);
    data[2 * j + 1] = s[j] * std::sin(p);
    y[j] = u[j] = v[j] = 0.0f;
  }
  con.line("call fft routine (forward)");
  con.line();
  kernels::four1(data.data(), NFFT, 1);
  con.line("processing output of fft routine");
  for (int m = 0; m < NFFT / 2; ++m) {
    const float rp = static_cast<float>(m) * (1.0f / dk) * (1.0f / static_cast<float>(NFFT));
    v[m] = data[2 * m] * dk * w.gmax;
    u[m] = data[2 * m + 1] * dk * w.gmax;
    y[m] = std::sqrt(v[m] * v[m] + u[m] * u[m]);
    x[m] = rp * PI;
  }
  int m = 0;
  while (m < NFFT / 2 - 1 && !(x[m] > RLIMIT)) ++m;
  n = m + 1;
  text[kernels::slot::fft_window - 1] = kernels::fft_window_record(0.0f, w.kmin, w.kmax, 'b', w.beta);
  text[kernels::slot::fft_phase - 1] = kernels::fft_phase_record('y');
}

// One data file as it will be written.
struct DataFile {
  std::string name;
  int n = 0;
  Column x, y, u, v, err;
  std::array<std::string, 5> labels;
  History text;
};

// One data file, written whole; a failure (its three lines) stops the run, every output
// left as it was.
void outdat(common::Console& con, const DataFile& d, const std::string& title) {
  std::string time, date;
  const std::time_t now = std::time(nullptr);
  kernels::timdat(*std::localtime(&now), time, date);
  kernels::DataSet ds;
  ds.npts = d.n;
  for (int i = 0; i < d.n; ++i) {
    ds.x[i] = d.x[i];
    ds.y[i] = d.y[i];
    ds.u[i] = d.u[i];
    ds.v[i] = d.v[i];
    ds.err[i] = d.err[i];
  }
  for (int c = 0; c < 5; ++c) ds.set_label(c + 1, d.labels[c]);
  ds.set_title(title);
  for (int h = 0; h < kernels::NHIST; ++h) ds.set_history(h + 1, d.text[h]);
  const kernels::DataFileWrite w = kernels::write_data_file(d.name, ds, time, date);
  if (w.status == 0) return;
  con.line("OUTDAT write error");
  con.line("OUTDAT open/close file error " + d.name);
  con.line("OUTDAT exit");
  if (!w.in_the_way.empty())
    throw common::RunStop{common::in_the_way_message("lorvane", w.in_the_way, d.name, w.open_errno == 0)};
  throw common::RunStop{"lorvane: " + d.name + " not written: no file replaced"};
}

// The reference set: header lines, then rows of k, chi, magnitude and phase.
void inffc(common::Console& con, Reference& ref, const std::string& name) {
  for (auto* c : {&ref.k, &ref.chi, &ref.mag, &ref.phase}) kernels::initd(c->data(), MDIM, 0.0f);
  for (auto& h : ref.text) h = std::string(kernels::HIST_LEN, ' ');
  ref.n = 0;
  common::TextFile f;
  if (const int rc = f.open(name, "old"); rc != 0)
    throw common::RunStop{"INFFC ERROR: cannot open " + name + " (" + common::errno_words(rc) + "): no file written"};
  std::string line;
  for (int l = 1; l <= 23; ++l) {
    if (!f.read_line(line)) {
      // Without its header the file holds no reference distance to correct with.
      con.line("INFFC ERROR: end of file");
      throw common::RunStop{"lorvane: " + name + " is no reference set: no file written"};
    }
    const std::string field = common::pad(line, 82).substr(2);
    if (l == 2) {
      con.line(field);
      con.line();
    } else if (l >= 4 && l <= 22) {
      ref.text[l - 3] = field;
    }
  }
  common::FreeRecords rows(f.read_rest(), 24);
  float row[5];
  while (ref.n < MDIM) {
    // orvo writes five columns; the fifth is not used, but a row without it lost a number.
    const common::RecordStatus st = rows.read({&row[0], &row[1], &row[2], &row[3], &row[4]});
    if (st == common::RecordStatus::end) break;
    if (st != common::RecordStatus::ok)
      throw common::RunStop{"lorvane: input error in " + name + ", line " + std::to_string(rows.line()) + ": " +
                            rows.fault()};
    ref.k[ref.n] = row[0];
    ref.chi[ref.n] = row[1];
    ref.mag[ref.n] = row[2];
    ref.phase[ref.n] = row[3];
    ++ref.n;
  }
  // orvo writes every line of a reference set whole.
  if (f.ends_open())
    throw common::RunStop{"lorvane: input error in " + name + ", line " + std::to_string(rows.last_line()) + ": " +
                          std::string(common::kOpenEndRefusal)};
  // A phase correction of no points is none.
  if (ref.n == 0) throw common::RunStop{"lorvane: no rows in " + name + ": no file written"};
  con.free_line(FreeLine() << "number of ffc data: " << ref.n);
  con.line();
}

// The reference distance: the number after "reff=" in history line 3, read in free
// format as written ("2.548", "+2.548", "0.2548D+01"); one that does not read as a
// finite number is refused naming the file, the line and the token.
float reference_distance(const Reference& ref, const std::string& name) {
  const std::string& record = ref.text[kernels::slot::import_record - 1];
  // History line h stands on line h + 2 of the file.
  const std::string where =
      "lorvane: input error in " + name + ", line " + std::to_string(kernels::slot::import_record + 2) + ": ";
  const std::size_t at = record.find("reff=");
  const std::string_view rest = at == std::string::npos ? std::string_view() : std::string_view(record).substr(at + 5);
  float rr = 0.0f;
  const common::RowRead r = common::read_leading_number(rest, rr);
  if (at == std::string::npos || r.fault.kind == common::Fault::short_row)
    throw common::RunStop{where + "no reference distance (\"reff= R\") in history line 3"};
  if (!r.ok()) throw common::RunStop{where + r.fault.text()};
  return rr;
}

struct Table {
  int n = 0;
  Column vec = Column(MDIM), dat = Column(MDIM), tsim = Column(MDIM), sim = Column(MDIM), gsim = Column(MDIM),
         res = Column(MDIM), ery = Column(MDIM);
};

// The spectrum table, seven fields of 13 columns each followed by a blank.
void read_table(common::Console& con, Table& t, const std::string& name, bool axs) {
  common::TextFile f;
  if (const int rc = f.open(name, "old"); rc != 0)
    throw common::RunStop{"RMCCON ERROR: cannot open " + name + " (" + common::errno_words(rc) + "): no file written"};
  std::string line;
  bool any = false;
  while (f.read_line(line)) {
    // A blank line is no row (it would read as a point of zeros).
    if (common::trim(line).empty()) continue;
    any = true;
    if (t.n == MDIM) {
      con.free_line(FreeLine() << "WARNING: more than " << MDIM << " rows in " << name << ": only the first " << MDIM
                               << " read");
      break;
    }
    // Seven fields end in column 97: a last row without its line end that stops before
    // was cut while it was written; past them the file was cut all the same.
    const auto refuse = [&](const std::string& why) {
      throw common::RunStop{"lorvane: input error in " + name + ", line " + std::to_string(f.line_number()) + ": " +
                            why};
    };
    if (!f.line_ended()) refuse(line.size() < 97 ? "the row is cut" : std::string(common::kOpenEndRefusal));
    static constexpr common::FieldAt layout[] = {{1, 13}, {15, 13}, {29, 13}, {43, 13}, {57, 13}, {71, 13}, {85, 13}};
    // The suite writes all seven fields of a row: a blank one would read as 0, an error
    // of 0 among them.
    float v[7];
    const common::RowRead r =
        common::read_fixed_row(line, layout, {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]}, 7);
    if (!r.ok()) refuse(r.fault.text());
    const int i = t.n++;
    t.vec[i] = v[0];
    t.dat[i] = v[1];
    if (axs) {
      t.tsim[i] = v[2];
      t.gsim[i] = v[4];
    }
    t.sim[i] = v[3];
    t.res[i] = v[5];
    t.ery[i] = v[6];
  }
  // Transforms of nothing are no result.
  if (!any) throw common::RunStop{"RMCCON ERROR: no rows in " + name + ": no file written"};
}

struct Output {
  const char* stem;
  Column Table::*column;
  const char* label;
  const char* ft_label;
};

// Its outputs, named once for their writers and for the frame (common::ProgramFrame::outputs):
// each stem with the data file's ending and the transform's.
constexpr Output kOutputs[] = {{"rmc.dat", &Table::dat, "data", "FTmag(data)"},
                               {"rmc.res", &Table::res, "res=data-rmc", "FTmag(res)"},
                               {"rmc.rmc", &Table::sim, "rmc_fit", "FTmag(rmc_fit)"},
                               {"rmc.fit", &Table::tsim, "tot_fit", "FTmag(tot_fit)"},
                               {"rmc.axs", &Table::gsim, "axs_fit", "FTmag(axs_fit)"}};
constexpr const char* kData = ".dat";
constexpr const char* kTransform = ".opt";

// Reads the table and writes both files of every data set. Every transform is made
// before the first file is written: one that overflows the 4-byte range stops the run
// with no file replaced.
void rmccon(common::Console& con, char mode, const std::string& filein, float kpow, Reference& ref, float rr,
            float e0shft, Window& w) {
  const bool axs = mode == 'a';
  Column x(MDIM), y(MDIM), u(MDIM), v(MDIM), s(MDIM, 1.0f);
  const std::string title = common::pad(
      std::string("ploven data of type ") + mode + " , power of k :" + common::g13(kpow), kernels::TITLE_LEN);
  Table t;
  read_table(con, t, filein, axs);
  con.free_line(FreeLine() << "input " << t.n << " ploven data of type " << std::string(1, mode));
  con.line();
  con.line();
  std::vector<DataFile> files;
  for (int o = 0; o < (axs ? 5 : 3); ++o) {
    const Output& out = kOutputs[o];
    const Column& col = t.*(out.column);
    History text;
    for (auto& h : text) h = std::string(kernels::HIST_LEN, ' ');
    int n = t.n;
    for (int i = 0; i < n; ++i) {
      x[i] = t.vec[i];
      y[i] = col[i];
      u[i] = v[i] = 0.0f;
    }
    files.push_back(
        {std::string(out.stem) + kData, n, x, y, u, v, t.ery, {"k*A", out.label, "", "", "rmc errmod"}, text});
    fft(con, n, x, y, u, v, ref, ref.chi, rr, e0shft, text, w);
    for (int i = 0; i < n; ++i)
      if (!std::isfinite(y[i]) || !std::isfinite(u[i]) || !std::isfinite(v[i]))
        throw common::RunStop{"lorvane: the transform of " + std::string(out.label) +
                              " is too large for 4-byte reals: no file written"};
    files.push_back({std::string(out.stem) + kTransform,
                     n,
                     x,
                     y,
                     u,
                     v,
                     s,
                     {"r/A", out.ft_label, "imaginary", "real_part", ""},
                     text});
    for (auto* c : {&x, &y, &u, &v}) kernels::initd(c->data(), MDIM, 0.0f);
  }
  for (const DataFile& f : files) outdat(con, f, title);
}

int run(common::Console& con) {
  con.line("convert rmc output to orvoX files and optical FTs");
  con.line();
  con.line("name of rmc.spe file: ");
  const std::string filein = common::rtrim(con.read(256));
  con.line();
  // n or a in either case, the mode kept in lower case; anything else is asked again.
  char mode = 0;
  for (;;) {
    con.line("(n)ormal rmc or (a)xs fit: ");
    const std::string answer = con.read(256);
    const common::TokenFault f = common::check_letter_answer(common::items::lor_mode, answer);
    if (!f) {
      mode = common::answer_letter(answer);
      break;
    }
    con.line(f.text());
  }
  con.line();
  float kpow = 0.0f;
  for (;;) {
    con.line("power of k in rmc analysis: ");
    if (con.read_items(kpow) != common::FreeStatus::ok) {
      con.line(common::refusal(con.last_answer(), {&kpow}));
      continue;
    }
    const common::TokenFault f = common::check_answer(common::items::lor_kpow, con.last_answer(), {&kpow});
    if (!f) break;
    con.line(f.text());
  }
  con.line();
  con.line("name of file for feff: ");
  const std::string filfef = common::rtrim(con.read(256));
  con.line();

  static Reference ref;
  inffc(con, ref, filfef);
  const float rr = reference_distance(ref, filfef);
  const float e0shft = 0.0f;
  con.free_line(FreeLine() << "r / A " << rr << " and e0 / eV = " << e0shft << " used for ");
  con.line("phase corrected optical Fourier transform");
  con.line();
  Window w;
  rmccon(con, mode, filein, kpow, ref, rr, e0shft, w);
  return 0;
}

common::OutputNames output_names() {
  std::vector<std::string> names;
  for (const Output& o : kOutputs)
    for (const char* ending : {kData, kTransform}) names.push_back(std::string(o.stem) + ending);
  return common::output_patterns(std::move(names));
}

}  // namespace
}  // namespace tools::lorvane

namespace {

const char* const HELP =
    "lorvane: turns a PLOVEN spectrum table into orvo data files with phase-corrected\n"
    "Fourier transforms; driven by its prompts (no arguments). It reads the spectrum table\n"
    "and the FEFF reference set (made by orvo's \"ma\") it asks for, and writes rmc.dat.dat,\n"
    "rmc.dat.opt, rmc.res.dat, rmc.res.opt, rmc.rmc.dat, rmc.rmc.opt and, for an AXAFS fit,\n"
    "rmc.fit.dat, rmc.fit.opt, rmc.axs.dat and rmc.axs.opt.\n"
    "See README.md, section \"The tools\".\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = common::option_exit(argc, argv, HELP, std::cout, std::cerr)) return *status;
  common::Console con(std::cin, std::cout);
  return common::run_program(con, common::tool_frame("lorvane", tools::lorvane::output_names()),
                             [&] { return tools::lorvane::run(con); });
}

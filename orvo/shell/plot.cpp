#include "orvo/shell/plot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/errno_words.h"
#include "common/format.h"
#include "common/outfile.h"
#include "common/text.h"
#include "orvo/shell/files.h"
#include "orvo/shell/gnuorvo_script.h"

namespace orvo {

namespace {

// The plot file is rewritten for every plot: written over its old bytes and cut to the
// new length, not truncated first, which the file system would answer by flushing the
// old contents to disk each time. A link at its name is replaced by the file, never
// written through.
int rewrite_in_place(const char* name, const std::string& text) {
  int fd = -1;
  if (const int rc = common::open_in_place(name, O_WRONLY | O_CREAT, fd); rc != 0) return rc;
  int rc = 0;
  for (std::size_t done = 0; rc == 0 && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else
      rc = n < 0 && errno ? errno : EIO;
  }
  if (rc == 0 && ::ftruncate(fd, static_cast<off_t>(text.size())) != 0) rc = errno ? errno : EIO;
  if (::close(fd) != 0 && rc == 0) rc = errno ? errno : EIO;
  return rc;
}

// "KGRAPH ERROR: cannot write NAME in DIR: 13 (permission denied)".
std::string cannot_write(const Context& ctx, const char* name, int rc) {
  return std::string("KGRAPH ERROR: cannot write ") + name + " in " + ctx.paths.home_directory + ": " +
         std::to_string(rc) + " (" + common::errno_words(rc) + ")";
}

}  // namespace

std::string gnuplot_label(std::string_view label, bool text_terminal) {
  constexpr char ANGSTROM = '\x81';
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    if (c == 'A' && i + 1 < label.size() && label[i + 1] == ANGSTROM) continue;
    if (c == ANGSTROM)
      out += text_terminal ? "A" : "\xc5";
    else if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
      out += ' ';
    else
      out += c;
  }
  return common::rtrim(out);
}

namespace {

// The labels orvo's commands give, with what a reader of the plot calls them and the
// quantity of their axis: curves of one quantity share an axis. An empty quantity
// shares the axis of the curve beside it (a window scaled to the data it weights). A
// few labels mean one thing over r and another over k.
struct Named {
  const char* label;
  const char* name;
  const char* axis;
  char over = 0;  // 'r': only over r; 'k': only over anything else; 0: always
};

// The axis of the abscissae: such a column beside x (the r of a transform kept with
// chi(k)) is no curve over x.
constexpr const char* ABSCISSA = "abscissa";

constexpr const char* FT = "Fourier transform of k^n chi(k)";
constexpr const char* ABSORBANCE = "absorbance";
constexpr const char* NORMALISED = "normalised absorbance";
constexpr const char* CHI = "chi(k)";
constexpr const char* KN_CHI = "k^n chi(k)";
constexpr const char* MFP = "mean free path (\x81)";
constexpr const char* DISTRIBUTION = "distribution P(r)";
constexpr const char* INTEGRAL = "integral of P(r) dr";

constexpr Named NAMES[] = {
    // x axes
    {"E/eV", "E (eV)", ABSCISSA},
    {"E/eV(calibrated)", "E, calibrated (eV)", ABSCISSA},
    {"E/eV(deglitched)", "E (eV)", ABSCISSA},
    {"k*A", "k (1/\x81)", ABSCISSA},
    {"k*A\x81", "k (1/\x81)", ABSCISSA},
    {"k*\x81"
     "A",
     "k (1/\x81)", ABSCISSA},
    {"k*\x81", "k (1/\x81)", ABSCISSA},
    {"r/A", "r (\x81)", ABSCISSA},
    {"r/A\x81", "r (\x81)", ABSCISSA},
    {"R/\x81", "r (\x81)", ABSCISSA},
    {"k2*A2", "k^2 (1/\x81^2)", ABSCISSA},
    // spectra in energy
    {"ln(I0/It)", "ln(I0/It)", ABSORBANCE},
    {"y=ln(I0/It)", "ln(I0/It)", ABSORBANCE},
    {"ln(I0/I)", "ln(I0/I)", ABSORBANCE},
    {"ln(I0/I)(averaged)", "ln(I0/I), averaged", ABSORBANCE},
    {"ln(I0/I0)(averaged)", "ln(I0/I), averaged", ABSORBANCE},
    {"ln(I/I0)(pre-edge-corrected)", "ln(I0/I) less the pre-edge fit", ABSORBANCE},
    {"If/I0", "If/I0", "fluorescence If/I0"},
    {"y=If/I0", "If/I0", "fluorescence If/I0"},
    {"calibration", "calibration foil", ABSORBANCE},
    {"calibration(e)", "calibration foil", ABSORBANCE},
    {"dc/de", "d(calibration)/dE", "d(calibration)/dE (1/eV)"},
    {"dc/dE", "d(calibration)/dE", "d(calibration)/dE (1/eV)"},
    {"dln(I/I0)/dE", "d ln(I0/I)/dE", "d ln(I0/I)/dE (1/eV)"},
    {"dln(I/I0)/dE(deglitched)", "d ln(I0/I)/dE, deglitched", "d ln(I0/I)/dE (1/eV)"},
    {"ln(I0/I)(normalized)", "ln(I0/I), normalised", NORMALISED},
    {"edge fit (normalized)", "edge fit, normalised", NORMALISED},
    {"derivative", "derivative", "derivative (1/eV)"},
    {"ln(I0/I0)(normalized)", "normalised absorbance", NORMALISED},
    {"ln(I0/I0)(spline removed)", "normalised absorbance less the spline", NORMALISED},
    {"mue", "normalised mu(E)", NORMALISED},
    // chi(k) and what goes with it
    {"chi", CHI, CHI},
    {"chi(feff)", "chi(k), FEFF", CHI},
    {"chi(averaged)", "chi(k), smoothed", CHI},
    {"chi(McMastercorrected)", "chi(k), McMaster-corrected", CHI},
    {"chi(McMaster-corrected)", "chi(k), McMaster-corrected", CHI},
    {"McMaster", "McMaster correction", "McMaster correction"},
    {"chi(data)", "chi(k), data", CHI},
    {"chi(fit)", "chi(k), fit", CHI},
    {"residual_chi(data-fit)", "residual chi(data) - chi(fit)", CHI},
    {"chi(data)-chi(fit)", "residual chi(data) - chi(fit)", CHI},
    {"magnitude", "magnitude", CHI, 'k'},
    {"imaginary_part", "chi(k), filtered", CHI},
    {"amplitude", "amplitude", CHI},
    {"phase", "phase (rad)", "phase (rad)"},
    {"background", "background", "background"},
    {"d(spline)/dk", "d(spline)/dk", "d(spline)/dk"},
    {"(k**n)*chi", KN_CHI, KN_CHI},
    {"(k**n)*chi*kaiser-bessel", "k^n chi(k) x window", KN_CHI},
    {"(k**n)*chi*hanning/square", "k^n chi(k) x window", KN_CHI},
    {"kaiser-bessel", "Kaiser-Bessel window, scaled", ""},
    {"hanning/square", "Hanning/square window, scaled", ""},
    {"k*chi(reconstructed)", "k chi(k), reconstructed", "k chi(k)"},
    {"k*chi(data,reduced)", "k chi(k), data reduced", "k chi(k)"},
    {"k*chi(spliced)", "k chi(k), spliced", "k chi(k)"},
    {"phase(data-reference)*k", "k x phase difference", "k x phase difference (rad/\x81)"},
    {"ln(amplitude-ratio)", "ln(amplitude ratio)", "ln(amplitude ratio)"},
    {"mfp(feff)/\x81", "mean free path, FEFF", MFP},
    {"mfp/A(feff)", "mean free path, FEFF", MFP},
    {"mfp(Redezo)/\x81", "mean free path, Redezo", MFP},
    {"mfp/A(Redezo)", "mean free path, Redezo", MFP},
    // transforms over r
    {"magnitude", "magnitude", FT, 'r'},
    {"imaginary", "imaginary part", FT},
    {"real_part", "real part", FT},
    {"magnitude*kaiser-bessel", "magnitude x window", FT},
    {"magnitude*hanning/square", "magnitude x window", FT},
    {"|FT{dspline/dk}|", "|FT[d(spline)/dk]|", "Fourier transform of d(spline)/dk"},
    {"Im{FT{dspline/dk}}", "Im FT[d(spline)/dk]", "Fourier transform of d(spline)/dk"},
    {"Re{FT{dspline/dk}}", "Re FT[d(spline)/dk]", "Fourier transform of d(spline)/dk"},
    {"distribution(Pdr)", DISTRIBUTION, DISTRIBUTION},
    {"distribution_function", DISTRIBUTION, DISTRIBUTION},
    {"r-distribution(reconstructed)", "distribution P(r), reconstructed", DISTRIBUTION},
    {"integral{Pdr}", INTEGRAL, INTEGRAL},
    {"integral_distribution", INTEGRAL, INTEGRAL},
    // the fit dialogue's, and the data sets' without a meaning of their own
    {"data", "data", "data"},
    {"model", "model", "data"},
    {"residual", "residual", "data"},
    {"difference", "difference", "difference"},
    {"error(absolute)", "error", "error"},
};

// Labels of a data file read back are cut to 13 characters: such a label stands for
// the first one it begins.
const Named* named(std::string_view label, bool over_r) {
  const std::string key = common::rtrim(label);
  if (key.empty()) return nullptr;
  auto fits = [&](const Named& n) { return n.over == 0 || (n.over == 'r') == over_r; };
  for (const Named& n : NAMES)
    if (fits(n) && key == n.label) return &n;
  if (key.size() != 13) return nullptr;
  for (const Named& n : NAMES)
    if (fits(n) && std::string_view(n.label).substr(0, 13) == key) return &n;
  return nullptr;
}

std::string name_of(std::string_view label, bool over_r) {
  const Named* n = named(label, over_r);
  return n ? n->name : common::rtrim(label);
}

bool is_over_r(std::string_view x_label) {
  const Named* x = named(x_label, false);
  return x && std::string_view(x->name).substr(0, 2) == "r ";
}

std::string axis_of(std::string_view label, bool over_r) {
  const Named* n = named(label, over_r);
  return n ? n->axis : "";
}

// A gnuplot text: single-quoted pieces, in which nothing is special, joined by a
// double-quoted quote where the text has one.
std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'.\"'\".'") : std::string(1, c);
  return q + "'";
}

// "name = text" for the terminal in use: the window's Angstrom sign, or the text one's.
std::string handed(const std::string& name, const std::string& label) {
  const std::string text = gnuplot_label(label, true), window = gnuplot_label(label, false);
  return name + " = " +
         (text == window ? quoted(text) : "GPVAL_TERM eq 'dumb' ? " + quoted(text) + " : " + quoted(window)) + "\n";
}

bool all_zero(const float* c, int n) {
  for (int i = 0; i < n; ++i)
    if (c[i] != 0.0f) return false;
  return true;
}

}  // namespace

std::string plot_name(std::string_view label) { return name_of(label, false); }

PlotView fit_view(std::string_view x_label, std::string_view y_label) {
  const PlotView v = plot_view({std::string(x_label), std::string(y_label), "", "", ""});
  return {.x = v.x, .left = v.left};
}

std::string k_weighted(float power, std::string_view quantity) {
  if (power == 0.0f) return std::string(quantity);
  char p[32];
  std::snprintf(p, sizeof p, "%g", static_cast<double>(power));
  return "k^" + std::string(p) + " " + std::string(quantity);
}

PlotView plot_view(const std::array<std::string, 5>& lab) {
  const bool over_r = is_over_r(lab[0]);
  PlotView v;
  v.x = name_of(lab[0], over_r);
  v.y = name_of(lab[1], over_r);
  v.u = name_of(lab[2], over_r);
  auto axis = [&](const std::string& label) {
    const std::string a = axis_of(label, over_r);
    return a == ABSCISSA ? std::string() : a;
  };
  const std::string ay = axis(lab[1]), au = axis(lab[2]);
  v.left = ay.empty() ? (v.y.empty() ? au : v.y) : ay;
  if (!ay.empty() && !au.empty() && au != ay) v.right = au;
  return v;
}

namespace {

// A curve is left out when it has no name or holds only zeros, which would draw a flat
// line and squeeze the other; the data curve stays when both would go.
PlotFacts plot_facts(int npts, const float* y, const float* u, const std::array<std::string, 5>& lab,
                     const PlotView& view) {
  PlotView w = plot_view(lab);
  if (!view.x.empty()) w.x = view.x;
  if (!view.y.empty()) w.y = view.y;
  if (!view.u.empty()) w.u = view.u;
  if (!view.left.empty()) {
    w.left = view.left;
    w.right = view.right;
  }
  PlotFacts f;
  const bool over_r = is_over_r(lab[0]);
  f.names = {w.x, w.y, w.u, name_of(lab[3], over_r), name_of(lab[4], over_r)};
  f.rows = std::max(npts, 0);
  auto drawn = [&](const std::string& label, const float* c) {
    return !common::trim(label).empty() && axis_of(label, over_r) != ABSCISSA && !all_zero(c, f.rows);
  };
  f.show_y = drawn(lab[1], y);
  f.show_u = drawn(lab[2], u);
  if (!f.show_y && !f.show_u) f.show_y = true;
  f.left = w.left;
  if (f.show_y && f.show_u) f.right = w.right;
  if (!f.show_y) f.left = w.right.empty() ? w.left : w.right;
  return f;
}

}  // namespace

std::string plot_commands(const PlotFacts& f) {
  // Each plot starts from gnuplot's defaults, as a gnuplot of its own would. The
  // window's texts are Latin-1, which every X font and every other terminal can show.
  std::string s = "reset\nif (GPVAL_TERM ne 'dumb') set encoding iso_8859_1\n";
  for (int i = 0; i < 5; ++i) s += handed("orvo_lab" + std::to_string(i + 1), f.names[i]);
  s += handed("orvo_ylabel", f.left);
  s += handed("orvo_y2label", f.right);
  s += "orvo_rows = " + std::to_string(f.rows) + "\n";
  s += "orvo_show2 = " + std::string(f.show_y ? "1" : "0") + "\n";
  s += "orvo_show3 = " + std::string(f.show_u ? "1" : "0") + "\n";
  return s + "load 'gnuorvo'\n";
}

void kgraph(Context& ctx, int npts, const float* x, const float* y, const float* u, const float* v, const float* err,
            const std::array<std::string, 5>& lab, const PlotView& view) {
  HomeVisit home(ctx);
  std::string head = "# ";
  for (int i = 0; i < 5; ++i) head += common::pad(lab[i], LABEL_LEN) + (i < 4 ? "\t" : "");
  // The whole file in one write: it is rewritten for every plot.
  constexpr std::size_t ROW = 1 + 5 * 13 + 4;  // line end, five fields, four tabs
  std::string body = head;
  body.resize(head.size() + static_cast<std::size_t>(std::max(npts, 0)) * ROW);
  char* p = body.data() + head.size();
  for (int i = 0; i < npts; ++i) {
    const float row[5] = {x[i], y[i], u[i], v[i], err[i]};
    *p++ = '\n';
    for (int c = 0; c < 5; ++c) {
      common::put_g(p, row[c], 13, 6);
      p += 13;
      if (c < 4) *p++ = '\t';
    }
  }
  body += '\n';
  if (const int rc = rewrite_in_place("gorvo", body); rc != 0) {
    ctx.con.line(cannot_write(ctx, "gorvo", rc));
    return;
  }
  // gnuplot would wait in its load of a FIFO, orvo for gnuplot, and gnuplot on after orvo.
  if (struct stat st; ::stat("gnuorvo", &st) == 0 && !S_ISREG(st.st_mode)) {
    ctx.con.line("KGRAPH ERROR: gnuorvo in " + ctx.paths.home_directory + " is not a regular file: nothing plotted");
    return;
  }
  if (!file_exists("gnuorvo")) {
    // The labelled script of the example, not a bare plot line; a link that leads to no
    // file is replaced by it, never written through.
    TextFile g;
    if (common::link_id("gnuorvo").link) ::unlink("gnuorvo");
    int rc = g.open("gnuorvo", "new", nullptr, common::Links::refuse);
    bool written = rc == 0;
    const std::string_view script = GNUORVO_SCRIPT;
    for (std::size_t at = 0, end; written && at < script.size(); at = end + 1) {
      end = std::min(script.find('\n', at), script.size());
      written = g.write_line(script.substr(at, end - at));
    }
    // A write that failed makes the close fail with its error.
    if (rc == 0) rc = g.close();
    if (rc == 0 && !written) rc = EIO;
    if (rc != 0) {
      ctx.con.line(cannot_write(ctx, "gnuorvo", rc));
      return;
    }
  }
  // The labels reach gnuplot quoted, as texts; nothing of the user's reaches a shell.
  const std::string drawn = ctx.gnuplot(plot_commands(plot_facts(npts, y, u, lab, view)));
  if (!drawn.empty()) {
    ctx.con.out() << drawn;
    ctx.con.flush();
  }
}

void kgraph(Context& ctx, const DataSet& ds) {
  // After the edge fit the labels are those of the raw spectrum, the numbers normalised
  // and counted from E0.
  PlotView view;
  if (common::trim(ds.data_type) == "xan")
    view = {.x = "E - E0 (eV)", .y = "ln(I0/I), normalised", .left = "normalised absorbance"};
  kgraph(ctx, ds.npts, ds.x.data(), ds.y.data(), ds.u.data(), ds.v.data(), ds.err.data(), ds.lab, view);
}

}  // namespace orvo

// Spectra longer than the data set: sub-spectra by energy range, or averaging onto a
// coarser energy step.
#include <cmath>

#include "common/format.h"
#include "common/text.h"
#include "kernels/history.h"
#include "orvo/import/rules.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/plot.h"

namespace orvo::imp {

using common::FreeLine;
using common::same_field;

namespace {

constexpr int MAX_PARTS = 10;

// The averaging pass onto r: a row followed by a gap of at least the step stays as it is,
// else the rows up to its energy plus the step make one point. The last row never
// enters. The number of points, or -1 as soon as they would not fit into r.
int average_rows(const Columns& c, int n, float step, Columns& r) {
  int k = 0, i = 0;
  while (i < n - 1) {
    if (k == r.dim()) return -1;
    if (c.x[i + 1] - c.x[i] >= step) {
      r.x[k] = c.x[i];
      r.y[k] = c.y[i];
      r.u[k] = c.u[i];
      r.v[k] = c.v[i];
      r.err[k] = c.err[i];
      ++i;
    } else {
      const float s = c.x[i];
      float sx = 0.0f, sy = 0.0f, su = 0.0f, sv = 0.0f, se = 0.0f;
      int count = 0;
      for (; i < n - 1 && c.x[i] <= s + step; ++i, ++count) {
        sx += c.x[i];
        sy += c.y[i];
        su += c.u[i];
        sv += c.v[i];
        se += c.err[i] * c.err[i];
      }
      const float fc = static_cast<float>(count);
      r.x[k] = sx / fc;
      r.y[k] = sy / fc;
      r.u[k] = su / fc;
      r.v[k] = sv / fc;
      r.err[k] = std::sqrt(se) / fc;
    }
    ++k;
  }
  return k;
}

// Rows from the first on with emin <= x <= emax, up to the first above emax; into r when
// given. The count.
int select_rows(const Columns& c, int n, float emin, float emax, Columns* r) {
  int k = 0;
  for (int i = 0; i < n && !(c.x[i] > emax); ++i) {
    if (c.x[i] >= emin) {
      if (r) {
        r->x[k] = c.x[i];
        r->y[k] = c.y[i];
        r->u[k] = c.u[i];
        r->v[k] = c.v[i];
        r->err[k] = c.err[i];
      }
      ++k;
    }
  }
  return k;
}

}  // namespace

int splida(Context& ctx, DataSet& ds, int& n, Columns& c, char mode, char cal, const std::string& type) {
  auto& con = ctx.con;
  const char* const exit_message = "SPLIDA exit";
  Columns r(NDIM);
  std::size_t blank = common::pad(ds.stem, MAX_NAME_LEN).find(' ');
  const std::string base = ds.stem.substr(0, blank == std::string::npos ? MAX_NAME_LEN - 1 : blank);
  const int parts = n / NDIM + 1;
  float step = (c.x[n - 1] - c.x[0]) * 0.00048828125f;
  const std::array<std::string, 5> labels = {"E/eV", mode == 't' ? "ln(I0/It)" : "If/I0",
                                             cal == 'c' ? "calibration(e)" : "", cal == 'c' ? "dc/de" : "",
                                             "error(absolute)"};
  const int ncol = cal == 'c' ? 5 : 3;

  con.line();
  con.line("number of data exceeds 2048");
  con.line();
  con.free_line(FreeLine() << "(s)plit data at least in " << parts << "  parts  or");
  con.free_line(FreeLine() << "(a)verage data with energy increment larger than " << step << " /eV  [s] ?");
  std::string answer = con.read(80);
  if (dia(ctx, answer)) {
    con.line(exit_message);
    return 1;
  }
  auto plot = [&](int k) {
    kgraph(ctx, k, r.x.data(), r.y.data(), r.u.data(), r.v.data(), r.err.data(), labels);
    fpause(ctx, "graphics!");
  };
  // A save that failed goes on; one left ends the split.
  auto save = [&](int k) {
    return save_columns(ctx, ds, k, r.x.data(), r.y.data(), r.u.data(), r.v.data(), r.err.data(), labels, type, ncol,
                        exit_message);
  };
  int k = 0;
  if (same_field(answer, "a")) {
    for (;;) {
      con.free_line(FreeLine() << "use " << step << " /eV as energy increment? [y]");
      std::string ok = con.read(80);
      if (dia(ctx, ok)) {
        con.line(exit_message);
        return 1;
      }
      if (same_field(ok, "n")) {
        if (ask_values(ctx, plain("energy increment: "), true, {&step}) != 0) {
          con.line(exit_message);
          return 1;
        }
        continue;
      }
      // Each row would become a point of its own: more than the set can hold.
      if (!(step > 0.0f) || !std::isfinite(step)) {
        con.line("the energy increment must be larger than 0");
        continue;
      }
      k = average_rows(c, n, step, r);
      if (k >= 0) break;
      con.free_line(FreeLine() << "more than " << NDIM << " averaged data points: choose a larger increment");
    }
    for (int p = 1; p < k; ++p)
      if (r.x[p - 1] > r.x[p]) con.line("energy scale not ascendend");
    con.free_line(FreeLine() << "number of original data points: " << n);
    con.free_line(FreeLine() << "number of averaged data points: " << k);
    plot(k);
    int s = ask_save(ctx, exit_message);
    if (s < 0) return 1;
    if (s > 0) {
      float average = average_error(ctx, r.err.data(), k);
      put_mean_error_field(ds.history(slot::import_record), average);
      if (save(k) == Outcome::left) return 1;
    }
  } else {
    int m = 0;
    for (;;) {
      if (ask_values(ctx, plain("number of subspectra (<11): "), true, {&m}) != 0) {
        con.line(exit_message);
        return 1;
      }
      if (m >= 1 && m <= MAX_PARTS) break;
      con.free_line(FreeLine() << "the number of subspectra must be 1 to " << MAX_PARTS);
    }
    float emin[MAX_PARTS], emax[MAX_PARTS];
    for (int j = 0; j < m; ++j) {
      for (;;) {
        if (ask_values(ctx, (FreeLine() << "emin and emax /eV for spectrum: " << j + 1).str(), true,
                       {&emin[j], &emax[j]}) != 0) {
          con.line(exit_message);
          return 1;
        }
        if (emax[j] < emin[j]) {
          con.line("start larger than end energy");
          continue;
        }
        if (select_rows(c, n, emin[j], emax[j], nullptr) > NDIM) {
          con.free_line(FreeLine() << "more than " << NDIM << " data points in this range");
          continue;
        }
        con.free_line(FreeLine() << "are " << emin[j] << emax[j] << " /eV correct [y] ?");
        const std::string ok = con.read(80);
        if (dia(ctx, ok)) {
          con.line(exit_message);
          return 1;
        }
        if (!same_field(ok, "n")) break;
      }
    }
    for (int j = 0; j < m; ++j) {
      con.line();
      con.free_line(FreeLine() << "subspectrum " << j + 1);
      con.line();
      k = select_rows(c, n, emin[j], emax[j], &r);
      if (k == 0) con.line("no data in this energy range");
      plot(k);
      int s = ask_save(ctx, exit_message);
      if (s < 0) return 1;
      if (s > 0) {
        // The part's name is proposed; the set takes it only with the part written.
        const std::string was = ds.stem;
        ds.set_stem(base + "." + static_cast<char>('0' + j + 1));
        const Outcome saved = save(k);
        if (saved == Outcome::left) return 1;
        if (saved != Outcome::taken) ds.stem = was;
      }
    }
  }
  n = k;
  c.clear();
  for (int i = 0; i < k; ++i) {
    c.x[i] = r.x[i];
    c.y[i] = r.y[i];
    c.u[i] = r.u[i];
    c.v[i] = r.v[i];
    c.err[i] = r.err[i];
  }
  return 0;
}

}  // namespace orvo::imp

// "mc": chi(k) times sigma(E0)/sigma(E), the McMaster cross sections of the absorber.
#include <cerrno>
#include <cmath>
#include <optional>
#include <vector>

#include "common/errno_words.h"
#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "common/textfile.h"
#include "kernels/history.h"
#include "kernels/numeric.h"
#include "orvo/reduce/dialogue.h"
#include "orvo/reduce/reduce.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/files.h"
#include "orvo/shell/kernels.h"

namespace orvo {

using common::column;
using common::FreeLine;
using common::same_field;

namespace {

struct Coefficients {
  float e0 = 0.0f;  // keV
  float a[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

float cross_section(const Coefficients& c, float e) {
  const float l = std::log(e);
  return std::exp(c.a[0] + c.a[1] * l + c.a[2] * (l * l) + c.a[3] * (l * l * l));
}

enum class Lookup { found, no_entry, unreadable };

// E0 (f6.3) and a0..a3 (g12.5), one blank after each.
constexpr common::FieldAt RECORD[5] = {{9, 6, 3}, {16, 12, 5}, {29, 12, 5}, {42, 12, 5}, {55, 12, 5}};

// The first line of the table whose columns 4-7 hold the key. fault: why its numbers
// break the number rule (a comma, a value that is not finite, a token that does not
// read) or are fewer than the five of a record, naming the line.
Lookup find_entry(TextFile& table, const std::string& key, Coefficients& c, std::string& fault) {
  std::string line;
  while (table.read_line(line)) {
    line = common::pad(line, 80);
    if (line.compare(3, 4, key) != 0) continue;
    const std::string at = "McMaster.dat, line " + std::to_string(table.line_number()) + ": ";
    // The key is no number of the record; a blank field is a coefficient lost: 0 in its
    // place would be a wrong cross section.
    const common::RowRead r = common::read_fixed_row(std::string(8, ' ') + line.substr(8), RECORD,
                                                     {&c.e0, &c.a[0], &c.a[1], &c.a[2], &c.a[3]}, 5);
    if (!r.ok()) fault = at + r.fault.text();
    const bool ok = r.ok();
    return ok ? Lookup::found : Lookup::unreadable;
  }
  return Lookup::no_entry;
}

// The factors of all rows; false when some row gives none (E0 <= 0, overflow ...).
bool factors(const Coefficients& c, const float* k, int n, std::vector<float>& f) {
  const float sigma0 = cross_section(c, c.e0);
  bool ok = std::isfinite(sigma0) && sigma0 > 0.0f;
  for (int i = 0; i < n && ok; ++i) {
    const float t = k[i] / 0.512315f;
    const float e = c.e0 + 0.001f * (t * t);
    const float sigma = cross_section(c, e);
    f[i] = sigma0 / sigma;
    ok = std::isfinite(f[i]) && sigma > 0.0f;
  }
  return ok;
}

}  // namespace

Outcome mcmstr(Context& ctx, DataSet& ds) {
  auto& con = ctx.con;
  const int n = ds.npts;
  Coefficients c;
  std::string symbol = "  ", edge = " ";
  std::vector<float> f(std::max(n, 0));
  {
    HomeVisit home(ctx);
    initd(ds.u.data(), n, 0.0f);
    initd(ds.v.data(), n, 0.0f);
    for (int i = 0; i < n; ++i) ds.u[i] = ds.y[i];
    con.line("McMaster correction (energy dependend background)");
    con.line();

    TextFile table;
    bool typed = true;
    // Without the table the coefficients are typed; a command left before they are has
    // changed nothing.
    if (const int rc = open_input(table, own_file("McMaster.dat")); rc != 0) {
      // Missing, or there but no table to read (a directory, a FIFO, no permission).
      con.line(rc == ENOENT ? "MCMASTR ERROR: there is no \"McMaster.dat\" !"
                            : "MCMASTR ERROR: \"McMaster.dat\" cannot be read: " + std::to_string(rc) + " (" +
                                  common::errno_words(rc) + ") !");
    } else {
      for (;;) {
        con.line("element symbol (e.g.: mo):");
        symbol = con.read(80).substr(0, 2);
        con.line("egde (e.g.: k):");
        edge = con.read(80).substr(0, 1);
        con.line("is " + symbol + " " + edge + " correct [y] ?");
        std::string answer = con.read(80);
        if (dia(ctx, answer)) return Outcome::left;
        if (!same_field(answer, "n")) break;
      }
      std::string fault;
      switch (find_entry(table, symbol + " " + edge, c, fault)) {
        case Lookup::found: {
          typed = false;
          // A table from outside whose last line has no line end: read, and doubted.
          for (std::string rest; table.read_line(rest);) {
          }
          if (table.ends_open()) con.line(common::open_end_warning("McMaster.dat"));
          break;
        }
        case Lookup::no_entry:
          con.line("there is no McMaster Table or entry for this edge!");
          break;
        case Lookup::unreadable:
          if (!fault.empty()) con.line("MCMASTR ERROR: " + fault);
          con.line("MCMASTR ERROR: the entry for this edge in \"McMaster.dat\" cannot be read !");
          break;
      }
      table.close();
    }

    const char* supply = "supply E0 and 4 McMaster coefficients (for keV) :";
    for (;;) {
      if (typed) {
        con.line(supply);
        read_reals(ctx, supply, {&c.e0, &c.a[0], &c.a[1], &c.a[2], &c.a[3]});
      }
      con.free_line(FreeLine() << "are " << c.e0 << c.a[0] << c.a[1] << c.a[2] << c.a[3] << " correct [y] ?");
      std::string answer = con.read(80);
      if (dia(ctx, answer)) return Outcome::left;
      typed = true;
      if (same_field(answer, "n")) continue;
      if (factors(c, ds.x.data(), n, f)) break;
      // The log-log form needs a positive E0 and cross sections that stay finite.
      con.line("MCMASTR ERROR: these values give no correction factor");
    }
  }

  for (int i = 0; i < n; ++i) {
    ds.v[i] = f[i];
    ds.y[i] = ds.v[i] * ds.u[i];
  }
  plot_and_pause(ctx, n, ds.x.data(), ds.y.data(), ds.u.data(), ds.v.data(), ds.err.data(),
                 {"k*A\x81", "chi(McMaster-corrected)", "chi", "McMaster", "error(absolute)"});
  ds.set_history(slot::mcmaster, mcmaster_record(symbol, edge, c.e0, c.a));
  return Outcome::taken;
}

}  // namespace orvo

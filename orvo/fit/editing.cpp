// Fit parameter editing in the dialogue: values ("ch"), free or fixed ("va"), linear
// correlations of fixed parameters ("rr") and limits of free ones ("co").
#include <algorithm>

#include "common/format.h"
#include "common/freefmt.h"
#include "common/text.h"
#include "orvo/fit/engine.h"
#include "orvo/shell/console_services.h"

namespace orvo {

using common::FreeLine;
using common::pad;
using common::same_field;

namespace {

// Parameter numbers count from 1 throughout the dialogue while the arrays count from 0, hence the
// i - 1 here and in the routines below.
std::string head(const Dialogue& d, int i) {
  return " " + pad(d.values.names[i - 1], FIT_NAME_LEN) + "(" + common::fmt_i(i, 2) + ")= ";
}
std::string value_of(const Dialogue& d, int i) { return common::fmt_ge(d.values.p[i - 1], 13, 6, 2); }

std::string question_row(const Dialogue& d, int i, char c, const char* text) {
  return head(d, i) + value_of(d, i) + " " + c + " " + pad(text, 10) + " ? ";
}
std::string confirmation_row(const Dialogue& d, int i, char c) {
  return head(d, i) + value_of(d, i) + " " + c + " correct [y] ? ";
}

// "ju", a blank and one whole number ("ju" alone is 0) moves the walk at parameter i by
// that many: true when the answer was meant as a jump, i then the parameter to show
// next (the first when it would fall below it, none when beyond the last). An answer after
// which the same parameter is asked again is quoted: a jump that does not read ("ju 1 2"
// is no jump of 12, "ju2" and "ju 2,5" none of 0), and one that comes back to it.
bool jumped(common::Console& con, const std::string& answer, int& i) {
  if (answer.compare(0, 2, "ju") != 0) return false;
  const std::string quoted = "\"" + common::rtrim(answer) + "\"";
  const std::string rest = common::trim(answer.substr(2));
  const bool apart = answer.size() == 2 || answer[2] == ' ' || answer[2] == '\t';
  int count = 0;
  if (!apart ||
      (!rest.empty() && (rest.find_first_of(" \t") != std::string::npos || common::read_field(rest, count)))) {
    con.line(quoted + " is not a jump: ju, a blank and a whole number (as \"ju 3\")");
    return true;
  }
  // Beyond the parameters every jump ends the walk or goes to the first.
  const int next = std::max(i + std::clamp(count, -FIT_MAX_PARAMETERS - 1, FIT_MAX_PARAMETERS + 1), 1);
  // At parameter 1 the answer "ju -4" gives max(-3, 1) = 1, so a backward jump from the first
  // parameter is quoted just as "ju 0" is. From parameter 3, "ju 4" goes to 7.
  if (next == i) con.line(quoted + " shows parameter " + std::to_string(i) + " again");
  i = next;
  return true;
}

std::string name(const Dialogue& d, int i) { return pad(d.values.names[i - 1], FIT_NAME_LEN); }

}  // namespace

// Walks the parameters by number and writes new values straight into d.values.p. Leaving halfway
// does not undo them here; the left outcome tells the dialogue to put the old state back.
Outcome parval(Dialogue& d) {
  auto& con = d.ctx.con;
  con.line();
  con.line("to skip parameters use: (ju)mp (n) times");
  con.line();
  int i = 1;
  while (i <= d.np()) {
    con.raw_line(question_row(d, i, ' ', "change [n]"));
    std::string answer = con.read(80);
    // The jump test comes before dia so that "ju" is taken as a move, and continue skips the ++i
    // because jumped has already set the next parameter.
    if (jumped(con, answer, i)) continue;
    if (dia(d.ctx, answer)) {
      con.line("PARVAL: exit");
      return Outcome::left;
    }
    if (same_field(answer, "y")) {
      // The value is asked for again as long as the confirmation is "n"; an empty answer accepts
      // it.
      do {
        ask_finite(d.ctx, head(d, i), d.values.p[i - 1]);
        con.raw_line(confirmation_row(d, i, ' '));
        answer = con.read(80);
        if (dia(d.ctx, answer)) {
          con.line("PARVAL: exit");
          return Outcome::left;
        }
      } while (same_field(answer, "n"));
    }
    ++i;
  }
  return Outcome::taken;
}

// Unpacks lista into one status letter for each parameter, lets the user change the letters, and
// builds free_count and lista anew from them. Nothing in par changes until the walk is complete.
Outcome parfix(Dialogue& d) {
  auto& con = d.ctx.con;
  FitParameters& par = d.par;
  const int np = par.np;
  con.line();
  con.line("fix or vary parameters during fit");
  con.line();
  con.line("parameters to be correlated have to be fixed !");
  con.line();
  con.line("to skip parameters use: (ju)mp (n) times");
  con.line();
  con.free_line(FreeLine() << "so far " << par.free_count << " variable and " << np - par.free_count
                           << " fixed parameters ");
  con.line();
  std::array<char, FIT_MAX_PARAMETERS> status{};
  // The first free_count entries of lista are the free parameters and the rest the fixed ones:
  // lista 1 3 2 with free_count 2 gives the letters v f v.
  for (int k = 0; k < np; ++k) status[par.lista[k] - 1] = k < par.free_count ? 'v' : 'f';
  for (int i = 1; i <= np;) {
    con.raw_line(confirmation_row(d, i, status[i - 1]));
    const std::string answer = con.read(80);
    if (jumped(con, answer, i)) continue;
    if (dia(d.ctx, answer)) {
      con.line("PARFIX: exit");
      return Outcome::left;
    }
    if (same_field(answer, "n")) {
      con.raw_line(question_row(d, i, ' ', "status    "));
      status[i - 1] = con.read(80)[0];
      // The walk stays at this parameter, so the new status is shown for confirmation before
      // moving on.
      continue;
    }
    ++i;
  }
  // Every letter but 'v' counts as fixed, so lista stays a permutation.
  par.free_count = 0;
  for (int j = 0; j < np; ++j)
    if (status[j] == 'v') ++par.free_count;
  int next_free = 0, next_fixed = par.free_count;
  // Free parameters fill lista from the front and fixed ones from free_count on, each group in
  // rising order. Letters v f v f give free_count 2 and lista 1 3 2 4.
  for (int j = 0; j < np; ++j) par.lista[status[j] == 'v' ? next_free++ : next_fixed++] = j + 1;
  con.line();
  con.free_line(FreeLine() << par.free_count << " free of a total of " << np << " fit parameters !");
  con.line();
  return Outcome::taken;
}

// Offers each fixed parameter the free ones in turn and ties it to the first that is accepted.
// Both groups come from the order of lista, so parfix has to have settled which parameters are
// fixed.
Outcome parcor(Dialogue& d) {
  auto& con = d.ctx.con;
  FitParameters& par = d.par;
  auto left = [&] {
    con.line("PARCOR: exit");
    return Outcome::left;
  };
  con.line();
  con.free_line(FreeLine() << "correlate fixed parameters linearly to variable"
                           << " parameters [y]?");
  std::string answer = con.read(80);
  if (dia(d.ctx, answer)) return left();
  // Declining here comes before the reset below, so the earlier correlations stay as they are.
  if (same_field(answer, "n")) return Outcome::no_result;
  if (par.free_count == par.np) {
    con.line("all parameters variable, no corrielation possible");
    return Outcome::refused;
  }
  // Offset and slope both 0 mean that a parameter is not correlated, so clearing them removes
  // every earlier correlation. It also makes 0 the starting value for the question on offset and
  // slope.
  par.correlated_count = 0;
  for (int i = 0; i < FIT_MAX_PARAMETERS; ++i) par.offset[i] = par.slope[i] = 0.0f;
  con.line();
  con.line("all previous correlation modes are removed");
  con.line();
  for (int k = par.free_count; k < par.np; ++k) {
    const int i = par.lista[k];
    con.free_line(FreeLine() << "correlate " << name(d, i) << " = " << d.values.p[i - 1] << " [n] ?");
    answer = con.read(80);
    if (dia(d.ctx, answer)) return left();
    if (!same_field(answer, "y")) continue;
    int j = 0;
    // Parameter numbers start at 1, so j = 0 can stand for no partner chosen yet, and the loop
    // stops at the first "y".
    for (int q = 0; q < par.free_count && j == 0; ++q) {
      const int candidate = par.lista[q];
      con.free_line(FreeLine() << " to " << name(d, candidate) << " = " << d.values.p[candidate - 1] << " [n] ?");
      answer = con.read(80);
      if (dia(d.ctx, answer)) return left();
      if (same_field(answer, "y")) j = candidate;
    }
    if (j == 0) continue;
    par.partner[i - 1] = j;
    ++par.correlated_count;
    ask_finite(d.ctx, " offset and slope: ", par.offset[i - 1], par.slope[i - 1]);
    con.free_line(FreeLine() << name(d, i) << "= " << d.values.p[i - 1] << " is correlated to");
    con.free_line(FreeLine() << name(d, j) << "= " << d.values.p[j - 1] << " with ");
    con.free_line(FreeLine() << "offset= " << par.offset[i - 1] << " and slope= " << par.slope[i - 1]);
    // Partner and count were set before the constants were known, so both are taken back when the
    // constants turn out to be 0 and 0.
    if (!par.correlated(i - 1)) {
      con.line("parameter not correlated since both constants are 0 !");
      --par.correlated_count;
      par.partner[i - 1] = 0;
    }
    con.line();
  }
  return Outcome::taken;
}

// Asks for limits on the free parameters only, starting from none, and counts the limited ones
// once the walk is complete.
Outcome parcon(Dialogue& d) {
  auto& con = d.ctx.con;
  FitParameters& par = d.par;
  auto count = [&] {
    par.confined_count = 0;
    for (int k = 0; k < par.free_count; ++k)
      if (par.limited(par.lista[k] - 1)) ++par.confined_count;
  };
  auto left = [&] {
    con.line("PARCON: exit");
    return Outcome::left;
  };
  con.free_line(FreeLine() << "confine fit parameters (variable parameters only) !");
  // All earlier limits go at once, fixed parameters included, so answering no to every question
  // leaves the fit without limits.
  for (int i = 0; i < FIT_MAX_PARAMETERS; ++i) par.lower[i] = par.upper[i] = 0.0f;
  for (int k = 0; k < par.free_count; ++k) {
    const int i = par.lista[k];
    con.line();
    con.free_line(FreeLine() << "confine " << name(d, i) << " (" << i << ") = " << d.values.p[i - 1] << " ? [n]");
    std::string answer = con.read(80);
    if (dia(d.ctx, answer)) return left();
    if (!same_field(answer, "y")) continue;
    for (;;) {
      float lo = 0.0f, hi = 0.0f;
      ask_numbers(d.ctx, " lower and upper limit: ", lo, hi);
      // This question is printed before the checks but its answer is read after them, so a refused
      // pair leads straight back to the limits.
      con.free_line(FreeLine() << "are " << lo << hi << " correct limits ? [y]");
      // Only the pair 0 and 0 is refused, since that is how a parameter without limits is stored;
      // 0 and 5 or -1 and 0 are accepted.
      if (lo == 0.0f && hi == 0.0f) {
        con.line("both limits can not be zero !");
        continue;
      }
      // Limits that are not numbers are refused with the wrong order.
      if (!(lo < hi)) {
        // Equal limits such as 2 and 2 are refused here too, because the lower one must be
        // strictly smaller.
        con.line("lower limit can not be larger than upper !");
        continue;
      }
      answer = con.read(80);
      if (dia(d.ctx, answer)) return left();
      if (same_field(answer, "n")) continue;
      // Limits are stored only after the confirmation, so a pair answered with "n" leaves no trace
      // in par.
      par.lower[i - 1] = lo;
      par.upper[i - 1] = hi;
      break;
    }
  }
  count();
  con.free_line(FreeLine() << "number of confined parameters: " << par.confined_count);
  return Outcome::taken;
}

}  // namespace orvo

#include <gtest/gtest.h>

#include <sstream>

#include "common/console.h"
#include "rmc/calc/fit_params.h"
#include "support/tempdir.h"

using common::Array;
using testing_support::read_lines;
using testing_support::TempDir;
using testing_support::write_file;

namespace {

struct Tables {
  rmc::ParameterTable t;
  Array<float>& para = t.PARA;
  Array<float>& pmov = t.PMOV;
  Array<float>& bcrr = t.BCRR;
  Array<std::string>& pnam = t.PNAM;
  rmc::McFitSettings st;
  std::ostringstream log, term;
  explicit Tables(int mpar = 10, int sets = 2) { t.resize(mpar, sets); }
  void read(int nsets, int npar, const std::string& name) { rmc::read_fit_file(log, term, nsets, npar, t, st, name); }
  std::string stop(int nsets, int npar, const std::string& name) {
    try {
      read(nsets, npar, name);
    } catch (const common::RunStop& s) {
      return s.message;
    }
    return "";
  }
  void write(int nsets, int npar, const std::string& name) { rmc::write_fit_file(log, nsets, npar, t, st, name); }
};

const std::string HEAD = "5  ngmcyc\n1 2 ncycs ncyce\n10 gnadjst\n0.5 gacrtio\n0.1 gadjst\n1.0 atmov\n# comment\n";

// Six AXAFS rows for each of two spectra; row 4 of the first follows row 5 (a phase
// tied to a distance) with a non-zero step, row 11 has an offset in exponent form.
std::string axs_par() {
  std::string t = HEAD;
  const char* names[] = {"amp", "mfp", "sigma", "phase", "dist", "quad"};
  for (int s = 0; s < 2; ++s)
    for (int ip = 0; ip < 6; ++ip) {
      int k = 6 * s + ip + 1;
      std::string corr = k == 4 ? "5 2.0 0.5" : k == 11 ? "0 1.0 1.5e-12" : "0 1.0 0.0";
      t += std::to_string(k) + " 0." + std::to_string(k) + " -10 10 0.01 " + corr + " " + names[ip] + "\n";
    }
  return t;
}

TEST(FitParams, ReadWriteAndReadAgain) {
  TempDir dir;
  write_file("axs.par", axs_par());
  Tables t;
  t.read(2, 6, "axs.par                        ");
  EXPECT_EQ(t.st.ngmcyc, 5);
  EXPECT_EQ(t.st.ncyce, 2);
  EXPECT_EQ(t.st.gnadjst, 10);
  EXPECT_FLOAT_EQ(t.st.atmov, 1.0f);
  EXPECT_FLOAT_EQ(t.para(4, 1), 0.11f);
  EXPECT_FLOAT_EQ(t.bcrr(4, 1), 1.5e-12f);
  EXPECT_EQ(t.pnam(0, 1), "amp                 ");
  // The correlated row: counted as refined when read, then fixed and reported.
  EXPECT_EQ(t.pmov(3, 0), 0.0f);
  EXPECT_EQ(t.term.str(), " forced correlated parameters to fixed            4\n");
  const std::string log = t.log.str();
  EXPECT_TRUE(testing_support::in_order(
      log, {"INPUT PARAMETERS from axs.par", "ngmcyc,ncycs,ncyce: ", "# para, pmin, pmax, pmov, icrr, acrr, bcrr, pnam",
            "number of refineable parameters:            6", "number of refined parameters:              12",
            "number of correlated parameters:            1"}));
  EXPECT_NE(log.find(rmc::parameter_line_text({4, 0.4f, -10.0f, 10.0f, 0.01f, 5, 2.0f, 0.5f, "phase"}, true)),
            std::string::npos);
  // The run log's empty lines hold one blank.
  EXPECT_EQ(log.rfind(" \n INPUT PARAMETERS from axs.par\n \n", 0), 0u) << log;
  EXPECT_EQ(log.substr(log.size() - 4), "1\n \n");

  t.st.atmov = 0.625f;  // as the fitter left it
  t.para(0, 0) = 3.25f;
  // Fitted values need all the digits of a 4-byte real to start the next run where
  // this one ended: 6 of them would move these.
  t.para(1, 0) = 3.61500597f;
  t.para(2, 0) = 1.23456791e-5f;
  t.para(4, 1) = -0.987654269f;
  t.write(2, 6, "axs.fit");
  auto lines = read_lines("axs.fit");
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[1], "            1           2           0 ncycs, ncyce, ncycex");
  EXPECT_EQ(lines[6], " #");
  EXPECT_EQ(lines[7],
            "      1      3.25000      -10.0000       10.0000      0.100000E-01      0   1.00000       0.00000     amp "
            "                ");
  EXPECT_EQ(lines[8].substr(0, 24), "      2     3.615006    ");
  EXPECT_EQ(lines[9].substr(0, 24), "      3   0.12345679E-04");
  EXPECT_EQ(lines[17].substr(89, 14), "0.150000E-11 d");  // the name stands apart from the offset

  // The result file read as the parameter file gives the same tables.
  Tables again;
  again.read(2, 6, "axs.fit");
  EXPECT_EQ(again.st.ncycex, 0);
  EXPECT_FLOAT_EQ(again.st.atmov, 0.625f);
  for (int s = 0; s < 2; ++s)
    for (int ip = 0; ip < 6; ++ip) {
      EXPECT_EQ(again.para(ip, s), t.para(ip, s));
      EXPECT_EQ(again.bcrr(ip, s), t.bcrr(ip, s));
      EXPECT_EQ(again.pnam(ip, s), t.pnam(ip, s));
      EXPECT_EQ(again.pmov(ip, s), t.pmov(ip, s));
    }
}

// A row's name is not interpreted: a row without one reads, with a blank name.
TEST(FitParams, RowWithoutItsNameReads) {
  TempDir dir;
  std::string t = axs_par();
  t.replace(t.find(" dist\n"), 6, "\n");
  write_file("axs.par", t);
  Tables tables;
  tables.read(2, 6, "axs.par");
  EXPECT_EQ(tables.pnam(4, 0), std::string(20, ' '));
  EXPECT_FLOAT_EQ(tables.para(4, 0), 0.5f);
  EXPECT_EQ(tables.pnam(5, 0), "quad                ");
}

TEST(FitParams, BadFilesStopTheRun) {
  std::string renumbered = axs_par();
  renumbered.replace(renumbered.find("\n7 0.7"), 6, "\n1 0.7");
  auto changed = [](const std::string& from, const std::string& to) {
    std::string t = axs_par();
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const std::string self = changed("5 2.0 0.5", "4 2.0 0.5"), beyond = changed("5 2.0 0.5", "7 2.0 0.5");
  // Rows 8 and 9, the second spectrum's 2 and 3, following each other.
  std::string cycle = axs_par();
  for (const auto& [row, follows] : {std::pair{"8 0.8 -10 10 0.01 0", "8 0.8 -10 10 0.01 3"},
                                     std::pair{"9 0.9 -10 10 0.01 0", "9 0.9 -10 10 0.01 2"}})
    cycle.replace(cycle.find(row), std::string(row).size(), follows);
  struct Case {
    const char* what;
    std::string text;
    int npar;
    std::string message;
  } cases[] = {
      // The second set's first row, line 14, numbered as the first set's.
      {"second set numbered from 1", renumbered, 6,
       "parameter index inconsistent:            1           1: line 14 of axs.par holds parameter row 1, where row 7 "
       "belongs: a row is missing or out of order"},
      {"correlated with itself", self, 6,
       "gmcin: correlation index out of range:           4 in row           4 (line 11 of axs.par: another row of its "
       "block, 1 to 6)"},
      {"rows following one another", cycle, 6,
       "gmcin: input error in axs.par: parameter rows that follow one another in a cycle (row 8 follows 9, 9 follows "
       "8): none has a value to take; let one of them follow no row"},
      {"correlated beyond the set", beyond, 6,
       "gmcin: correlation index out of range:           7 in row           4 (line 11 of axs.par: another row of its "
       "block, 1 to 6)"},
      {"a word for a number", changed(" 0.3 ", " abc "), 6,
       "gmcin: input error in axs.par, parameter row 3, line 10: not a number: abc"},
      {"too short", HEAD + "1 1 0 2 0.1 0 1 0 a\n", 6, "gmcin: input error in axs.par, parameter row 2"},
      // A quote left open runs to the end of the file: the row where it opens is named.
      {"name in an open quote", changed(" dist\n", " 'dist\n"), 6,
       "gmcin: input error in axs.par, parameter row 5, line 12: a quote left open: 'dist"},
      {"comment in an open quote", changed("# comment", "'comment"), 6,
       "gmcin: input error in axs.par, line 7: a quote left open: 'comment"},
      {"NaN value", changed(" 0.2 ", " nan "), 6,
       "gmcin: input error in axs.par, parameter row 2, line 9: not a finite number: nan"},
      {"decimal comma", changed(" 0.2 ", " 0,2 "), 6,
       "gmcin: input error in axs.par, parameter row 2, line 9: decimal comma: 0,2"},
      {"decimal comma in E notation", changed(" 0.2 ", " 2,0E-01 "), 6,
       "gmcin: input error in axs.par, parameter row 2, line 9: decimal comma: 2,0E-01"},
      // "1,5 20" read as the list 1, 5 shifted the cycle window.
      {"decimal comma after a whole number", changed("1 2 ncycs", "1,5 20 ncycs"), 6,
       "gmcin: input error in axs.par, line 2: decimal comma: 1,5"},
      // A line short of its numbers took them from the next and misread every line after.
      {"short head line", changed("1 2 ncycs ncyce", "1"), 6,
       "gmcin: input error in axs.par, line 2: only 1 of 2 numbers"},
      {"short row", changed("2 0.2 -10 10 0.01 0 1.0 0.0 mfp", "2 0.2 -10 10 0.01"), 6,
       "gmcin: input error in axs.par, parameter row 2, line 9: only 5 of 8 numbers"},
      // One number too many ("1 5" typed for "1.0"): the values after it shift one place,
      // the last number taking the name's.
      {"a number too many", changed("2 0.2 -10 10 0.01 0 1.0 0.0 mfp", "2 0.2 -10 10 0.01 0 1 5 0.0 mfp"), 6,
       "gmcin: input error in axs.par, parameter row 2, line 9: one number too many: the row's name is a number: 0.0"},
      {"a number in place of the name", changed("2 0.2 -10 10 0.01 0 1.0 0.0 mfp", "2 0.2 -10 10 0.01 0 1.0 0.0 5"), 6,
       "gmcin: input error in axs.par, parameter row 2, line 9: one number too many: the row's name is a number: 5"},
      {"row over two lines", changed("2 0.2 -10 10 0.01 0 1.0 0.0 mfp", "2 0.2 -10 10\n0.01 0 1.0 0.0 mfp"), 6,
       "gmcin: input error in axs.par, parameter row 2, line 9: only 4 of 8 numbers"},
      {"infinite limit", changed("8 0.8 -10 10", "8 0.8 -10 inf"), 6,
       "gmcin: input error in axs.par, parameter row 8, line 15: not a finite number: inf"},
      {"infinite offset", changed("1.5e-12", "-Infinity"), 6,
       "gmcin: input error in axs.par, parameter row 11, line 18: not a finite number: -Infinity"},
      {"infinite step multiplier", changed("1.0 atmov", "inf atmov"), 6,
       "gmcin: input error in axs.par, line 6: not a finite number: inf"},
      // A cycle count of -10 ran as 0.
      {"negative cycle count", changed("5  ngmcyc", "-10  ngmcyc"), 6,
       "gmcin: input error in axs.par, line 1: cycle count below 0: -10"},
      {"NaN target ratio", changed("0.5 gacrtio", "NaN gacrtio"), 6,
       "gmcin: input error in axs.par, line 4: not a finite number: NaN"},
      // Head values outside their ranges, named as written.
      {"window from -1", changed("1 2 ncycs", "-1 2 ncycs"), 6,
       "gmcin: input error in axs.par, line 2: first cycle below 0: -1"},
      {"adjust interval 0", changed("10 gnadjst", "0 gnadjst"), 6,
       "gmcin: input error in axs.par, line 3: adjust interval below 1: 0"},
      {"adjust interval beyond the integers", changed("10 gnadjst", "2147483648 gnadjst"), 6,
       "gmcin: input error in axs.par, line 3: whole number out of range: 2147483648"},
      {"target ratio above 1", changed("0.5 gacrtio", "1.5 gacrtio"), 6,
       "gmcin: input error in axs.par, line 4: acceptance ratio above 1: 1.5"},
      {"adjust factor 1", changed("0.1 gadjst", "1 gadjst"), 6,
       "gmcin: input error in axs.par, line 5: adjust factor 1 or above: 1"},
      {"step multiplier 0", changed("1.0 atmov", "0 atmov"), 6,
       "gmcin: input error in axs.par, line 6: step multiplier 0 or below: 0"},
      {"step multiplier underflowing", changed("1.0 atmov", "1e-400 atmov"), 6,
       "gmcin: input error in axs.par, line 6: underflows to 0: 1e-400"},
      {"negative step", changed("2 0.2 -10 10 0.01 0", "2 0.2 -10 10 -0.01 0"), 6,
       "gmcin: input error in axs.par, parameter row 2, line 9: step below 0: -0.01"},
      {"cut last line", axs_par().substr(0, axs_par().size() - 1), 6,
       "gmcin: input error in axs.par: the last line has no line end: the file is cut"},
      {"too many parameters", axs_par(), 11, "too many parameters"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file("axs.par", c.text);
    EXPECT_EQ(Tables().stop(2, c.npar, "axs.par"), c.message) << c.what;
  }
  TempDir dir;
  EXPECT_EQ(Tables().stop(2, 6, "axs.par"), "gmcin: open file error           2 (no such file) axs.par");
}

}  // namespace

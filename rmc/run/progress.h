// The progress table "rmc.cyc" ("rmc.pro" for snapshots), the periodic output of
// configurations and pair distributions, and the closing report of a run.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "rmc/input/runio.h"
#include "rmc/run/run.h"

namespace rmc {

// The progress table could not be opened: the run ends with "ploven: open file error",
// why and the table's name (or what stands at its temporary's name), in message.
struct ProgressTableError {
  std::string name;
  int err = 0;
  std::string message;
};

// The header: the labels of the terms' R values, blank-padded to 80 characters (longer
// when more labels need the room).
std::string progress_header(const std::vector<std::string>& r_labels);
// One row: the cycle number and the values, always on one line.
std::string progress_row(int icyc, const std::vector<float>& values);
// The values of the row of the cycles counted in c: ratio, too-close ratio, the terms' R
// values, mean step and centre-of-gravity drift.
std::vector<float> progress_values(const Cycles& c, const std::vector<float>& r_values, float cog);

// Header and (outside snapshot mode) row 0, then the counters set to 0.
void create_progress(Run& run, RunIO& io);
// Configurations, pair-distribution table and the row of cycle icyc: the table written
// whole again with the others (Cycles::progress), so that they take their names together.
void periodic_output(Run& run, RunIO& io);
// A phase's configuration in Cartesian coordinates under the given name; with cell_on_log
// its cell on the log (log_box_cell).
void write_phase(const Phase& phase, RunIO& io, const std::string& name, bool cell_on_log);
// The cell of the box just written to file, on the log: where the cells are refined the
// boxes are not in rmc.par's cell, and a box is measured with its own.
void log_box_cell(RunIO& io, const std::string& file, const Cell& cell);
// Chi-square summary and the closing line.
void final_results(Run& run, RunIO& io);
// One kind of data's closing lines: its heading, final chi-square and R values (%).
void final_chisq_lines(std::ostream& log, const char* head, float chisq, const std::vector<float>& r);
// A fit's parameters and errors in the log under its title and heading: one line per
// set and parameter.
void parameter_results(std::ostream& log, const char* title, const char* head, int nsets, int npar,
                       const Arr<float>& para, const Arr<float>& perr);

}  // namespace rmc

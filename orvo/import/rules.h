// The rules that every import reader shares: the column letters and the conversion of
// intensities, the calibration edge, labels, history records, saving with the calibration
// companion file, list files, the noise estimate, the edge block and the alignment.
#pragma once
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "common/freefmt.h"
#include "kernels/dataset.h"
#include "orvo/shell/context.h"
#include "orvo/shell/files.h"
#include "orvo/shell/kernels.h"

namespace orvo::imp {

// Intensities at or below it are replaced before a logarithm or a division.
constexpr float INTENSITY_FLOOR = 1e-35f;
constexpr int MAX_LETTERS = 50;

// Working columns of a reader; dim rows each.
struct Columns {
  explicit Columns(int dim = 0) : x(dim, 0.0f), y(dim, 0.0f), u(dim, 0.0f), v(dim, 0.0f), err(dim, 1.0f) {}
  int dim() const { return static_cast<int>(x.size()); }
  void clear();  // x, y, u, v to 0, err to 1
  // Rows 1..n put in order of rising x (equal x keep their order); false when they
  // already rose and nothing moved.
  bool order_rising(int n);
  std::vector<float> x, y, u, v, err;
};

// The personal format of "orvo.pref" lines 6 to 8.
struct Layout {
  Layout() { letters.fill(' '); }
  int header_lines = 1;
  int title_line = 1;
  int column_count = 2;
  std::array<char, MAX_LETTERS> letters;
};

// Conversion of an import: 't', 'f' or blank, and 'c' or blank for a calibration channel.
struct Mode {
  char mode = ' ';
  char cal = ' ';
  bool calibrated() const { return cal == 'c'; }
};

// One row of an import as the letters fill it and the conversions change it.
struct Point {
  float x = 0.0f, y = 0.0f, u = 0.0f, v = 0.0f, err = 1.0f, calerr = 1.0f;
};

// The general format has no letter s and takes an f column as a t column.
enum class Letters { personal, general };

Mode mode_rule(const char* letters, int n, Letters kind);
void apply_letters(const char* letters, int n, const float* raw, Point& p, Letters kind);
// The calibration conversion (when calibrated), then the transmission or fluorescence one.
void convert_point(Point& p, Mode m);
// ln(a/b) with both intensities floored; finite whatever the values.
float log_ratio(float a, float b);
// a/b with the divisor floored; finite whatever the values.
float floored_ratio(float a, float b);
// value when finite, else keep.
float finite_or(float value, float keep);

// Energies at the largest dc/dE (last of equal maxima) and at the first sign change of
// dc/dE after it; writes the "e0 of calibration" line and an empty line.
struct CalEdge {
  float max_slope = 0.0f;
  float zero_slope = 0.0f;
};
CalEdge calibration_edge(Context& ctx, const float* x, const float* d, int n);

// lab1 "E/eV", lab2 by the letters, lab3/lab4 by the calibration flag, lab5 "error".
void label_rule(DataSet& ds, const char* letters, int n, Mode m, Letters kind);

// Sum of err over n rows divided by n, written as "average absolute error: " and an empty line.
float average_error(Context& ctx, const float* err, int n);

// "save data [y] ?": -1 left (exit message written), 0 "n", 1 save.
int ask_save(Context& ctx, const char* exit_message);
// The title dialogue: show, "do you want to change the title [n] ?", "y" asks a new one.
// 1 when left (exit message written).
int title_dialogue(Context& ctx, DataSet& ds, const char* exit_message);

// Writes n rows of five columns under the set's stored name, title and history with the
// given labels and type. The name the file was written under comes back into the set,
// and ncol (5 when written, else the given one). With companion, the name must leave
// room for the calibration companion file as well. Taken when written; left when the
// user left the writer's questions (exit message written); failed when the file could
// not be written (said), the import's result staying under the name it had.
[[nodiscard]] Outcome save_columns(Context& ctx, DataSet& ds, int n, const float* x, const float* y, const float* u,
                                   const float* v, const float* err, const std::array<std::string, 5>& labels,
                                   const std::string& type, int ncol, const char* exit_message, bool companion = false);
// The calibration companion file: the stored name to its first blank, whole, followed
// by "_cal", type "tra", five columns.
std::string companion_stem(const std::string& stem);
// wridat's outcome.
[[nodiscard]] Outcome write_companion(Context& ctx, DataSet& ds, int n, const float* x, const float* c2,
                                      const float* c3, const float* c4, const float* c5,
                                      const std::array<std::string, 5>& labels);

// A free-format answer, taken on as many lines as the values need. With escape, an
// escape word on its first line leaves: 1. Unreadable answers are asked again.
int ask_values(Context& ctx, const std::string& question, bool escape, const std::vector<common::FreeItem>& items);
// A line that is " " followed by the text.
inline std::string plain(const std::string& text) { return " " + text; }

// A data file read whole at its opening and closed where the reader closes it.
class DataText {
 public:
  // filopn with "old"; 0 or 1 (the open message written).
  [[nodiscard]] int open(Context& ctx, const std::string& name);
  [[nodiscard]] int close(Context& ctx);  // filcls with "keep"
  // The next line, false at the end of the file.
  bool next_line(std::string& line);
  void rewind() { next_ = 0; }
  // The lines not yet taken, for free-format rows, and the number of the first of them.
  std::string rest() const;
  int rest_line() const { return static_cast<int>(next_) + 1; }
  // The name it was opened under.
  const std::string& name() const { return name_; }

 private:
  TextFile file_;
  std::string name_;
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// The file-name dialogue on the stored name, which becomes the chosen one, and the
// opening: taken when open; left ("WHO: exit") or refused ("WHO: open/close file error").
[[nodiscard]] Outcome open_named(Context& ctx, DataSet& ds, DataText& f, const char* who);

// Free-format rows: each read takes n values, from as many lines as needed; the rest of
// its last line is dropped.
enum class RowStatus { row, end, bad };
class RowReader {
 public:
  // The rows left in the file, their lines numbered as in the file.
  explicit RowReader(const DataText& f) : in_(f.rest(), f.rest_line()), name_(f.name()) {}
  // end: the file ends; bad: the row does not read as numbers, holds one that breaks the
  // number rule (a decimal comma, NaN, an infinity, or beyond the 4-byte range), or holds
  // fewer than n (the rest would be taken from the next row).
  RowStatus next(float* values, int n);
  // Why the last bad row broke the number rule or was short, naming the file, the line
  // and the token ("cu.dat, line 12: decimal comma: 1,5", "cu.dat, line 12: only 3 of 4
  // numbers"); empty when it did neither.
  std::string refusal() const;
  // For a reader whose data end at a bad row: the WARNING line saying so when the row
  // broke the number rule or was short.
  void warn_refused(Context& ctx) const;
  // After a reader stopped at its capacity: a WARNING line when more rows follow.
  void warn_beyond(Context& ctx, int n, int capacity);

 private:
  common::FreeRecords in_;
  std::string name_;
};

// Header lines of a personal-format file: the title line becomes the title. False when
// the file ends inside its header (the message written).
[[nodiscard]] bool read_header(Context& ctx, DataText& f, const Layout& layout, DataSet& ds, const char* who);
// "column identifiers: " and the letters in the layout 50(1X,A1).
void show_letters(Context& ctx, const Layout& layout);
// "transmission spectrum" / "fluorescence spectrum" and an empty line.
void show_mode(Context& ctx, Mode m);

// The list file: the advice (its first line given), the name dialogue, the opening,
// "read filenames from: ". Taken when open; left or refused (messages written).
[[nodiscard]] Outcome open_list(Context& ctx, const char* advice, std::string& list_name, TextFile& list,
                                const char* exit_message, const char* error_message);
// The next name of the list into the stored name: 1, or 0 at the end of the list, or -1
// for a name that holds a control character ("<routine> ERROR: ..." written). A last
// name without its line end is taken, with a warning that it may be cut.
[[nodiscard]] int next_name(Context& ctx, TextFile& list, DataSet& ds, const char* routine,
                            const std::string& list_name);
// "read ", the count, ". data set from: " and the name, then an empty line.
void show_file(Context& ctx, int count, const DataSet& ds);

// The personal format from "orvo.pref" lines 6 to 8 (home directory), the settings
// question and the definition dialogue, and the rewrite of lines 6 to 8. 1 when left
// (exit message written). multi: the letter legend of the averaged imports.
int layout_dialogue(Context& ctx, Layout& layout, const char* exit_message, bool multi);
// Lines 6 to 8 read from, and written into, a preferences file in the current directory.
bool read_layout(Context& ctx, Layout& layout);
bool write_layout(Context& ctx, const Layout& layout);

// Columns x, y, u, v to 0, err to 1, no rows.
void clear_set(DataSet& ds);
// Rows 1 to n (at most the set's dimension) of the columns into the set.
void load_columns(DataSet& ds, const Columns& c, int n);

// The noise estimate from rows 2 to 9, shown only.
void noise_estimate(Context& ctx, const float* y, int n);

// The edge block: extremes of dy/dE over rows 10 to n-200, the zero of dy/dE between
// them, the largest y there; reported with energies as read.
struct Edge {
  bool searched = false;  // enough rows for the search range
  bool found = false;     // dy/dE changes sign between its maximum and minimum
  float e_max = 0.0f, e_min = 0.0f, e0 = 0.0f, e_ymax = 0.0f;
};
Edge edge_block(Context& ctx, const float* e, const float* y, const float* d, int n, bool used_text);

// Labels, plot and history records of an average of personal-format files: line 3 with
// the mean error and the file count, line 2 (with a calibration channel) with the slope
// extremes of the edge block.
void average_records(Context& ctx, DataSet& ds, Mode m, int n, const float* x, const float* y, const float* u,
                     const float* v, const float* err, const std::string& who, const std::string& calibration_who,
                     int files, const Edge& edge);

// Alignment of later files onto the edge of the first.
struct Alignment {
  bool on = false;
  bool have_reference = false;
  float reference = 0.0f;
};
// "correct for energy shifts ? [n]"; 1 when left (exit message written).
int ask_alignment(Context& ctx, Alignment& a, const char* exit_message);
void align(Context& ctx, Alignment& a, const Edge& edge, bool first, float* e, int n);

}  // namespace orvo::imp

namespace orvo::imp {

// A spectrum of more than 2048 rows cut into sub-spectra or averaged onto a coarser step,
// each result offered for saving under the set's stored name, title and history. 0 with
// the last result in n and the columns (over their whole dimension), 1 when left.
[[nodiscard]] int splida(Context& ctx, DataSet& ds, int& n, Columns& c, char mode, char cal, const std::string& type);

// Conversions, calibration edge, labels, plot, history records and saving of one file's
// rows already in the set (the personal and the general format): taken, or left.
Outcome finish_single(Context& ctx, DataSet& ds, const Layout& layout, Letters kind, std::vector<float>& calerr,
                      const std::vector<float>& zero);

}  // namespace orvo::imp

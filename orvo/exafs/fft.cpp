/*
 * Runs the forward Fourier transform of chi(k) as a console dialogue. fft_run first settles
 * whether a phase reference is wanted, then lets hansel weight and window the columns in place,
 * and only then transforms and plots them. FftState carries what the steps share: the reference
 * set with its distance and energy shift, the phase table built from them, the window settings and
 * the work array. The order matters, because the phase table needs a confirmed reference and the
 * transform needs the norm that hansel leaves in the window settings.
 */
#include <cmath>
#include <vector>

#include "common/freefmt.h"
#include "common/text.h"
#include "kernels/numeric.h"
#include "orvo/exafs/dialog.h"
#include "orvo/exafs/exafs.h"
#include "orvo/exafs/records.h"
#include "orvo/exafs/transform.h"
#include "orvo/shell/console_services.h"
#include "orvo/shell/datafile.h"
#include "orvo/shell/files.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/plot.h"

namespace orvo {

using common::FreeLine;

namespace {

// ready means that st.ref, st.r and st.e0 are set and confirmed; left ends the whole transform;
// not_read sends fft_run back to its question about the phase correction.
enum class Ref { ready, left, not_read };

// False has two meanings, told apart by left: the dialogue was abandoned, or the values were
// answered with "n" and must be typed again.
bool confirm_distance(Context& ctx, const FftState& st, bool& left) {
  ctx.con.free_line(FreeLine() << "are r / A " << st.r << " and e0 / eV = " << st.e0 << " correct ? [y]");
  std::string a;
  left = !read_answer(ctx, a);
  return !left && !is_answer(a, "n");
}

// The reference set, its distance and the energy shift of the phase correction.
Ref phase_reference(Context& ctx, FftState& st) {
  auto& con = ctx.con;
  DataSet& ref = st.ref;
  std::string a;
  for (;;) {
    con.line("input of phase for correction");
    const Outcome read = readat(ctx, ref);
    // Left at the file's own questions: the transform is left.
    if (read == Outcome::left) return Ref::left;
    // Two points are the least that span a k range, and the range line below reads the first and
    // the last of them.
    if (read != Outcome::taken || ref.npts < 2) {
      con.line("FFT ERROR: no phase reference read");
      return Ref::not_read;
    }
    if (!common::same_field(ref.data_type, "ksp")) con.line("FFT warning: data not of type ksp");
    con.free_line(FreeLine() << "ft window should be inside "
                             << "[ " << ref.x[0] << " , " << ref.x[ref.npts - 1] << " ]");
    con.line();
    con.line("is this the correct phase [y] ?");
    if (!read_answer(ctx, a)) return Ref::left;
    if (!is_answer(a, "n")) break;
  }
  bool left = false;
  // A record whose fields do not read (a distance too wide for its field) is asked for.
  FeffRecord rec;
  if (read_feff_record(ref.history(slot::import_record), rec).ok()) {
    st.r = rec.r;
    // Only the distance is taken from the record; the energy shift starts at 0, and answering "n"
    // leads to typing both.
    st.e0 = 0.0f;
    if (confirm_distance(ctx, st, left)) return Ref::ready;
    if (left) return Ref::left;
  }
  for (;;) {
    if (!read_numbers(ctx, "coordination distance of reference [\x81]A: ", st.r)) return Ref::left;
    if (!read_numbers(ctx, "inner potential shift eo/eV: ", st.e0)) return Ref::left;
    if (confirm_distance(ctx, st, left)) return Ref::ready;
    if (left) return Ref::left;
  }
}

// The reference phase less 2 R k and the energy-shift term, on the transform's k grid.
void reference_phase(FftState& st) {
  const DataSet& ref = st.ref;
  const float dk = grid_step();
  float k = 0.0f;
  for (int i = 0; i < FFT_N; ++i) {
    float p = approx(ref.x.data(), ref.v.data(), ref.npts, k);
    // With r = 2, e0 = 5 and k = 10 the phase loses 2*2*10 = 40 and gains 0.262467*2*5/10 = 0.262.
    // The energy term divides by k, so the point at k = 0 is left out.
    if (k != 0.0f) p = p - 2.0f * st.r * k + 0.262467f * st.r * st.e0 / k;
    st.phi[i] = p;
    k += dk;
  }
  st.phi[0] = 0.0f;
}

}  // namespace

Outcome fft_run(Context& ctx, FftState& st, int& npts, float* x, float* y, float* u, float* v,
                std::array<std::string, NHIST>& hist, std::string_view type, char mode) {
  auto& con = ctx.con;
  auto leave = [&] {
    con.line("FFT: exit");
    return Outcome::left;
  };
  std::fill(st.work.begin(), st.work.end(), 0.0f);
  con.line();
  con.line("fast fourier forward transformation");
  con.line();
  if (npts < 3) {
    return refuse(ctx, "FFT ERROR: fewer than 3 data to transform");
  }

  char flag = 'n';
  std::string a;
  for (;;) {
    con.line("do you want a phase corrected transform [n] ?");
    if (!read_answer(ctx, a)) return leave();
    flag = is_answer(a, "y") ? 'y' : 'n';
    // A reference that was refused is given up: the transform goes on without it.
    if (flag == 'n') break;
    Ref r = phase_reference(ctx, st);
    if (r == Ref::left) return leave();
    if (r == Ref::ready) break;
  }

  // Taken before hansel, which overwrites y, u and v with weighted and windowed values; the
  // refusal further down needs the entry values.
  const SavedColumns entry(npts, y, u, v);
  WindowSettings& ws = st.ws;
  if (hansel(ctx, npts, x, y, u, v, ws, 'f') != 0) return leave();
  // The flag has to be tested first: without a reference st.ref may hold no points to index. A
  // short reference only draws a warning.
  if (flag == 'y' && (ws.xmin < st.ref.x[0] || ws.xmax > st.ref.x[st.ref.npts - 1])) {
    con.line();
    con.line(std::string("transform may be distorted") + " because reference phase is too short !");
  }
  con.line();
  con.line("expanding number of data to power of 2");
  int m = locate(x, npts, ws.xmax);
  if (m < 3) {
    // Nothing would reach the grid: give the caller its columns back.
    entry.restore(y, u, v);
    return refuse(ctx, "FFT ERROR: fewer than 3 data inside the window");
  }
  if (flag == 'y') reference_phase(st);

  con.line("call fft routine (forward)");
  con.line();
  // npts is replaced by the row count of the result, so the zeros column and the plot below are
  // sized by the new value. A null phase pointer stands for no correction.
  npts = forward_transform(m, x, y, u, v, ws.norm, flag == 'y' ? st.phi.data() : nullptr, st.work.data());
  con.line("processing output of fft routine");
  const std::vector<float> zeros(npts, 0.0f);
  kgraph(ctx, npts, x, y, u, v, zeros.data(), {"r/A\x81", "magnitude", "imaginary", "real_part", ""},
         {.left = "Fourier transform of " + k_weighted(ws.power, "chi(k)")});
  fpause(ctx, "graphics!");

  // Mode 'r' and data of type ksp return here with their history records untouched.
  if (mode == 'r' || common::same_field(type, "ksp")) return Outcome::taken;
  // Slots are numbered from 1, the array from 0.
  hist[slot::fft_window - 1] = forward_transform_record(ws);
  hist[slot::fft_phase - 1] = fft_phase_record(flag);
  return Outcome::taken;
}

Outcome fft_run(Context& ctx, FftState& st, DataSet& ds, char mode) {
  // The overload called below gets bare pointers and cannot see how many rows they hold, so the
  // capacity is checked here.
  if (ds.ndim < FFT_N) return refuse(ctx, "FFT ERROR: the data set holds fewer than 2048 rows");
  return fft_run(ctx, st, ds.npts, ds.x.data(), ds.y.data(), ds.u.data(), ds.v.data(), ds.hist, ds.data_type, mode);
}

Outcome fft(Context& ctx, FftState& st, DataSet& ds, char mode) { return fft_run(ctx, st, ds, mode); }

}  // namespace orvo

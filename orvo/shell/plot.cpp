#include "orvo/shell/plot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/format.h"
#include "common/text.h"
#include "orvo/shell/files.h"
#include "orvo/shell/gnuorvo_script.h"

namespace orvo {

namespace {

// The plot file is rewritten for every plot: written over its old bytes and cut to the
// new length, not truncated first, which the file system would answer by flushing the
// old contents to disk each time.
bool rewrite_in_place(const char* name, const std::string& text) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::ftruncate(fd, static_cast<off_t>(text.size())) == 0;
  return ::close(fd) == 0 && ok;
}

// A gnuplot text: single-quoted pieces, in which nothing is special, joined by a
// double-quoted quote where the text has one.
std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'.\"'\".'") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::string gnuplot_label(std::string_view label, bool text_terminal) {
  constexpr char ANGSTROM = '\x81';
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const char c = label[i];
    if (c == 'A' && i + 1 < label.size() && label[i + 1] == ANGSTROM) continue;
    if (c == ANGSTROM)
      out += text_terminal ? "A" : "\xc3\x85";
    else if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
      out += ' ';
    else
      out += c;
  }
  return common::rtrim(out);
}

std::string plot_commands(const std::array<std::string, 5>& lab) {
  // Each plot starts from gnuplot's defaults, as a gnuplot of its own would.
  std::string s = "reset\nif (GPVAL_TERM ne 'dumb') set encoding utf8\n";
  for (int i = 0; i < 5; ++i) {
    const std::string text = gnuplot_label(lab[i], true), window = gnuplot_label(lab[i], false);
    s += "orvo_lab" + std::to_string(i + 1) + " = ";
    s += text == window ? quoted(text) : "GPVAL_TERM eq 'dumb' ? " + quoted(text) + " : " + quoted(window);
    s += "\n";
  }
  return s + "load 'gnuorvo'\n";
}

void kgraph(Context& ctx, int npts, const float* x, const float* y, const float* u,
            const float* v, const float* err, const std::array<std::string, 5>& lab) {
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
  if (!rewrite_in_place("gorvo", body)) {
    ctx.con.line("KGRAPH ERROR: cannot write gorvo in " + ctx.paths.home_directory);
    return;
  }
  if (!file_exists("gnuorvo")) {
    // The labelled script of the example, not a bare plot line.
    TextFile g;
    bool written = g.open("gnuorvo", "new") == 0;
    const std::string_view script = GNUORVO_SCRIPT;
    for (std::size_t at = 0, end; written && at < script.size(); at = end + 1) {
      end = std::min(script.find('\n', at), script.size());
      written = g.write_line(script.substr(at, end - at));
    }
    if (g.close() != 0 || !written) {
      ctx.con.line("KGRAPH ERROR: cannot write gnuorvo in " + ctx.paths.home_directory);
      return;
    }
  }
  // The labels reach gnuplot quoted, as texts; nothing of the user's reaches a shell.
  const std::string drawn = ctx.gnuplot(plot_commands(lab));
  if (!drawn.empty()) {
    ctx.con.out() << drawn;
    ctx.con.flush();
  }
}

void kgraph(Context& ctx, const DataSet& ds) {
  kgraph(ctx, ds.npts, ds.x.data(), ds.y.data(), ds.u.data(), ds.v.data(), ds.err.data(), ds.lab);
}

}  // namespace orvo

// The one gnuplot of an orvo run: started at the first plot, fed through a pipe, so that
// every plot redraws the same window.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvo {

// Whether gnuplot must be asked to draw as text: it has nowhere to open a window (no
// DISPLAY) and no terminal was chosen (no GNUTERM); an empty value counts as none.
bool needs_text_terminal(const char* display, const char* gnuterm);

class GnuplotPipe {
 public:
  // How long a plot is waited for. gnuplot does one in well under a second, and its
  // first start, over a slow remote display or building its font cache, in a few: one
  // that has not answered in 30 s will not (it lost its reply, or waits for something of
  // its own, a click a script asked for), and the person at orvo's prompt is not kept
  // waiting longer for it.
  static constexpr std::chrono::milliseconds REPLY_BOUND{30000};

  // command: the constant shell command that starts gnuplot; bound: how long a plot is
  // waited for.
  explicit GnuplotPipe(std::string command = "gnuplot -persist", std::chrono::milliseconds bound = REPLY_BOUND);
  // Ends gnuplot by closing its input; with -persist its last window stays open.
  ~GnuplotPipe();
  GnuplotPipe(const GnuplotPipe&) = delete;
  GnuplotPipe& operator=(const GnuplotPipe&) = delete;

  // Hands the commands of one plot to gnuplot, which runs in the directory `dir`: a
  // gnuplot started elsewhere, or one that has died, is replaced by a new one started in
  // the current working directory, which must then be `dir`. Waits until gnuplot has
  // done them, has ended or closed its output, or the bound has passed, and returns what
  // it wrote to its standard output meanwhile (the drawing of a text terminal). A
  // gnuplot that did not answer in time is let go, its input closed; the next plot starts
  // another.
  std::string draw(const std::string& dir, const std::string& commands);

  // Why the last draw drew nothing, as the line orvo shows ("KGRAPH ERROR: the plot
  // failed: ..."); empty when it was drawn, and when the shell found no gnuplot to start
  // (the shell's own message says so).
  const std::string& failure() const { return failure_; }

  // Whether a gnuplot is running for this pipe (after the last draw).
  bool running() const { return pid_ > 0; }
  // How many gnuplots this pipe has started.
  int started() const { return started_; }

 private:
  bool start(const std::string& dir);
  void stop();
  bool alive();
  bool send(const std::string& text);
  std::string until(const std::string& marker);
  void ended();
  void reap_left();

  std::string command_;
  std::chrono::milliseconds bound_;
  std::string dir_;
  std::string failure_;
  int fd_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;  // how the last gnuplot ended, as waitpid gives it; -1 while unknown
  std::vector<pid_t> left_;
  int started_ = 0;
  long plots_ = 0;
};

}  // namespace orvo

// The one gnuplot of an orvo run: started at the first plot, fed through a pipe, so that
// every plot redraws the same window.
#pragma once
#include <sys/types.h>

#include <string>

namespace orvo {

// Whether gnuplot must be asked to draw as text: it has nowhere to open a window (no
// DISPLAY) and no terminal was chosen (no GNUTERM); an empty value counts as none.
bool needs_text_terminal(const char* display, const char* gnuterm);

class GnuplotPipe {
 public:
  // command: the constant shell command that starts gnuplot.
  explicit GnuplotPipe(std::string command = "gnuplot -persist");
  // Ends gnuplot by closing its input; with -persist its last window stays open.
  ~GnuplotPipe();
  GnuplotPipe(const GnuplotPipe&) = delete;
  GnuplotPipe& operator=(const GnuplotPipe&) = delete;

  // Hands the commands of one plot to gnuplot, which runs in the directory `dir`: a
  // gnuplot started elsewhere, or one that has died, is replaced by a new one started in
  // the current working directory, which must then be `dir`. Waits until gnuplot has
  // done them and returns what it wrote to its standard output meanwhile (the drawing
  // of a text terminal). A gnuplot that cannot be started or dies draws nothing.
  std::string draw(const std::string& dir, const std::string& commands);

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

  std::string command_;
  std::string dir_;
  int fd_ = -1;
  pid_t pid_ = -1;
  int started_ = 0;
  long plots_ = 0;
};

}  // namespace orvo

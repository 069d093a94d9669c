// File-name dialogues, files, directories and the time stamp of the run's clock.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "common/textfile.h"
#include "kernels/stamp.h"
#include "orvo/shell/kernels.h"
#include "orvo/shell/context.h"

namespace orvo {

// The suite's text file; the file routines below open and close it with their messages.
using common::TextFile;

// Ask for a file name (mode other than 'w') or propose the given one ('w'), and have it
// confirmed. 0 with the name (cut at its first blank, at most 252 characters), 1 left.
int fildia(Context& ctx, std::string& name, char mode);
// Existence test; with mode 'd' and an existing file, the overwrite dialogue, in which
// a new name may be chosen. 0 go on (write to name), 1 left.
int filinq(Context& ctx, std::string& name, char mode, bool& exists);
// Open and close with the one-line messages of a failure. 0 or 1.
int filopn(Context& ctx, TextFile& f, const std::string& name, std::string& status);
int filcls(Context& ctx, TextFile& f, std::string& status);

// The data directory: show the working directory, and the dialogue that changes it.
void gtpath(Context& ctx);
void stpath(Context& ctx);
std::string current_directory();
bool change_directory(const std::string& dir);

// timdat of the context's clock.
void timdat(Context& ctx, std::string& time, std::string& date);

// Stays in the home directory while it lives; back in the data directory afterwards,
// however the scope is left.
class HomeVisit {
 public:
  explicit HomeVisit(Context& ctx);
  ~HomeVisit();
  HomeVisit(const HomeVisit&) = delete;
  HomeVisit& operator=(const HomeVisit&) = delete;

 private:
  Context& ctx_;
};

// A name as the file routines take it: up to its first blank, at most 252 characters.
std::string file_name(std::string_view field);
// A routine's message on a file it could not open or close, followed by that file's name.
std::string naming(std::string_view message, std::string_view name);
bool file_exists(const std::string& name);

}  // namespace orvo

// A stand-in for gnuplot as orvo drives it: it notes its command line and every line it
// is given, with the script each "load" names, and prints what a "print" asks for, as
// gnuplot does, so that orvo goes on after each plot.
#pragma once
#include <filesystem>
#include <string>

#include "support/tempdir.h"

namespace testing_support {

// `first` runs before the stand-in reads (e.g. to note the environment or to fail).
inline std::string gnuplot_stub_script(const std::string& record, const std::string& first = "") {
  return "#!/bin/sh\n" + first + "echo \"gnuplot $*\" >> " + record +
         "\n"
         "while IFS= read -r line; do\n"
         "  printf '%s\\n' \"$line\" >> " +
         record +
         "\n"
         "  case $line in\n"
         "    \"load '\"*\"'\") f=${line#\"load '\"}; cat \"${f%\"'\"}\" >> " +
         record +
         " ;;\n"
         "    \"print '\"*\"'\") m=${line#\"print '\"}; printf '%s\\n' \"${m%\"'\"}\" ;;\n"
         "  esac\n"
         "done\n";
}

// Writes the stand-in as dir/gnuplot; returns dir, to be put first on PATH.
inline std::string gnuplot_stub(const std::string& dir, const std::string& record, const std::string& first = "") {
  namespace fs = std::filesystem;
  fs::create_directories(dir);
  write_file(dir + "/gnuplot", gnuplot_stub_script(record, first));
  fs::permissions(dir + "/gnuplot", fs::perms::owner_all);
  return dir;
}

}  // namespace testing_support

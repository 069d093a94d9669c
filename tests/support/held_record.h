// A record of held outputs as the format in common/outfile.h (HeldOutputs) gives it, for
// tests that plant one: written here from the format, not by the code under test.
#pragma once
#include <string>
#include <vector>

#include "common/outfile.h"

namespace testing_support {

// The line of an output waiting under tmp, with the marks of the files now at tmp and at
// name; ino, when given, in place of the new file's inode number.
inline std::string held_record_entry(const std::string& tmp, const std::string& name, const std::string& ino = {}) {
  auto id = [](const common::FileId& f, const std::string& i) {
    return std::to_string(f.exists) + " " + std::to_string(f.dev) + " " + (i.empty() ? std::to_string(f.ino) : i) +
           " " + std::to_string(f.size) + " " + std::to_string(f.mtime_ns) + " " + std::to_string(f.link) + " ";
  };
  return id(common::link_id(tmp), ino) + id(common::link_id(name), {}) + std::to_string(tmp.size()) + " " +
         std::to_string(name.size()) + " " + tmp + " " + name + "\n";
}

// The line of a file at name that the group removes, waiting under tmp once it has gone.
inline std::string held_removal_entry(const std::string& tmp, const std::string& name) {
  const common::FileId f = common::link_id(name);
  return "0 0 0 0 0 0 " + std::to_string(f.exists) + " " + std::to_string(f.dev) + " " + std::to_string(f.ino) + " " +
         std::to_string(f.size) + " " + std::to_string(f.mtime_ns) + " " + std::to_string(f.link) + " " +
         std::to_string(tmp.size()) + " " + std::to_string(name.size()) + " " + tmp + " " + name + "\n";
}

// The whole record of a program's group of those entries, with the head of that version.
inline std::string held_record(const std::string& program, const std::vector<std::string>& entries, int version = 3) {
  std::string r = "held outputs of " + program + ", version " + std::to_string(version) + "\n" +
                  std::to_string(entries.size()) + "\n";
  for (const std::string& e : entries) r += e;
  return r + "end\n";
}

}  // namespace testing_support

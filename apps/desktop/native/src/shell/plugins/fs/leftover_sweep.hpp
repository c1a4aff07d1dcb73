#pragma once
// Puts right what the plug-in's own atomic steps leave behind when the program stops in the middle of one:
// half-written temporary files are removed, files set aside by an unfinished removal come back.
#include <string>
#include <vector>

#include "path_scope.hpp"

namespace shell::fs {

struct SweepResult {
  std::vector<std::string> removed;   // temporary files removed
  std::vector<std::string> restored;  // set-aside files back under their own name
  std::vector<std::string> kept;      // set-aside files under a new visible name (their own was taken or unknown)
};

// Below the folder, at any depth, walked by handle and never through a link: only regular files whose names
// have the exact hidden forms of hidden_names.hpp are touched. Paths in the answer are `path.lexical` followed
// by "/" and the path below it. Throws FsError when the folder itself cannot be read; a sub-folder that cannot
// be is left as it is.
SweepResult sweep_leftovers(const ResolvedPath& path);

}  // namespace shell::fs

#pragma once
#include <string>

namespace shell::downloads {

// A path in `dir` for a file the user downloads, named `suggested` (its folder parts dropped) or, when that
// name is taken, "name (1).ext", "name (2).ext", ...: an existing file is never overwritten.
std::string unique_destination(const std::string& dir, const std::string& suggested);

// The user's Downloads folder (XDG), else ~/Downloads.
std::string downloads_dir();

}  // namespace shell::downloads

#pragma once
// Which table entry answers a request of the window for a path of the local origin.
#include <optional>
#include <string>
#include <string_view>

#include "shell/context.hpp"

namespace shell::assets {

struct Resolved {
  std::string key;    // the entry found
  std::string bytes;  // decompressed
};

// The path as the request has it ("/", "/notes", "/assets/x.js"). Tries the path, then path + ".html",
// then path + "/index.html", then "/index.html"; none when even that is missing.
std::optional<Resolved> resolve(const Assets& assets, std::string_view path);

}  // namespace shell::assets

/*
 * Maps a requested path to a stored asset by trying candidate keys in turn, the index page last,
 * so an unknown path still gets a page.
 */
#include "shell/assets/resolve.hpp"

namespace shell::assets {

std::optional<Resolved> resolve(const Assets& assets, std::string_view path) {
  std::string p(path);
  // Query and fragment never name a file.
  if (size_t q = p.find_first_of("?#"); q != std::string::npos) p.resize(q);
  if (p.empty() || p == "/") p = "/index.html";
  if (p.front() != '/') p.insert(p.begin(), '/');
  std::string base = p;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // "/notes/" tries "/notes/", "/notes.html", "/notes/index.html", then "/index.html".
  for (std::string key : {p, base + ".html", base + "/index.html", std::string("/index.html")}) {
    if (auto bytes = assets.get(key)) return Resolved{key, std::move(*bytes)};
  }
  return std::nullopt;
}

}  // namespace shell::assets

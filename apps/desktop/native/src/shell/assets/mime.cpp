/*
 * Picks a content type from the text after the last dot of a path, by scanning a fixed table
 * without regard to ASCII case. Paths with no known extension get the generic binary type. Any
 * query must be cut off beforehand: "/a.js?v=1" would yield the extension ".js?v=1" and match
 * nothing.
 */
#include "shell/assets/mime.hpp"

#include <array>
#include <utility>

namespace shell::assets {

std::string_view mime_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> types{{
      {".html", "text/html; charset=utf-8"},       {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},   {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},         {".json", "application/json"},
      {".map", "application/json"},                {".svg", "image/svg+xml"},
      {".png", "image/png"},                       {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},                     {".gif", "image/gif"},
      {".webp", "image/webp"},                     {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},                    {".woff", "font/woff"},
      {".ttf", "font/ttf"},                        {".otf", "font/otf"},
      {".wasm", "application/wasm"},               {".txt", "text/plain; charset=utf-8"},
      {".md", "text/markdown; charset=utf-8"},     {".webmanifest", "application/manifest+json"},
  }};
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot in a directory name starts no extension: in "/v1.2/readme" the last dot is at 3, before
  // the slash at 5.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "application/octet-stream";
  std::string_view ext = path.substr(dot);
  for (const auto& [e, t] : types) {
    if (e.size() != ext.size()) continue;
    bool same = true;
    for (size_t i = 0; i < e.size() && same; ++i) {
      char c = ext[i];
      // Only the path's letters are lowered, so extensions in the table must be written in lower
      // case.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == e[i];
    }
    if (same) return t;
  }
  return "application/octet-stream";
}

}  // namespace shell::assets

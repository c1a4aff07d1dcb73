/*
 * Turns page paths into an anchor folder and the components to walk from it, once the written form
 * has passed the allow and deny patterns. split_path cuts paths and patterns alike, so matching
 * goes component by component and doubled slashes make no difference. The constructor records the
 * wildcard-free allow patterns in tops_, and resolve uses them to move a path's anchor while its
 * lexical form stays as tested.
 */
#include "path_scope.hpp"

#include <fnmatch.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "fs_error.hpp"

namespace shell::fs {

// ".." is kept as an ordinary component, so a caller that must refuse it checks for it itself.
// "/a//./b/" gives {"a", "b"}; "" and "/" give an empty list.
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (!part.empty() && part != ".") out.emplace_back(part);
    i = j + 1;
  }
  return out;
}

std::string join_components(const std::vector<std::string>& components) {
  if (components.empty()) return "/";
  std::string out;
  for (const auto& c : components) {
    out += '/';
    out += c;
  }
  return out;
}

ResolvedPath anchored_at_root(const std::string& absolute_path) {
  ResolvedPath out;
  out.below = split_path(absolute_path);
  out.lexical = join_components(out.below);
  out.anchor = "/";
  return out;
}

namespace {

struct PatternPart {
  std::string text;
  bool literal;  // from an expanded variable: matched as is, never as a glob
};

bool expand(const std::string& pattern, const std::string& documents, std::vector<PatternPart>& out) {
  auto parts = split_path(pattern);
  if (parts.empty()) return false;
  size_t first = 0;
  if (parts[0][0] == '$') {
    std::string base;
    if (parts[0] == "$DOCUMENT")
      base = documents;
    else if (parts[0] == "$HOME")
      base = g_get_home_dir();
    else
      return false;  // an unknown variable never matches
    for (auto& c : split_path(base)) out.push_back({std::move(c), true});
    first = 1;
  } else if (pattern[0] != '/') {
    return false;  // relative patterns mean nothing here
  }
  for (size_t i = first; i < parts.size(); ++i) out.push_back({parts[i], false});
  return true;
}

bool match_from(const std::vector<PatternPart>& pat, size_t pi, const std::vector<std::string>& path, size_t ci) {
  if (pi == pat.size()) return ci == path.size();
  const PatternPart& p = pat[pi];
  if (!p.literal && p.text == "**") {
    for (size_t k = ci; k <= path.size(); ++k)
      if (match_from(pat, pi + 1, path, k)) return true;
    return false;
  }
  if (ci == path.size()) return false;
  bool ok = p.literal ? p.text == path[ci] : fnmatch(p.text.c_str(), path[ci].c_str(), FNM_PERIOD) == 0;
  return ok && match_from(pat, pi + 1, path, ci + 1);
}

bool matches_any(const std::vector<std::string>& patterns, const std::vector<std::string>& path,
                 const std::string& documents) {
  for (const auto& pattern : patterns) {
    std::vector<PatternPart> parts;
    if (expand(pattern, documents, parts) && match_from(parts, 0, path, 0)) return true;
  }
  return false;
}

}  // namespace

PathScope::PathScope(ScopeRules rules, std::string documents_dir)
    : rules_(std::move(rules)),
      documents_(join_components(split_path(documents_dir))) {
  for (const auto& pattern : rules_.allow) {
    std::vector<PatternPart> parts;
    if (!expand(pattern, documents_, parts)) continue;
    std::vector<std::string> components;
    bool literal = true;
    for (const auto& p : parts) {
      // A folder name that came from a variable counts as literal even when it contains "*", since
      // it is compared as is.
      literal = literal && (p.literal || p.text.find_first_of("*?[") == std::string::npos);
      components.push_back(p.text);
    }
    if (!literal || components.empty()) continue;
    Top top{join_components(components), {}};
    struct stat st {};
    // lstat looks at the granted folder's own entry, so only a link in its last component counts
    // here. A dangling link, a link to a file or one that leads to "/" leaves real empty; resolve
    // takes the last component of real, so it must have one.
    if (lstat(top.lexical.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      if (char* real = realpath(top.lexical.c_str(), nullptr)) {
        struct stat target {};
        if (stat(real, &target) == 0 && S_ISDIR(target.st_mode) && std::string_view(real) != "/") top.real = real;
        free(real);
      }
    }
    tops_.push_back(std::move(top));
  }
}

bool PathScope::is_top(const ResolvedPath& path) const {
  for (const auto& top : tops_)
    if (path.lexical == top.lexical) return true;
  return false;
}

bool PathScope::allows(const std::string& absolute_path, const std::string& documents) const {
  auto path = split_path(absolute_path);
  return matches_any(rules_.allow, path, documents) && !matches_any(rules_.deny, path, documents);
}

ResolvedPath PathScope::resolve(std::string_view page_path) const {
  std::string joined = (!page_path.empty() && page_path[0] == '/') ? std::string(page_path)
                                                                    : documents_ + "/" + std::string(page_path);
  // Tested before anything else because C calls such as fnmatch stop at the NUL and would see a
  // shorter path than the one named.
  if (joined.find('\0') != std::string::npos) throw_forbidden(joined);
  // Refused whatever it would resolve to: ".." is never needed to name a file below the notes folder.
  for (size_t i = 0; i < joined.size();) {
    size_t j = joined.find('/', i);
    if (j == std::string::npos) j = joined.size();
    // Only a whole segment equal to ".." is refused: "a/../b" throws, while "a/..b" goes on.
    if (joined.compare(i, j - i, "..") == 0 && j - i == 2) throw_forbidden(joined);
    i = j + 1;
  }
  ResolvedPath out = anchored_at_root(joined);
  if (!allows(out.lexical, documents_)) throw_forbidden(joined);
  // At or below a granted folder that is a link: walked from the folder it named, its own name the first step.
  for (const auto& top : tops_) {
    if (top.real.empty()) continue;
    const std::string& t = top.lexical;
    // The character after the prefix must be "/", otherwise "/d/Notes2" would pass for a path
    // below "/d/Notes".
    if (out.lexical != t && !(out.lexical.size() > t.size() && out.lexical.compare(0, t.size(), t) == 0 &&
                              out.lexical[t.size()] == '/'))
      continue;
    // With "/d/Notes" a link to "/mnt/x/n", the path "/d/Notes/a.md" gets anchor "/mnt/x" and
    // below {"n", "a.md"}: the two components of "/d/Notes" are skipped and the real folder's name
    // takes their place.
    std::vector<std::string> real = split_path(top.real);
    std::vector<std::string> below{real.back()};
    const size_t skip = split_path(t).size();
    below.insert(below.end(), out.below.begin() + static_cast<std::ptrdiff_t>(skip), out.below.end());
    real.pop_back();
    out.anchor = join_components(real);
    out.below = std::move(below);
    return out;
  }
  // Below the Documents folder the walk starts there: links above it are the user's own set-up.
  const size_t depth = split_path(documents_).size();
  // Strictly below: the Documents folder itself keeps the anchor "/" and all its components, so
  // below is not left empty.
  if (out.lexical.size() > documents_.size() && out.lexical.compare(0, documents_.size(), documents_) == 0 &&
      out.lexical[documents_.size()] == '/') {
    out.anchor = documents_;
    out.below.erase(out.below.begin(), out.below.begin() + static_cast<std::ptrdiff_t>(depth));
  }
  return out;
}

std::string user_documents_dir() {
  // GLib reads user-dirs.dirs (and answers null when Documents is not configured there).
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  // The string belongs to GLib; returning std::string gives the caller its own copy, which
  // outlasts a reload of the special directories.
  if (dir && *dir) return dir;
  return std::string(g_get_home_dir()) + "/Documents";
}

}  // namespace shell::fs

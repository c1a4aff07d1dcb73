/*
 * Answers the application and path commands with a JSON value, or with nullopt when the name is
 * not one of theirs, so that a null answer stays distinct from an unknown command. Arguments pass
 * through small readers that throw CommandError when one is missing or of the wrong type. Paths
 * are then worked out as text, without checking that they exist or following links; GLib supplies
 * the current directory and the user's folders.
 */
#include "core_commands.hpp"

#include <glib.h>
#include <unistd.h>

#include <vector>

namespace shell::core_plugins {

using nlohmann::json;

namespace {

// Being noreturn matters: the readers below use their pointer right after the check that calls
// this.
[[noreturn]] void bad_arg(std::string_view command, std::string_view key, const std::string& reason) {
  throw CommandError("invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + reason);
}

// A missing key, a null value and arguments that are not an object all give nullptr. The pointer
// leads into `args` and is valid only as long as they are.
const json* find(const json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() || it->is_null() ? nullptr : &*it;
}

std::string string_arg(std::string_view command, const json& args, std::string_view key) {
  const json* v = find(args, key);
  if (!v) bad_arg(command, key, "command " + std::string(command) + " missing required key " + std::string(key));
  if (!v->is_string()) bad_arg(command, key, "invalid type: " + std::string(v->type_name()) + ", expected a string");
  return v->get<std::string>();
}

// An empty list is accepted; the first element that is not a string refuses the whole call.
std::vector<std::string> strings_arg(std::string_view command, const json& args, std::string_view key) {
  const json* v = find(args, key);
  if (!v) bad_arg(command, key, "command " + std::string(command) + " missing required key " + std::string(key));
  if (!v->is_array()) bad_arg(command, key, "invalid type: " + std::string(v->type_name()) + ", expected a list");
  std::vector<std::string> out;
  for (const auto& e : *v) {
    if (!e.is_string()) bad_arg(command, key, "invalid type: " + std::string(e.type_name()) + ", expected a string");
    out.push_back(e.get<std::string>());
  }
  return out;
}

// The file name: the last component, trailing separators ignored.
std::string base_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "";
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// "/a//b/" loses its last slash, is cut before "b", then sheds the doubled separator, giving "/a".
// "/b" gives "/" and a bare "b" gives ".".
std::string dir_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  while (slash > 0 && path[slash - 1] == '/') --slash;
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

// The extension without its dot; none for a name whose only dot is its first character.
std::string extension(std::string_view path) {
  // Taking the name first keeps a dot in a folder from counting: "a.b/c" has no extension.
  std::string name = base_name(path);
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot + 1);
}

// An empty result means a known folder that this system does not define; a name outside the list
// throws.
std::optional<std::string> directory(std::string_view name, const AppInfo& app) {
  auto special = [](GUserDirectory d) -> std::optional<std::string> {
    const char* p = g_get_user_special_dir(d);
    // The string belongs to GLib, so it is copied and not freed.
    return p ? std::optional<std::string>(p) : std::nullopt;
  };
  const std::string home = g_get_home_dir();
  if (name == "home") return home;
  if (name == "document") {
    auto d = special(G_USER_DIRECTORY_DOCUMENTS);
    // Only the documents folder has a fallback when the system defines none.
    return d ? d : home + "/Documents";
  }
  if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
  if (name == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
  if (name == "picture") return special(G_USER_DIRECTORY_PICTURES);
  if (name == "audio") return special(G_USER_DIRECTORY_MUSIC);
  if (name == "video") return special(G_USER_DIRECTORY_VIDEOS);
  if (name == "public") return special(G_USER_DIRECTORY_PUBLIC_SHARE);
  if (name == "template") return special(G_USER_DIRECTORY_TEMPLATES);
  if (name == "config") return std::string(g_get_user_config_dir());
  if (name == "data" || name == "localData") return std::string(g_get_user_data_dir());
  if (name == "cache") return std::string(g_get_user_cache_dir());
  if (name == "runtime") return std::string(g_get_user_runtime_dir());
  if (name == "temp") return std::string(g_get_tmp_dir());
  if (name == "appConfig") return std::string(g_get_user_config_dir()) + "/" + app.identifier;
  if (name == "appData" || name == "appLocalData") return std::string(g_get_user_data_dir()) + "/" + app.identifier;
  if (name == "appCache") return std::string(g_get_user_cache_dir()) + "/" + app.identifier;
  if (name == "appLog") return std::string(g_get_user_data_dir()) + "/" + app.identifier + "/logs";
  throw CommandError("invalid args `directory` for command `resolve_directory`: unknown folder \"" +
                     std::string(name) + "\"");
}

}  // namespace

// Keeps the parts seen so far as a stack that ".." pops: "a/./b/../c" gives "a/c".
std::string normalize_path(std::string_view path) {
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string> out;
  size_t i = 0;
  // `<=` lets the text after a final slash be read as an empty part, which is skipped; `i` then
  // passes the end and stops the loop.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." already kept cannot be cancelled by another: "a/../../../b" gives "../../b", while
      // "/../b" gives "/b".
      if (!out.empty() && out.back() != "..")
        out.pop_back();
      else if (!absolute)
        out.emplace_back("..");  // above a relative start: kept; above "/": nothing there
      continue;
    }
    out.emplace_back(part);
  }
  std::string joined = absolute ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) joined += (k ? "/" : "") + out[k];
  if (joined.empty()) return ".";
  // A trailing slash survives: "a/b/" stays "a/b/", but "/" is not doubled.
  if (path.size() > 1 && path.back() == '/' && joined != "/") joined += '/';
  return joined;
}

// An absolute part does not start over, unlike in `resolve`: "a" and "/b" give "a/b". Empty parts
// are skipped, so "a" and "" give "a" without a trailing slash; no parts at all give ".".
std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  return normalize_path(joined);
}

std::optional<json> call_app(std::string_view command, const json&, const AppInfo& app) {
  if (command == "name") return app.name;
  if (command == "version") return app.version;
  if (command == "identifier") return app.identifier;
  if (command == "shell_version") return std::string(kShellVersion);
  if (command == "bundle_type") return nullptr;  // run from a build or an unpacked archive: no bundle to name
  if (command == "supports_multiple_windows") return true;
  return std::nullopt;
}

std::optional<json> call_path(std::string_view command, const json& args, const AppInfo& app) {
  if (command == "basename") {
    std::string name = base_name(string_arg(command, args, "path"));
    // The suffix is optional: one that is not a string is ignored, not refused.
    if (const json* ext = find(args, "ext"); ext && ext->is_string()) {
      const std::string e = ext->get<std::string>();
      if (!e.empty() && name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0)
        name.resize(name.size() - e.size());
    }
    return name;
  }
  if (command == "dirname") return dir_name(string_arg(command, args, "path"));
  if (command == "extname") return extension(string_arg(command, args, "path"));
  if (command == "is_absolute") {
    std::string p = string_arg(command, args, "path");
    return !p.empty() && p[0] == '/';
  }
  if (command == "normalize") return normalize_path(string_arg(command, args, "path"));
  if (command == "join") return join_paths(strings_arg(command, args, "paths"));
  if (command == "resolve") {
    char* cwd = g_get_current_dir();
    std::string resolved = cwd;
    // Freed before the arguments are read, since strings_arg may throw and would leak it.
    g_free(cwd);
    for (const auto& p : strings_arg(command, args, "paths")) {
      if (p.empty()) continue;
      // An absolute part restarts the path: from "/w", the parts "a", "/b", "c" give "/b/c".
      resolved = p[0] == '/' ? p : resolved + "/" + p;
    }
    std::string out = normalize_path(resolved);
    // normalize_path keeps a trailing slash; a resolved path drops it, except for "/" itself.
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
  }
  if (command == "resolve_directory") {
    auto base = directory(string_arg(command, args, "directory"), app);
    if (!base) throw CommandError("Ce dossier n'est pas défini sur ce système.");
    const json* rel = find(args, "path");
    if (rel && !rel->is_string())
      bad_arg(command, "path", "invalid type: " + std::string(rel->type_name()) + ", expected a string");
    // `path` is appended even when it begins with "/": base "/home/u" and "/x" give "/home/u/x".
    return rel ? join_paths({*base, rel->get<std::string>()}) : normalize_path(*base);
  }
  return std::nullopt;
}

}  // namespace shell::core_plugins

/*
 * Turns a command name and its JSON arguments into disk work and a JSON answer. call() dispatches
 * on the name, the argument helpers check types and throw ArgsError, and path_arg passes the path
 * through scope_ to get the ResolvedPath that the disk functions take. Failures leave as
 * exceptions, except that write_text_files, and write_file when given an expectation, report an
 * FsError as a "failed" answer. Only watch and unwatch change the object, through watchers_ and
 * next_watch_, which is why the plug-in can run the other commands on its worker while those two
 * stay on the main loop.
 */
#include "fs_commands.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <array>

#include "beneath.hpp"
#include "file_ops.hpp"
#include "fs_error.hpp"
#include "leftover_sweep.hpp"

namespace shell::fs {

using nlohmann::json;

namespace {

// Must stay in step with the dispatch in call(). A name missing here makes handles() answer false,
// so the plug-in declines the call; a name missing there ends in "not found". The array size must
// match the list too, since a spare slot would be an empty name that handles() accepts.
constexpr std::array<std::string_view, 13> kCommands = {
    "exists", "mkdir",   "read_dir",        "read_text_file", "remove",           "remove_if_unchanged",
    "stat",   "watch",   "unwatch",         "write_text_file", "write_file",      "write_text_files",
    "sweep_leftovers"};

[[noreturn]] void bad_arg(std::string_view command, std::string_view key, const std::string& reason) {
  throw ArgsError("invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + reason);
}

// A key set to null counts as missing, and so does every key when args is not an object. With
// required true the result is never null, because bad_arg throws, so callers dereference it
// unchecked; with false they must test it.
const json* find(std::string_view command, const json& args, std::string_view key, bool required) {
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end() && !it->is_null()) return &*it;
  }
  if (required)
    bad_arg(command, key, "command " + std::string(command) + " missing required key " + std::string(key));
  return nullptr;
}

std::string string_arg(std::string_view command, const json& args, std::string_view key) {
  const json* v = find(command, args, key, true);
  if (!v->is_string()) bad_arg(command, key, "invalid type: " + std::string(v->type_name()) + ", expected a string");
  return v->get<std::string>();
}

// Missing or null reads as false, so the page may leave an optional flag out, but a value of
// another type, such as the string "true", is refused rather than converted.
bool bool_arg(std::string_view command, const json& args, std::string_view key) {
  const json* v = find(command, args, key, false);
  if (!v) return false;
  if (!v->is_boolean()) bad_arg(command, key, "invalid type: " + std::string(v->type_name()) + ", expected a boolean");
  return v->get<bool>();
}

// The page's shape of a stat, shared by stat and each read_dir entry: mtime in ms, null when unknown.
json info_json(const FileInfo& info) {
  return {{"isFile", info.is_file}, {"isDirectory", info.is_directory}, {"isSymlink", info.is_symlink},
          {"size", info.size}, {"mtime", info.mtime_ms ? json(*info.mtime_ms) : json(nullptr)}};
}

// The JSON library keeps integers as signed or unsigned, and both are accepted when not negative:
// 12 passes, while -1 and 12.0 are refused. The sign test comes before the conversion, which would
// turn -1 into a huge size.
uint64_t size_arg(std::string_view command, const json& v, std::string_view key) {
  if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<int64_t>() >= 0))
    bad_arg(command, key, "invalid type: " + std::string(v.type_name()) + ", expected a size in bytes");
  return v.get<uint64_t>();
}

// Signed, unlike a size, because a time before the epoch is negative.
int64_t mtime_arg(std::string_view command, const json& v, std::string_view key) {
  if (!v.is_number_integer()) bad_arg(command, key, "invalid type: " + std::string(v.type_name()) + ", expected a time in ms");
  return v.get<int64_t>();
}

// {"absent": true} or {"size", "mtime"}: what a write expects to replace; none, anything.
WriteGuard guard_arg(std::string_view command, const json& entry) {
  auto it = entry.find("expect");
  if (it == entry.end() || it->is_null()) return {};
  const json& e = *it;
  if (!e.is_object()) bad_arg(command, "expect", "expected {\"absent\": true} or {\"size\", \"mtime\"}");
  // "absent" decides alone: any size or mtime beside it is ignored. A false value is an error
  // instead of meaning "no expectation", so a confused page does not get an unguarded write.
  if (e.contains("absent")) {
    if (e["absent"] != true) bad_arg(command, "expect", "absent must be true");
    return {WriteGuard::Kind::Absent, 0, 0};
  }
  if (!e.contains("size") || !e.contains("mtime"))
    bad_arg(command, "expect", "expected {\"absent\": true} or {\"size\", \"mtime\"}");
  WriteGuard guard{WriteGuard::Kind::Unchanged, size_arg(command, e["size"], "expect"), mtime_arg(command, e["mtime"], "expect"), {}};
  // The hash is an optional extra on top of size and mtime, and null means none was given.
  // {"size": 12, "mtime": 5000, "hash": null} gives an Unchanged guard with 12, 5000 and no hash.
  if (e.contains("hash") && !e["hash"].is_null()) {
    if (!e["hash"].is_string()) bad_arg(command, "expect", "hash must be a text");
    guard.hash = e["hash"].get<std::string>();
  }
  return guard;
}

// One guarded write's answer, as each entry of write_text_files gives it.
json result_json(const GuardedWriteResult& r);

const char* status_text(GuardedWriteResult::Status s) {
  switch (s) {
    case GuardedWriteResult::Status::Written: return "written";
    case GuardedWriteResult::Status::Exists: return "exists";
    case GuardedWriteResult::Status::Changed: return "changed";
    case GuardedWriteResult::Status::Failed: break;
  }
  return "failed";
}

// Size and mtime are given only after a write, in the form "expect" takes, so the page can send
// them back to guard its next write. An unknown mtime is null, which guard_arg refuses.
json result_json(const GuardedWriteResult& r) {
  json one = {{"status", status_text(r.status)}};
  if (r.status == GuardedWriteResult::Status::Written) {
    one["size"] = r.info.size;
    one["mtime"] = r.info.mtime_ms ? json(*r.info.mtime_ms) : json(nullptr);
  } else if (r.status == GuardedWriteResult::Status::Failed) {
    one["error"] = r.error;
  }
  return one;
}

}  // namespace

// Works in groups of four characters, each giving three bytes less the padding. Empty text gives
// an empty string, not nullopt, so a caller can write an empty file; spaces and line breaks are
// refused like any other foreign character.
std::optional<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      // Padding counts only in the last group's third and fourth places, and once seen nothing but
      // padding may follow: "QQ==" is valid, "QQ=A" and "Q===" are not.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        v[k] = 0;
        ++pad;
      } else if (pad || (v[k] = value(c)) < 0) {
        return std::nullopt;
      }
    }
    // Four 6-bit values make 24 bits, cut into bytes from the top. "QUI=" gives 16, 20, 8 and 0,
    // so n is 0x414200; with one pad the last byte is dropped, leaving "AB".
    uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out += static_cast<char>(n >> 16);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

FsCommands::FsCommands(ScopeRules rules, std::string documents_dir, GMainContext* context, uint64_t read_limit)
    : scope_(std::move(rules), std::move(documents_dir)), context_(context), read_limit_(read_limit) {}

FsCommands::~FsCommands() = default;

bool FsCommands::handles(std::string_view command) {
  for (auto c : kCommands)
    if (c == command) return true;
  return false;
}

// Every command that takes a path gets it here, so no disk function is handed one that skipped the
// scope. Without baseDir the path must be absolute; with it, the text goes to resolve() as it
// stands. Throws ArgsError for a bad type or base, FsError for a refused path.
ResolvedPath FsCommands::path_arg(std::string_view command, const json& args) const {
  std::string path = string_arg(command, args, "path");
  if (const json* base = find(command, args, "baseDir", false)) {
    if (!base->is_string() || base->get<std::string>() != "document")
      bad_arg(command, "baseDir", "only \"document\" (the Documents folder) is supported");
  } else if (path.empty() || path[0] != '/') {
    throw_forbidden(path);  // a relative path with no base names nothing
  }
  return scope_.resolve(path);
}

std::string FsCommands::shown_relative(const std::string& lexical) const {
  const std::string& docs = scope_.documents_dir();
  // The slash test keeps a sibling from matching: with /home/u/Documents, the path
  // /home/u/Documents/a.md becomes "a.md", but /home/u/Documents2/a.md stays whole, as does the
  // folder itself.
  if (lexical.size() > docs.size() && lexical.compare(0, docs.size(), docs) == 0 && lexical[docs.size()] == '/')
    return lexical.substr(docs.size() + 1);
  return lexical;
}

json FsCommands::write_text_files(std::string_view command, const json& args) const {
  const json* files = find(command, args, "files", true);
  if (!files->is_array()) bad_arg(command, "files", "invalid type: " + std::string(files->type_name()) + ", expected an array");
  // Every entry is checked before any is written: a malformed call writes nothing. A path outside the
  // scope fails that entry alone, like any other failed write.
  std::vector<GuardedWrite> writes;
  std::vector<std::string> refused(files->size());
  writes.reserve(files->size());
  for (size_t i = 0; i < files->size(); ++i) {
    const json& entry = (*files)[i];
    if (!entry.is_object()) bad_arg(command, "files", "each entry must be an object");
    std::string text = string_arg(command, entry, "text");
    WriteGuard guard = guard_arg(command, entry);
    try {
      // path_arg looks for baseDir beside the path, but the call gives it once for all entries, so
      // it is set on a copy of each. This replaces an entry's own baseDir, and the null used when
      // the call has none reads as missing.
      json one = entry;
      one["baseDir"] = args.contains("baseDir") ? args["baseDir"] : json(nullptr);
      writes.push_back({path_arg(command, one), std::move(text), guard});
    } catch (const FsError& e) {
      refused[i] = e.what();
      // The empty write keeps writes[i] and refused[i] about the same entry; the loop below leaves
      // it out.
      writes.push_back({{}, {}, {}});
    }
  }
  std::vector<GuardedWrite> allowed;
  for (size_t i = 0; i < writes.size(); ++i)
    if (refused[i].empty()) allowed.push_back(std::move(writes[i]));
  std::vector<GuardedWriteResult> results = write_files_guarded(allowed);
  json out = json::array();
  size_t next = 0;
  // Answers come back in the order of "files". If the second of three entries was refused, results
  // holds two items: the first goes to entry one, the reason fills entry two, and next then picks
  // results[1] for entry three.
  for (const auto& why : refused)
    out.push_back(why.empty() ? result_json(results[next++]) : json{{"status", "failed"}, {"error", why}});
  return out;
}

// Without an expectation, success answers null and a failure is thrown. The data and the guard are
// checked before the path is resolved, so malformed ones throw ArgsError in both forms.
json FsCommands::write_file(std::string_view command, const json& args) const {
  auto bytes = decode_base64(string_arg(command, args, "data"));
  if (!bytes) bad_arg(command, "data", "expected the bytes as base64");
  WriteGuard guard = guard_arg(command, args);
  if (guard.kind == WriteGuard::Kind::Anything) {
    write_file_atomic(path_arg(command, args), *bytes);
    return nullptr;
  }
  // With an expectation the answer is the outcome, as one entry of write_text_files gives it, a path outside
  // the scope included.
  try {
    ResolvedPath path = path_arg(command, args);
    return result_json(write_files_guarded({{std::move(path), std::move(*bytes), guard}}).front());
  } catch (const FsError& e) {
    return {{"status", "failed"}, {"error", e.what()}};
  }
}

json FsCommands::sweep(std::string_view command, const json& args) const {
  SweepResult swept = sweep_leftovers(path_arg(command, args));
  auto shown = [this](const std::vector<std::string>& paths) {
    json out = json::array();
    for (const auto& p : paths) out.push_back(shown_relative(p));
    return out;
  };
  return {{"removed", shown(swept.removed)}, {"restored", shown(swept.restored)}, {"kept", shown(swept.kept)}};
}

json FsCommands::watch(std::string_view command, const json& args, EventSink events) {
  bool recursive = bool_arg(command, args, "recursive");
  ResolvedPath root = path_arg(command, args);
  const char* action = "Surveillance impossible de";
  Located at = locate(root, action);
  // The flag makes fstatat describe the link itself and not its target. A root that cannot be
  // examined is not refused here; it goes on to the watcher.
  struct stat st {};
  // A link as the root is refused as one, like a link anywhere on the way.
  if (fstatat(at.parent.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
    throw_forbidden(root.lexical);
  // The sink holds its own copy of events, since the watcher outlives this call.
  auto sink = [events](const WatchEvent& e) {
    if (events) events(json{{"kind", e.kind}, {"paths", e.paths}});
  };
  // Ids count up from 1 and are not reused when a watch stops, so a late unwatch for an old id
  // does not stop a newer watch.
  uint32_t id = next_watch_++;
  // The right side of an assignment runs first, so if the watcher's constructor throws, no empty
  // entry is left in the map for active_watches() to count.
  watchers_[id] =
      std::make_unique<TreeWatcher>(std::move(at), shown_relative(root.lexical), recursive, sink, context_);
  return id;
}

json FsCommands::call(std::string_view command, const json& args, EventSink events) {
  if (command == "exists") return path_exists(path_arg(command, args));
  if (command == "mkdir") {
    bool recursive = bool_arg(command, args, "recursive");
    make_dir(path_arg(command, args), recursive);
    return nullptr;
  }
  if (command == "read_dir") {
    json out = json::array();
    for (const auto& e : read_dir(path_arg(command, args))) {
      json entry = info_json(e.info);
      entry["name"] = e.name;
      out.push_back(std::move(entry));
    }
    return out;
  }
  if (command == "read_text_file") return read_text_file(path_arg(command, args), read_limit_);
  if (command == "write_text_file") {
    std::string text = string_arg(command, args, "text");
    write_file_atomic(path_arg(command, args), text);
    return nullptr;
  }
  if (command == "write_text_files") return write_text_files(command, args);
  if (command == "write_file") return write_file(command, args);
  if (command == "sweep_leftovers") return sweep(command, args);
  if (command == "remove_if_unchanged") {
    // All the expectations are read and checked before the path is resolved, so a malformed call
    // never reaches the removal.
    const json* size = find(command, args, "size", true);
    const json* mtime = find(command, args, "mtime", true);
    uint64_t s = size_arg(command, *size, "size");
    int64_t m = mtime_arg(command, *mtime, "mtime");
    std::optional<std::string> hash;
    if (const json* h = find(command, args, "hash", false)) {
      if (!h->is_string()) bad_arg(command, "hash", "invalid type: " + std::string(h->type_name()) + ", expected a text");
      hash = h->get<std::string>();
    }
    switch (remove_file_if_unchanged(path_arg(command, args), s, m, hash)) {
      case RemoveOutcome::Removed: return "removed";
      case RemoveOutcome::Changed: return "changed";
      case RemoveOutcome::Absent: return "absent";
    }
  }
  if (command == "remove") {
    bool recursive = bool_arg(command, args, "recursive");
    ResolvedPath path = path_arg(command, args);
    // The folder the grant is for is never the page's to remove, only what lies in it.
    if (scope_.is_top(path))
      throw FsError("Suppression refusée de « " + path.lexical +
                    " » : c'est le dossier accordé lui-même ; seul son contenu peut être supprimé");
    remove_path(path, recursive);
    return nullptr;
  }
  if (command == "stat") return info_json(stat_path(path_arg(command, args)));
  if (command == "watch") return watch(command, args, std::move(events));
  if (command == "unwatch") {
    const json* rid = find(command, args, "rid", true);
    if (!rid->is_number_integer() || rid->get<int64_t>() < 0) bad_arg(command, "rid", "invalid type: " + std::string(rid->type_name()) +
                                                            ", expected a watch id");
    watchers_.erase(rid->get<uint32_t>());  // an unknown or already stopped watch: nothing to do
    return nullptr;
  }
  throw ArgsError("Command plugin:fs|" + std::string(command) + " not found");
}

}  // namespace shell::fs

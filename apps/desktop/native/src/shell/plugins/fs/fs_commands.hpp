#pragma once
// The file-system plug-in's thirteen commands over JSON arguments, apart from how the shell delivers them.
// Every path argument is relative to the Documents folder ("baseDir": "document") and tested against the
// scope before anything touches the disk.
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "path_scope.hpp"
#include "tree_watcher.hpp"

namespace shell::fs {

// A malformed call: "invalid args `key` for command `name`: reason".
class ArgsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most one read may bring back by default: the bridge's budget for what a page has in flight
// (shell/transfer_table.hpp); a larger answer would be refused after the whole file was read.
inline constexpr uint64_t kDefaultReadLimit = 288ull * 1024 * 1024;

class FsCommands {
 public:
  using EventSink = std::function<void(const nlohmann::json&)>;

  FsCommands(ScopeRules rules, std::string documents_dir, GMainContext* context = nullptr,
             uint64_t read_limit = kDefaultReadLimit);
  ~FsCommands();

  static bool handles(std::string_view command);

  // Runs `command` ("exists", "mkdir", ...); throws ArgsError or FsError with the text for the page.
  // For "watch", `events` receives every change as {"kind", "paths"} on the main context's thread.
  nlohmann::json call(std::string_view command, const nlohmann::json& args, EventSink events = nullptr);

  size_t active_watches() const { return watchers_.size(); }
  // Stops every watch (main context's thread only).
  void stop_watches() { watchers_.clear(); }

 private:
  ResolvedPath path_arg(std::string_view command, const nlohmann::json& args) const;
  nlohmann::json write_text_files(std::string_view command, const nlohmann::json& args) const;
  nlohmann::json write_file(std::string_view command, const nlohmann::json& args) const;
  nlohmann::json sweep(std::string_view command, const nlohmann::json& args) const;
  nlohmann::json watch(std::string_view command, const nlohmann::json& args, EventSink events);
  std::string shown_relative(const std::string& lexical) const;

  PathScope scope_;
  GMainContext* context_;
  uint64_t read_limit_;
  uint32_t next_watch_ = 1;
  std::map<uint32_t, std::unique_ptr<TreeWatcher>> watchers_;
};

// Base64 (standard alphabet, padded); nullopt when the text is not valid base64.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace shell::fs

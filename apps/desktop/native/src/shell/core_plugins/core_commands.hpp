#pragma once
// The shell's own plug-in commands that need no window: application information ("plugin:app|…") and path
// helpers ("plugin:path|…"). Window queries live in window_queries.hpp; events in the command bridge.
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace shell::core_plugins {

struct AppInfo {
  std::string name;
  std::string version;
  std::string identifier;
};

// The shell layer's own version, reported by "plugin:app|shell_version".
inline constexpr std::string_view kShellVersion = "0.1.0";

// A malformed call, or a request the command cannot serve; the text goes to the page as the rejection.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Each answers the command's JSON result, or nullopt when the area has no such command (the caller then
// answers "Command <key> not found"); throws CommandError with the text for the page.
std::optional<nlohmann::json> call_app(std::string_view command, const nlohmann::json& args, const AppInfo& app);
std::optional<nlohmann::json> call_path(std::string_view command, const nlohmann::json& args, const AppInfo& app);

// Lexical helpers behind the path commands ("/" separators, like POSIX).
std::string normalize_path(std::string_view path);
std::string join_paths(const std::vector<std::string>& parts);

}  // namespace shell::core_plugins

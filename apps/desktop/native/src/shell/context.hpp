#pragma once
// What a program hands the shell to build its application: its fixed configuration, package information,
// window icon, embedded page assets and compiled capability set. Assembled once per process (usually by
// generated code) and never changed afterwards.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

namespace capabilities {
class CapabilitySet;
}

// One window, created when the event loop starts.
struct WindowConfig {
  std::string label = "main";
  std::string title;
  std::string url = "index.html";  // a key of the asset table (or a path on the development server)
  int width = 800;
  int height = 600;
  std::optional<int> min_width, min_height;
  std::optional<int> max_width, max_height;
  bool center = false;
  bool resizable = true;
  bool visible = true;
  bool focus = true;
  bool decorations = true;
  bool maximized = false;
  bool fullscreen = false;
  bool always_on_top = false;
};

struct AppConfig {
  std::string product_name;  // also the default window title
  std::string version;       // "major.minor.patch"
  std::string identifier;    // reverse-domain; names the storage folder and the single-instance lock
  std::vector<WindowConfig> windows;
  // When set (development builds only), windows load their page from this address instead of the table.
  std::optional<std::string> dev_url;
  // The names the program's page was built against: the global the bridge script gives the page, the
  // script message handler that carries its calls, and the key that marks a channel argument.
  std::string page_global = "__SHELL__";
  std::string message_handler = "shell";
  std::string channel_marker = "__shellChannel__";
  // Test builds: the environment variable that ends the process once the page has loaded.
  std::string exit_on_load_variable = "SHELL_EXIT_ON_LOAD";
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string description;
  std::string package_name;
};

// Straight (not premultiplied) 8-bit RGBA pixels, row by row.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const uint8_t> rgba;
};

// The page's files, compiled into the program. Keys begin with "/" ("/index.html", "/assets/x.js").
class Assets {
 public:
  virtual ~Assets() = default;
  // The entry's bytes, decompressed; none when the key is not in the table.
  virtual std::optional<std::string> get(std::string_view key) const = 0;
  // Every key with its stored (compressed) bytes, in table order.
  virtual void for_each(const std::function<void(std::string_view key, std::span<const uint8_t> compressed)>& fn) const = 0;
  // The content-security hashes ("'sha256-…'") that a policy for this HTML page would list: every script
  // of the table, then the page's inline ones.
  virtual std::vector<std::string_view> csp_hashes(std::string_view html_key) const = 0;
};

struct Context {
  AppConfig config;
  PackageInfo package;
  WindowIcon default_icon;
  const Assets* assets = nullptr;                            // lives for the whole process
  const capabilities::CapabilitySet* capabilities = nullptr;  // lives for the whole process
};

}  // namespace shell

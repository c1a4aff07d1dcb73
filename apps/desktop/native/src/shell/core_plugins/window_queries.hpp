#pragma once
// The read-only window and web-view commands the page may use ("plugin:window|…", "plugin:webview|…"), plus
// the two internal toggles (maximize, developer tools). Sizes and positions are in physical pixels.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::core_plugins {

struct ShellWindow {
  std::string label;
  GtkWindow* window;
  WebKitWebView* webview;  // may be null
};

struct WindowRegistry {
  std::function<std::vector<ShellWindow>()> all;
};

// `caller`: the label of the window whose page made the call; an optional "label" argument names another.
// Answers nullopt for a command this shell does not have (the caller answers "Command <key> not found");
// throws CommandError.
std::optional<nlohmann::json> call_window(std::string_view command, const nlohmann::json& args,
                                          std::string_view caller, const WindowRegistry& windows);
std::optional<nlohmann::json> call_webview(std::string_view command, const nlohmann::json& args,
                                           std::string_view caller, const WindowRegistry& windows);

}  // namespace shell::core_plugins

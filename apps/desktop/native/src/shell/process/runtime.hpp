#pragma once
// Internal: the running side of an App (web context, windows, command bridge). Not for plug-ins.
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/bridge/page_outbox.hpp"
#include "shell/page/page_restarts.hpp"
#include "shell/process/quit_sequence.hpp"

namespace shell {

namespace bridge {
class CallIntake;
}

// The local origin every window's page is served from. It must never change: the page's storage belongs to it.
inline constexpr const char* kScheme = "tolvar";
inline constexpr const char* kOrigin = "tolvar://localhost";

struct WindowState {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string uri;         // the page the window shows
  PageRestarts restarts;   // how often its page process ended lately
  uint64_t generation = 1;  // bumped on every page load; older pages' channels and calls are dead
  std::map<std::string, std::set<uint64_t>> listeners;  // event name -> handler ids of the current page
  std::map<uint64_t, uint64_t> channel_sent;             // channel id -> messages sent to the current page
  std::shared_ptr<bridge::CallIntake> calls;            // the current page's calls (bridge.cpp), made at its first message
  PageOutbox outbox;                                     // channel messages and events not yet delivered
};

class Runtime {
 public:
  explicit Runtime(App& app);
  void start();  // creates the web context and windows; throws std::runtime_error on failure
  // After the main loop: lets go of the web context and waits (bounded) for WebKit's helpers to end.
  void release();

  WindowState* find(std::string_view label);
  WindowState* find(WebKitWebView* view);
  const std::vector<std::unique_ptr<WindowState>>& windows() const { return windows_; }
  App& app() { return app_; }
  WebKitWebContext* web_context() { return context_; }
  const std::string& key() const { return key_; }
  std::vector<std::unique_ptr<Plugin>>& plugins() { return app_.plugins_; }
  CommandHandler& handler() { return app_.handler_; }
  bool unordered(const std::string& key) const { return app_.unordered_commands_.count(key) > 0; }

  // Main thread: queue one item for the page; it goes in the next batch the page is ready for.
  void deliver(WindowState& w, std::string item);
  void emit(const std::string* target, const std::string& event, const std::string& payload_json);
  void page_loaded(WindowState& w);

  // The way out (quit_sequence.hpp): close requests, signals and the pages' answers go here.
  QuitSequence& quit() { return *quit_; }

  // Whether `uri` belongs to the local origin (or, in development builds, to the development server).
  bool is_local(std::string_view uri) const;

 private:
  void create_window(const WindowConfig& config);
  void schedule_flush(WindowState& w);
  void flush(WindowState& w);

  App& app_;
  WebKitWebContext* context_ = nullptr;
  std::string key_;
  std::vector<std::unique_ptr<WindowState>> windows_;
  std::unique_ptr<QuitSequence> quit_;
};

// Pieces of the runtime, each in its own source file.
void setup_asset_scheme(WebKitWebContext* context, const Assets* assets);
void setup_navigation(Runtime& rt, WebKitWebView* view);
// Reloads a page whose process ended (saying so to the page), or shows why it is not reloaded.
void setup_page_process_watch(Runtime& rt, WebKitWebView* view);
// The query the reloaded page finds in its address: it tells the user their page was reloaded.
inline constexpr const char* kReloadedAfterEndQuery = "relance=arret";
// Removes the entries that would navigate the window or open another one, and the separators left dangling.
void filter_context_menu(WebKitContextMenu* menu);
void setup_downloads(WebKitWebContext* context);
void setup_bridge(Runtime& rt, WindowState& w, WebKitUserContentManager* manager);
void follow_desktop_color_scheme();
// Built-in plug-in areas: returns false when `area` is not one of them, else answers or throws.
bool invoke_builtin(Runtime& rt, WindowState& w, std::string_view area, Invocation& call, bool& found);

// The storage folder of the web view: fixed per identifier, never per version.
std::string storage_data_dir(const std::string& identifier);
std::string storage_cache_dir(const std::string& identifier);

}  // namespace shell

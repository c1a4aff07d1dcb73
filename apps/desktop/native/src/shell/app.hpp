#pragma once
// The shell's application: assembled with a Builder, built with a Context, then run.
//
//   auto builder = shell::Builder::create();
//   builder.plugin(std::make_unique<MyPlugin>())
//          .manage<PendingOpen>()                         // managed state, looked up by type
//          .setup([](shell::App& app) { ... })            // main thread, when the loop starts
//          .command_handler([](shell::Invocation& c) { return false; })
//          .unordered_commands({"save_file"});                // calls that keep no order with the others
//   std::unique_ptr<shell::App> app = builder.build(std::move(context));  // throws shell::BuildError
//   app->run([](shell::App&, shell::RunEvent) {});          // never returns
//
// Commands from the page: a key "plugin:<area>|<command>" goes to that plug-in (or the shell's own
// built-in areas: app, event, path, window, webview) after the capability check; any other key goes to
// the command handler, which returns false for names it does not know ("Command <name> not found").
// Page calls are accepted only from the top frame of the local origin of one of the app's windows.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "shell/context.hpp"
#include "shell/invocation.hpp"
#include "shell/plugin.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace shell {

class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class RunEvent { Ready, Exit };

using SetupHook = std::function<void(App&)>;              // throw to fail ("Failed to setup app: …")
using CommandHandler = std::function<bool(Invocation&)>;  // true: taken over (answers via the responder)

class Runtime;  // the window, web views and command bridge; internal

// The profile's data folder for an application identifier: the web view's storage lives beneath it. It is
// fixed per identifier, never per version.
std::string profile_data_dir(const std::string& identifier);

class App {
 public:
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Context& context() const { return context_; }
  // The process arguments, the program's path first (bytes that are not UTF-8 are kept as they are).
  const std::vector<std::string>& args() const { return args_; }
  int argc() const { return argc_; }
  char** argv() const { return argv_; }

  // Managed state registered with Builder::manage<T>(); state<T>() throws std::logic_error when absent.
  template <class T>
  T* try_state() const {
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T>
  T& state() const {
    if (T* s = try_state<T>()) return *s;
    throw std::logic_error(std::string("state not managed: ") + typeid(T).name());
  }

  // App-wide events to the pages' listeners (bridge/event.ts). Any thread; delivered on the main thread in
  // the order emitted. emit() reaches every window, emit_to() the window with that label only.
  void emit(std::string event, Json payload = nullptr);
  void emit_to(std::string window_label, std::string event, Json payload = nullptr);
  // emit() with a payload that is already JSON text, sent as it is (keeps its key order).
  void emit_json(std::string event, std::string payload_json);

  // Runs `fn` on the main thread, after what was posted before it. Any thread, also before run().
  static void post(std::function<void()> fn);

  // The window with that label once the loop has started it, else null. Main thread only.
  GtkWindow* window(std::string_view label) const;
  WebKitWebView* web_view(std::string_view label) const;

  // Starts the event loop: creates the windows, serves the page, calls the plug-ins' on_setup and the setup
  // hook, then runs until the last window closes and ends the process with status 0. A close request,
  // SIGTERM, SIGINT, SIGHUP, and SIGUSR1 and SIGUSR2 sent from outside (outside_signals.hpp) all take
  // the way out of quit_sequence.hpp, so the pages store what they hold first.
  [[noreturn]] void run(std::function<void(App&, RunEvent)> on_event);

 private:
  friend class Builder;
  friend class Runtime;
  App();

  Context context_;
  std::vector<std::string> args_;
  int argc_ = 0;
  char** argv_ = nullptr;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  SetupHook setup_;
  CommandHandler handler_;
  std::unordered_set<std::string> unordered_commands_;
  std::unique_ptr<Runtime> runtime_;
};

class Builder {
 public:
  // The shell's defaults: no plug-ins, no state, no hook, a handler that knows no command. Remembers the
  // process arguments given here (App::args()); without them /proc/self/cmdline is read.
  static Builder create(int argc = 0, char** argv = nullptr);

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  // Registers a T built in place from `args` (T need not be copyable or movable). One value per type.
  template <class T, class... A>
  Builder& manage(A&&... args) {
    app_->states_[std::type_index(typeid(T))] = std::make_shared<T>(std::forward<A>(args)...);
    return *this;
  }
  Builder& setup(SetupHook hook);
  Builder& command_handler(CommandHandler handler);
  // Commands (by the key the page invokes) whose calls keep no order with the page's other calls, such
  // as tasks that run detached anyway. Large arguments of any call are parsed on a worker thread; the
  // other calls are handed on in the order the page made them, each after the ones before it, while
  // these reach their handler as soon as their own arguments are parsed: the calls made after a call
  // carrying megabytes do not wait for it.
  Builder& unordered_commands(std::vector<std::string> keys);

  // Runs each plug-in's on_build, then initialises GTK (gtk_init_check). Throws BuildError with a
  // one-line text when the context is incomplete or there is no display.
  std::unique_ptr<App> build(Context context);

 private:
  Builder() : app_(new App()) {}
  std::unique_ptr<App> app_;
};

}  // namespace shell

/*
 * Assembles the application in a Builder, then drives the GTK main loop until the process ends.
 * The Builder fills an App it owns; build checks the context, lets the plug-ins prepare,
 * initialises GTK and gives the App away, so a Builder serves once. run creates the Runtime and
 * posts the start-up work to the loop: windows first, then the plug-ins' on_setup, the setup hook
 * and Ready. Events and window lookups go through that Runtime and come to nothing while there is
 * none.
 */
#include "shell/app.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "shell/process/runtime.hpp"
#include "shell/process/session_bus.hpp"
#include "shell/process/startup_failure.hpp"

namespace shell {

// Both are defined here because the header only declares Runtime, and a unique_ptr cannot destroy
// an incomplete type.
App::App() = default;
App::~App() = default;

namespace {
// Splits at each NUL, so empty arguments survive: "app\0\0x\0" gives "app", "" and "x". Bytes
// after the last NUL are dropped, and a file that cannot be read gives an empty list.
std::vector<std::string> read_cmdline() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == '\0') {
      out.emplace_back(all.substr(start, i - start));
      start = i + 1;
    }
  return out;
}
}  // namespace

Builder Builder::create(int argc, char** argv) {
  // First, while this is the only thread: nothing may be looking for the bus while helpers start.
  settle_session_bus_address();
  Builder b;
  b.app_->argc_ = argc;
  b.app_->argv_ = argv;
  if (argv) {
    for (int i = 0; i < argc; ++i) b.app_->args_.emplace_back(argv[i]);
  } else {
    b.app_->args_ = read_cmdline();
  }
  return b;
}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  app_->plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  app_->setup_ = std::move(hook);
  return *this;
}

Builder& Builder::command_handler(CommandHandler handler) {
  app_->handler_ = std::move(handler);
  return *this;
}

Builder& Builder::unordered_commands(std::vector<std::string> keys) {
  for (auto& key : keys) app_->unordered_commands_.insert(std::move(key));
  return *this;
}

std::unique_ptr<App> Builder::build(Context context) {
  if (!context.assets) throw BuildError("the application context has no asset table");
  if (!context.capabilities) throw BuildError("the application context has no capability set");
  if (context.config.windows.empty()) throw BuildError("the configuration declares no window");
  app_->context_ = std::move(context);
  // Plug-ins run in the order they were added and before GTK is initialised, so on_build must not
  // create widgets.
  for (auto& p : app_->plugins_) {
    try {
      p->on_build(*app_);
    } catch (const std::exception& e) {
      throw BuildError(std::string(p->area()) + ": " + e.what());
    }
  }
  // gtk_init_check rather than gtk_init: without a display GTK would print its own text and exit 1.
  int argc = 0;
  // argc is 0 here, so GTK sees none of the process's own arguments.
  if (!gtk_init_check(&argc, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    throw BuildError(std::string("failed to initialise GTK: cannot open display ") +
                     (display && *display ? display : "(DISPLAY not set)"));
  }
  return std::move(app_);
}

void App::emit(std::string event, Json payload) {
  // Turned into text on the caller's thread, so only strings cross to the main one. The replace
  // handler puts U+FFFD for invalid UTF-8, where dump would otherwise throw.
  std::string text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  post([this, event = std::move(event), text = std::move(text)] {
    if (runtime_) runtime_->emit(nullptr, event, text);
  });
}

void App::emit_json(std::string event, std::string payload_json) {
  post([this, event = std::move(event), text = std::move(payload_json)] {
    if (runtime_) runtime_->emit(nullptr, event, text);
  });
}

void App::emit_to(std::string window_label, std::string event, Json payload) {
  std::string text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  post([this, label = std::move(window_label), event = std::move(event), text = std::move(text)] {
    // A pointer to the label selects one window; the null that emit passes means all of them.
    if (runtime_) runtime_->emit(&label, event, text);
  });
}

GtkWindow* App::window(std::string_view label) const {
  if (!runtime_) return nullptr;
  WindowState* w = runtime_->find(label);
  return w ? w->window : nullptr;
}

WebKitWebView* App::web_view(std::string_view label) const {
  if (!runtime_) return nullptr;
  WindowState* w = runtime_->find(label);
  return w ? w->view : nullptr;
}

namespace {
// The window could not be made: the user, who sees no window, is told why in a dialog too.
[[noreturn]] void setup_failed(const App& app, const std::string& text) {
  const std::string& name = app.context().config.product_name;
  StartupFailure failure;
  failure.title = name;
  failure.heading = name + " n'a pas pu ouvrir sa fenêtre.";
  failure.reason = text;
  failure.log_line = "Failed to setup app: " + text;
  fail_at_start(failure, 101);
}
}  // namespace

void App::run(std::function<void(App&, RunEvent)> on_event) {
  // Made before the post, as the posted work uses runtime_ without a null check.
  runtime_ = std::make_unique<Runtime>(*this);
  // Windows are made in the loop's first turn, and the start-up hook runs in that same turn, so anything it
  // stores is in place before the page's first command is answered.
  post([this, on_event] {
    // Failures are caught inside the posted function, since an exception must not unwind through
    // GTK's C main loop.
    try {
      runtime_->start();
    } catch (const std::exception& e) {
      setup_failed(*this, e.what());
    }
    // After start(), so a plug-in can already look up the windows; the setup hook comes later and
    // can rely on what the plug-ins set up.
    for (auto& p : plugins_) {
      try {
        p->on_setup(*this);
      } catch (const std::exception& e) {
        setup_failed(*this, std::string(p->area()) + ": " + e.what());
      }
    }
    if (setup_) {
      try {
        setup_(*this);
      } catch (const std::exception& e) {
        setup_failed(*this, e.what());
      }
    }
    if (on_event) on_event(*this, RunEvent::Ready);
  });
  gtk_main();
  // The Exit handler runs before the release, while the runtime is still whole.
  if (on_event) on_event(*this, RunEvent::Exit);
  runtime_->release();
  // _Exit runs no destructors or atexit handlers and need not flush stdio, so buffered output is
  // written out first.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace shell

/*
 * Builds the web context and the GTK windows, carries events and messages to their pages in
 * batches, and ties close requests and signals to the quit sequence. start() makes the key and the
 * context before it creates a window, and release() belongs after the main loop. An item for a
 * page goes from emit or deliver into its window's outbox, then through an idle callback to flush,
 * whose completion schedules the next batch. A window's record stays in the list after the window
 * is destroyed, with its pointers nulled, so late callbacks look it up again by label or view and
 * do nothing when it is gone.
 */
#include "shell/process/runtime.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "shell/process/helper_processes.hpp"
#include "shell/process/outside_signals.hpp"
#include "shell/page/page_memory.hpp"
#include "shell/page/painting.hpp"
#include "shell/process/startup_failure.hpp"

namespace shell {

std::string profile_data_dir(const std::string& identifier) {
  return std::string(g_get_user_data_dir()) + "/" + identifier;
}
std::string storage_data_dir(const std::string& identifier) { return profile_data_dir(identifier) + "/webview"; }
std::string storage_cache_dir(const std::string& identifier) {
  return std::string(g_get_user_cache_dir()) + "/" + identifier + "/webview";
}

namespace {

// Turns 24 random bytes into 48 lowercase hex digits, high half first: the byte 0x3f gives "3f". A
// failed or short read throws, so no key is ever built from a partly filled buffer.
std::string random_key() {
  unsigned char bytes[24];
  GRand* r = nullptr;
  FILE* f = std::fopen("/dev/urandom", "rb");
  if (!f || std::fread(bytes, 1, sizeof bytes, f) != sizeof bytes) {
    if (f) std::fclose(f);
    throw std::runtime_error("cannot read /dev/urandom for the bridge key");
  }
  std::fclose(f);
  (void)r;
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// The argument counts only in builds with SHELL_ALLOW_AUTOMATION; in others the answer is false
// whatever the command line says.
bool automation_requested(const App& app) {
#ifdef SHELL_ALLOW_AUTOMATION
  for (const auto& a : app.args())
    if (a == "--automation") return true;
#else
  (void)app;
#endif
  return false;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* rt = static_cast<Runtime*>(data);
#ifdef SHELL_ALLOW_AUTOMATION
  // Test builds: the start-up bench ends the process once the page has loaded.
  if (event == WEBKIT_LOAD_FINISHED && g_getenv(rt->app().context().config.exit_on_load_variable.c_str())) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
#endif
  // At commit the new document takes the old one's place, so the old page's state is dropped now.
  // Waiting for the load to finish would also wipe out listeners the new page had registered
  // meanwhile.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (WindowState* w = rt->find(view)) rt->page_loaded(*w);
}

// The window stays until the way out closes it: its page is asked to store what it holds first.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<Runtime*>(data)->quit().request();
  // TRUE stops GTK's default answer to the event, which is to destroy the window at once.
  return TRUE;
}

void on_view_close(WebKitWebView* view, gpointer data) {
  auto* rt = static_cast<Runtime*>(data);
  if (WindowState* w = rt->find(view)) rt->quit().view_closed(w->label);
}

gboolean on_quit_signal(gpointer data) {
  static_cast<Runtime*>(data)->quit().request();
  return G_SOURCE_CONTINUE;  // a second signal while on the way out changes nothing
}

// Each hook that acts on one window looks it up by label when it runs, since a timer or posted
// call can come after the window's end. The Runtime constructor calls this, so the closures only
// keep the pointer here and nothing is read through it yet.
QuitSequence::Hooks quit_hooks(Runtime* rt) {
  QuitSequence::Hooks h;
  h.windows = [rt] {
    std::vector<std::string> labels;
    for (auto& w : rt->windows())
      if (w->window) labels.push_back(w->label);
    return labels;
  };
  h.listens_for_flush = [rt](const std::string& label) {
    WindowState* w = rt->find(label);
    if (!w || !w->view) return false;
    auto it = w->listeners.find(kFlushEvent);
    // An event's entry can remain with no handler ids left in it; that counts as not listening, or
    // the quit sequence would wait for an answer that cannot come.
    return it != w->listeners.end() && !it->second.empty();
  };
  h.hide_window = [rt](const std::string& label) {
    if (WindowState* w = rt->find(label)) gtk_widget_hide(GTK_WIDGET(w->window));
  };
  h.ask_flush = [rt](const std::string& label) { rt->emit(&label, kFlushEvent, "null"); };
  h.close_view = [rt](const std::string& label) {
    if (WindowState* w = rt->find(label); w && w->view) webkit_web_view_try_close(w->view);
  };
  // Later, not inside the view's own signal: destroying the window finalises the view.
  h.destroy_window = [rt](const std::string& label) {
    App::post([rt, label] {
      if (WindowState* w = rt->find(label)) gtk_widget_destroy(GTK_WIDGET(w->window));
    });
  };
  h.after = [](unsigned ms, std::function<void()> fn) {
    // The function moves to the heap because the timer outlives this call; the destroy notify
    // frees it after its single run.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        +[](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)), +[](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  };
  h.now_ms = [] { return static_cast<uint64_t>(g_get_monotonic_time() / 1000); };
  return h;
}

// Nulling the pointers makes find pass over this record from now on. The loop has no early exit,
// because it must also learn whether another window is still open; the last one to go ends the
// main loop. The level check covers windows destroyed by release(), when no loop is running and
// gtk_main_quit must not be called.
void on_destroy(GtkWidget* widget, gpointer data) {
  auto* rt = static_cast<Runtime*>(data);
  bool any = false;
  for (auto& w : rt->windows()) {
    if (w->window == GTK_WINDOW(widget)) {
      w->window = nullptr;
      w->view = nullptr;
    }
    any = any || w->window;
  }
  if (!any && gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace

Runtime::Runtime(App& app) : app_(app), quit_(std::make_unique<QuitSequence>(quit_hooks(this))) {}

bool Runtime::is_local(std::string_view uri) const {
  std::string origin = kOrigin;
  if (uri.size() >= origin.size() && uri.substr(0, origin.size()) == origin &&
      (uri.size() == origin.size() || uri[origin.size()] == '/'))
    return true;
  if (const auto& dev = app_.context().config.dev_url) {
    // Trailing slashes are cut first, so a development address configured with one also matches
    // pages given without it.
    std::string d = *dev;
    while (!d.empty() && d.back() == '/') d.pop_back();
    if (uri.substr(0, d.size()) == d && (uri.size() == d.size() || uri[d.size()] == '/')) return true;
  }
  return false;
}

void Runtime::start() {
  key_ = random_key();
  const Context& ctx = app_.context();
  std::string data_dir = storage_data_dir(ctx.config.identifier);
  std::string cache_dir = storage_cache_dir(ctx.config.identifier);
  // Without the data folder nothing could be stored, so start-up ends here with a message for the
  // user. The cache folder below is treated differently: its result is not checked and start-up
  // goes on.
  if (g_mkdir_with_parents(data_dir.c_str(), 0700) != 0)
    throw std::runtime_error("Impossible de créer le dossier où sont enregistrées les notes, " + data_dir + " : " +
                             os_reason(errno) + ". Rendez ce dossier accessible en écriture, puis relancez.");
  g_mkdir_with_parents(cache_dir.c_str(), 0700);

  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  context_ = page_memory::new_context(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  page_memory::setup(context_);

  // These come before the windows, because create_window starts loading its page at once.
  setup_asset_scheme(context_, ctx.assets);
  setup_downloads(context_);
  follow_desktop_color_scheme();

  if (automation_requested(app_)) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                       auto* rt = static_cast<Runtime*>(data);
                       // The automation session gets the first window's existing view instead of a
                       // new one, or null when there is none. WebKit accepts only a view built
                       // with is-controlled-by-automation, which create_window sets from the same
                       // argument check.
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                                          auto* rt2 = static_cast<Runtime*>(d);
                                          return rt2->windows().empty() ? nullptr : rt2->windows().front()->view;
                                        }),
                                        rt);
                     }),
                     this);
  }

  for (const auto& wc : ctx.config.windows) create_window(wc);

  // A logout, a shutdown or `kill` takes the same way out as the close button. Before this point there
  // is no page whose writes could be lost, and the default (ending at once) is right.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, on_quit_signal, this);
  // SIGUSR1 and SIGUSR2 from outside too; the JavaScript engine's own use of them is left alone.
  route_outside_signals({SIGUSR1, SIGUSR2}, [this] { quit().request(); });
}

// The windows go first because their views hold references to the web context, which would outlive
// the unref below. Destroying a window runs on_destroy, which only nulls pointers in the record
// and leaves the list unchanged, so this loop stays valid.
void Runtime::release() {
  for (auto& w : windows_)
    if (w->window) gtk_widget_destroy(GTK_WIDGET(w->window));
  // The last reference to the web context: WebKit ends its page and storage processes, which first
  // finish the work they were handed.
  if (context_) g_object_unref(context_);
  // With the pointer nulled, a second call does not unref the context again.
  context_ = nullptr;
  wait_for_helpers(std::chrono::seconds(3));
}

void Runtime::create_window(const WindowConfig& config) {
  auto state = std::make_unique<WindowState>();
  WindowState& w = *state;
  w.label = config.label;
  // The list holds pointers, so w stays valid after the move and when later windows make the list
  // grow.
  windows_.push_back(std::move(state));

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  setup_bridge(*this, w, manager);
  bool automation = automation_requested(app_);
  // The context, the content manager and the automation flag can be given only at construction, so
  // they cannot be set on the view afterwards.
  w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                        manager, "is-controlled-by-automation", automation, nullptr));
  // The view keeps its own reference to the manager; this drops ours.
  g_object_unref(manager);

  WebKitSettings* settings = webkit_web_view_get_settings(w.view);
  webkit_settings_set_enable_developer_extras(settings,
#ifdef SHELL_ALLOW_AUTOMATION
                                              TRUE
#else
                                              FALSE
#endif
  );
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
#ifdef SHELL_ALLOW_AUTOMATION
  // The test build records from WebKit's stand-in devices, so dictation can be driven on a machine
  // without a microphone.
  webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
#endif
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  // Static, so the device folders are read for the first window only and later windows share its
  // choice.
  static const Painting painting =
      choose_painting(has_gpu_device(directory_entries("/dev/dri"), directory_entries("/dev")));
  if (painting == Painting::Cpu)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  setup_navigation(*this, w.view);
  g_signal_connect(w.view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(w.view, "close", G_CALLBACK(on_view_close), this);
  setup_page_process_watch(*this, w.view);

  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w.window = GTK_WINDOW(win);
  gtk_window_set_title(w.window, config.title.empty() ? app_.context().config.product_name.c_str()
                                                      : config.title.c_str());
  gtk_window_set_default_size(w.window, config.width, config.height);
  gtk_window_set_resizable(w.window, config.resizable);
  gtk_window_set_decorated(w.window, config.decorations);
  gtk_window_set_keep_above(w.window, config.always_on_top);
  GdkGeometry geometry{};
  int hints = 0;
  // When just one side is given, the other gets a value that does not limit it: 0 for a minimum,
  // G_MAXINT for a maximum. A max_width of 800 alone gives 800 by G_MAXINT.
  if (config.min_width || config.min_height) {
    geometry.min_width = config.min_width.value_or(0);
    geometry.min_height = config.min_height.value_or(0);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    geometry.max_width = config.max_width.value_or(G_MAXINT);
    geometry.max_height = config.max_height.value_or(G_MAXINT);
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(w.window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  if (config.center) gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
  const WindowIcon& icon = app_.context().default_icon;
  // Four bytes per pixel: a 32 by 32 icon needs exactly 4096. With any other size the icon is
  // skipped, since the pixbuf trusts the dimensions and could read past the data.
  if (icon.width > 0 && icon.rgba.size() == static_cast<size_t>(icon.width * icon.height * 4)) {
    // The bytes are not copied, so the icon in the app's context must outlive the pixbuf that the
    // window keeps.
    GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
    gtk_window_set_icon(w.window, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }
  // The container takes over the view's floating reference. The record's view pointer owns
  // nothing, which is why on_destroy has to null it with the window's.
  gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(w.view));
  g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), this);

  std::string uri;
  const auto& dev = app_.context().config.dev_url;
  if (dev) {
    uri = *dev;
    if (!uri.empty() && uri.back() != '/') uri += '/';
  } else {
    uri = std::string(kOrigin) + "/";
  }
  if (config.url != "index.html") uri += config.url;
  w.uri = uri;
  webkit_web_view_load_uri(w.view, uri.c_str());

  if (config.maximized) gtk_window_maximize(w.window);
  if (config.fullscreen) gtk_window_fullscreen(w.window);
  gtk_widget_show_all(win);
  // Only the outer window is hidden again; the view inside stays marked as shown, so showing the
  // window later is enough.
  if (!config.visible) gtk_widget_hide(win);
  if (config.focus && config.visible) gtk_widget_grab_focus(GTK_WIDGET(w.view));
}

// Answers null for a window already destroyed, although its record is still in the list.
WindowState* Runtime::find(std::string_view label) {
  for (auto& w : windows_)
    if (w->label == label && w->window) return w.get();
  return nullptr;
}

// The view must not be null: the record of a destroyed window holds a null view and would match.
WindowState* Runtime::find(WebKitWebView* view) {
  for (auto& w : windows_)
    if (w->view == view) return w.get();
  return nullptr;
}

// Raising the generation lets flush tell a batch of the previous page from one of this page.
// Plug-ins are told last, so whatever they send from on_page_load lands in the emptied outbox and
// is not cleared with the old items.
void Runtime::page_loaded(WindowState& w) {
  ++w.generation;
  w.listeners.clear();
  w.channel_sent.clear();
  w.calls.reset();
  w.outbox.clear();
  for (auto& p : app_.plugins_) p->on_page_load(app_, w.label);
}

// An item for a window without a view is dropped. Otherwise the outbox's answer decides whether a
// flush has to be scheduled now.
void Runtime::deliver(WindowState& w, std::string item) {
  if (w.view && w.outbox.push(std::move(item))) schedule_flush(w);
}

namespace {
// Carries the label and not a pointer to the record, so each callback goes through find and stops
// if the window has been destroyed.
struct FlushCtx {
  Runtime* rt;
  std::string label;
  uint64_t generation;
};
}  // namespace

// The flush runs from the main loop, never inside the caller. The generation is not compared here:
// after a reload, a flush scheduled earlier just takes whatever the new page's outbox holds.
void Runtime::schedule_flush(WindowState& w) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer p) -> gboolean {
        auto* c = static_cast<FlushCtx*>(p);
        if (WindowState* ws = c->rt->find(c->label)) c->rt->flush(*ws);
        return G_SOURCE_REMOVE;
      },
      new FlushCtx{this, w.label, w.generation}, +[](gpointer p) { delete static_cast<FlushCtx*>(p); });
}

// One batch at a time: the next goes when WebKit says the page ran this one (or could not), so that the
// page's other work, call answers included, finds its turn between batches.
void Runtime::flush(WindowState& w) {
  std::optional<std::string> batch = w.view ? w.outbox.take() : std::nullopt;
  if (!batch) return;
  const std::string& global = app_.context().config.page_global;
  std::string script = delivery_script("window." + global, "window." + global + ".__deliver", *batch);
  // Swapping frees the batch's memory before the script is handed over; clear() could keep the
  // capacity.
  std::string().swap(*batch);
  webkit_web_view_evaluate_javascript(
      w.view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer p) {
        std::unique_ptr<FlushCtx> c(static_cast<FlushCtx*>(p));
        // A script that failed gives null here, and the code below still runs, so one bad batch
        // does not stop the queue.
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
          g_object_unref(value);
        WindowState* ws = c->rt->find(c->label);
        // A batch of an earlier page: the new page's outbox started afresh.
        if (ws && ws->generation == c->generation && ws->outbox.delivered()) c->rt->schedule_flush(*ws);
      },
      new FlushCtx{this, w.label, w.generation});
}

// A null target means every window. Pages with no handler for the event are skipped and it is not
// kept for them. With handlers 4 and 9, event "x" and payload null, the item is
// [1,"x",null,[4,9]]. The payload is pasted in unchanged, so it must already be valid JSON, while
// the name is escaped by dump.
void Runtime::emit(const std::string* target, const std::string& event, const std::string& payload_json) {
  Json name = event;
  for (auto& w : windows_) {
    if (!w->view || (target && w->label != *target)) continue;
    auto it = w->listeners.find(event);
    if (it == w->listeners.end() || it->second.empty()) continue;
    std::string ids;
    for (uint64_t id : it->second) {
      if (!ids.empty()) ids += ',';
      ids += std::to_string(id);
    }
    deliver(*w, "[1," + name.dump() + "," + payload_json + ",[" + ids + "]]");
  }
}

}  // namespace shell

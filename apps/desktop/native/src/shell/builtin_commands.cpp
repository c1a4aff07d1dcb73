// The shell's own plug-in areas: app information, events, path helpers and window queries. Keys the
// capability set grants but that are not implemented here answer "Command … not found".
#include <gtk/gtk.h>

#include <filesystem>

#include "shell/runtime.hpp"

namespace shell {
namespace {

// An empty name is refused too: "notes/saved:1" passes, "notes.saved" and "a b" do not.
bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  // Read as unsigned char because std::isalnum is undefined for the negative values that bytes
  // above 127 may have as plain char.
  for (unsigned char c : name)
    if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  return true;
}

// Every event command calls this before it changes or sends anything, so a bad name leaves the
// listeners as they were.
std::string event_arg(Invocation& c) {
  std::string name = c.arg<std::string>("event");
  if (!valid_event_name(name))
    throw ArgsError(args_error(c.command, "event",
                               "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
  return name;
}

// One counter for the listeners of all windows; it starts at 1 because `listen` reads 0 as "no
// handler given".
uint64_t next_handler_id = 1;

// Returns true once the command is answered and false for a name it does not know. Bad arguments
// leave by exception, with the responder not yet used here.
bool event_command(Runtime& rt, WindowState& w, Invocation& c) {
  const std::string& cmd = c.command;
  if (cmd == "listen") {
    std::string event = event_arg(c);
    uint64_t id = c.arg_or<uint64_t>("handler", 0);
    // An id sent by the page is kept as it is; the counter only serves calls without one.
    if (id == 0) id = next_handler_id++;
    w.listeners[event].insert(id);
    c.responder.resolve(id);
    return true;
  }
  if (cmd == "unlisten") {
    std::string event = event_arg(c);
    uint64_t id = c.arg<uint64_t>("eventId");
    auto it = w.listeners.find(event);
    // An unknown event or id is no error: the page gets null either way, so it may unlisten twice.
    if (it != w.listeners.end()) {
      it->second.erase(id);
      // The entry goes with its last listener, so events no longer listened to do not pile up in
      // the map.
      if (it->second.empty()) w.listeners.erase(it);
    }
    c.responder.resolve(nullptr);
    return true;
  }
  if (cmd == "emit") {
    std::string event = event_arg(c);
    // A payload left out is sent as the JSON text `null`.
    Json payload = c.args.value("payload", Json());
    rt.emit(nullptr, event, payload.dump());
    c.responder.resolve(nullptr);
    return true;
  }
  if (cmd == "emit_to") {
    std::string event = event_arg(c);
    Json target = c.args.contains("target") ? c.args["target"] : Json();
    std::string label;
    // The target may be "main" or {"label": "main"}, both giving the label main. A missing or null
    // target is reported as a missing key, anything else as a wrong type.
    if (target.is_string()) label = target.get<std::string>();
    else if (target.is_object() && target.value("label", Json()).is_string()) label = target["label"].get<std::string>();
    else throw ArgsError(target.is_null() ? missing_key_error(c.command, "target")
                                          : args_error(c.command, "target", "invalid type: " + detail::json_type_name(target) + ", expected a window label"));
    Json payload = c.args.value("payload", Json());
    rt.emit(&label, event, payload.dump());
    c.responder.resolve(nullptr);
    return true;
  }
  return false;
}

bool app_command(Runtime& rt, Invocation& c) {
  const Context& ctx = rt.app().context();
  const std::string& cmd = c.command;
  if (cmd == "name") c.responder.resolve(ctx.package.name);
  else if (cmd == "version") c.responder.resolve(ctx.package.version);
  else if (cmd == "identifier") c.responder.resolve(ctx.config.identifier);
  else if (cmd == "shell_version") c.responder.resolve(SHELL_VERSION);
  else if (cmd == "supports_multiple_windows") c.responder.resolve(true);
  else if (cmd == "bundle_type") c.responder.resolve(nullptr);
  else return false;
  return true;
}

// Works on the text of the paths: only `resolve` asks the system for something, the current
// directory. Wrong arguments and a missing extension are reported by exception.
bool path_command(Invocation& c) {
  namespace fs = std::filesystem;
  const std::string& cmd = c.command;
  if (cmd == "basename") {
    fs::path p(c.arg<std::string>("path"));
    // "/a/b/" has no file name of its own, so the name is taken from its parent path "/a/b",
    // giving "b"; "/" gives an empty name.
    std::string name = p.has_filename() ? p.filename().string() : p.parent_path().filename().string();
    std::string ext = c.arg_or<std::string>("ext", "");
    // The suffix is compared as plain text, dot included: "note.md" gives "note" for ".md" but
    // "note." for "md". A name equal to the suffix is kept whole.
    if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) name.resize(name.size() - ext.size());
    c.responder.resolve(name);
  } else if (cmd == "dirname") {
    // Without this, the parent of "/a/b/" would be "/a/b" instead of "/a". The size test keeps "/"
    // itself.
    std::string s = c.arg<std::string>("path");
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    fs::path p(s);
    c.responder.resolve(p.has_parent_path() ? p.parent_path().string() : std::string("."));
  } else if (cmd == "extname") {
    std::string ext = fs::path(c.arg<std::string>("path")).extension().string();
    // A name such as ".profile" counts as having no extension and ends here, which also guarantees
    // the dot that substr(1) skips.
    if (ext.empty()) throw std::runtime_error("Couldn't get the extension of the file");
    c.responder.resolve(ext.substr(1));
  } else if (cmd == "is_absolute") {
    c.responder.resolve(fs::path(c.arg<std::string>("path")).is_absolute());
  } else if (cmd == "join" || cmd == "resolve") {
    Json parts = c.arg<Json>("paths");
    if (!parts.is_array()) throw ArgsError(args_error(c.command, "paths", "invalid type: expected a sequence"));
    // `join` starts from nothing and `resolve` from the current directory; otherwise they share
    // the loop.
    fs::path out = cmd == "resolve" ? fs::current_path() : fs::path();
    for (const auto& part : parts) {
      if (!part.is_string()) throw ArgsError(args_error(c.command, "paths", "invalid type: expected a string"));
      // An absolute part replaces all that came before it: "a", "/b", "c" give "/b/c".
      out /= part.get<std::string>();
    }
    // Removes "." and resolves ".." without looking at the disk, so symbolic links are not
    // followed. Joining an empty list gives an empty string, where `normalize` answers ".".
    c.responder.resolve(out.lexically_normal().string());
  } else if (cmd == "normalize") {
    std::string s = c.arg<std::string>("path");
    c.responder.resolve(s.empty() ? std::string(".") : fs::path(s).lexically_normal().string());
  } else {
    return false;
  }
  return true;
}

bool window_command(WindowState& w, Invocation& c) {
  GtkWindow* win = w.window;
  const std::string& cmd = c.command;
  // Null until the GTK window is realized. The state flags then read as unset, and the outer size
  // and both positions as 0.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(win));
  GdkWindowState st = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(win));
  // GTK returns null for a window without a title, which must not reach the responder as a string.
  if (cmd == "title") c.responder.resolve(gtk_window_get_title(win) ? gtk_window_get_title(win) : "");
  else if (cmd == "is_visible") c.responder.resolve(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(win))));
  else if (cmd == "is_focused") c.responder.resolve(static_cast<bool>(gtk_window_is_active(win)));
  else if (cmd == "is_maximized") c.responder.resolve(static_cast<bool>(gtk_window_is_maximized(win)));
  else if (cmd == "is_minimized") c.responder.resolve((st & GDK_WINDOW_STATE_ICONIFIED) != 0);
  else if (cmd == "is_fullscreen") c.responder.resolve((st & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  else if (cmd == "is_resizable") c.responder.resolve(static_cast<bool>(gtk_window_get_resizable(win)));
  else if (cmd == "is_decorated") c.responder.resolve(static_cast<bool>(gtk_window_get_decorated(win)));
  else if (cmd == "is_closable" || cmd == "is_maximizable" || cmd == "is_minimizable" || cmd == "is_enabled")
    c.responder.resolve(true);
  else if (cmd == "is_always_on_top") c.responder.resolve((st & GDK_WINDOW_STATE_ABOVE) != 0);
  else if (cmd == "scale_factor") c.responder.resolve(scale);
  else if (cmd == "inner_size" || cmd == "outer_size") {
    int width = 0, height = 0;
    if (cmd == "inner_size") {
      // The inner size is that of the page's view, not of the GTK window around it.
      GtkAllocation a;
      gtk_widget_get_allocation(GTK_WIDGET(w.view), &a);
      width = a.width;
      height = a.height;
    } else if (gdk) {
      GdkRectangle r;
      gdk_window_get_frame_extents(gdk, &r);
      width = r.width;
      height = r.height;
    }
    // GTK measures in logical pixels and the page is answered in device pixels: a width of 800 at
    // scale 2 gives 1600.
    c.responder.resolve({{"width", width * scale}, {"height", height * scale}});
  } else if (cmd == "inner_position" || cmd == "outer_position") {
    int x = 0, y = 0;
    if (gdk) {
      if (cmd == "inner_position") gdk_window_get_origin(gdk, &x, &y);
      else {
        GdkRectangle r;
        // The extents include the window manager's frame, whereas the origin used for the inner
        // position leaves it out.
        gdk_window_get_frame_extents(gdk, &r);
        x = r.x;
        y = r.y;
      }
    }
    c.responder.resolve({{"x", x * scale}, {"y", y * scale}});
  } else if (cmd == "theme") {
    // Must be a gboolean, since g_object_get writes through the pointer without knowing its type.
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    c.responder.resolve(dark ? "dark" : "light");
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The result tells whether the area is handled here, `found` whether the command exists in it.
// Unknown areas and unknown webview commands leave `found` untouched, so the caller sets it to
// false first.
bool invoke_builtin(Runtime& rt, WindowState& w, std::string_view area, Invocation& call, bool& found) {
  if (area == "event") found = event_command(rt, w, call);
  else if (area == "app") found = app_command(rt, call);
  else if (area == "path") found = path_command(call);
  else if (area == "window") {
    // Answered here because it needs the list of windows, while window_command sees only the
    // calling one. Entries without a GTK window are skipped.
    if (call.command == "get_all_windows") {
      Json labels = Json::array();
      for (auto& ws : rt.windows())
        if (ws->window) labels.push_back(ws->label);
      call.responder.resolve(labels);
      found = true;
    } else {
      found = window_command(w, call);
    }
  } else if (area == "webview") {
    if (call.command == "get_all_webviews") {
      // A view bears the label of its window, so both fields are the same.
      Json all = Json::array();
      for (auto& ws : rt.windows())
        if (ws->view) all.push_back({{"label", ws->label}, {"windowLabel", ws->label}});
      call.responder.resolve(all);
      found = true;
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace shell

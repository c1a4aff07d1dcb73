/*
 * Answers questions about windows and web views by reading GTK and GDK state at the moment of the
 * call; nothing is cached. Both entry points first serve the commands that concern no single
 * window, then look one up by label and compare the command name branch by branch, ending in
 * nullopt when none fits. GTK measures in logical pixels, so sizes and positions are multiplied by
 * a scale factor on the way out. An unrealized window has no GdkWindow, and the branches that need
 * one fall back to zeros, false or null.
 */
#include "window_queries.hpp"

#include "core_commands.hpp"

namespace shell::core_plugins {

using nlohmann::json;

namespace {

// Picks the window a command is about: a string under "label" wins, and a missing label or one of
// another type leaves the caller's own. With caller "main", {"label":"other"} selects "other" and
// {"label":5} selects "main". Returns a copy because the list from all() lasts only for the loop;
// the GTK pointers in it are borrowed, with no reference taken.
ShellWindow target(const json& args, std::string_view caller, const WindowRegistry& windows) {
  std::string label(caller);
  if (args.is_object()) {
    auto it = args.find("label");
    if (it != args.end() && it->is_string()) label = it->get<std::string>();
  }
  for (auto& w : windows.all())
    if (w.label == label) return w;
  throw CommandError("Fenêtre « " + label + " » introuvable.");
}

// Logical to physical pixels: 640 by 480 at scale 2 becomes 1280 by 960.
json size_json(int w, int h, int scale) { return {{"width", w * scale}, {"height", h * scale}}; }
json point_json(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }

json monitor_json(GdkMonitor* m) {
  // GDK may have no primary monitor to offer; the page then gets a JSON null.
  if (!m) return nullptr;
  GdkRectangle g, work;
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &work);
  int scale = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  return {{"name", model ? json(model) : json(nullptr)},
          {"size", size_json(g.width, g.height, scale)},
          {"position", point_json(g.x, g.y, scale)},
          {"scaleFactor", scale},
          {"workArea", {{"position", point_json(work.x, work.y, scale)}, {"size", size_json(work.width, work.height, scale)}}}};
}

GdkWindowState state_of(GtkWindow* w) {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
  return gw ? gdk_window_get_state(gw) : static_cast<GdkWindowState>(0);
}

}  // namespace

std::optional<json> call_window(std::string_view command, const json& args, std::string_view caller,
                                const WindowRegistry& windows) {
  if (command == "get_all_windows") {
    json labels = json::array();
    for (auto& w : windows.all()) labels.push_back(w.label);
    return labels;
  }
  GdkDisplay* display = gdk_display_get_default();
  if (command == "available_monitors") {
    json out = json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) out.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return out;
  }
  if (command == "primary_monitor") return monitor_json(gdk_display_get_primary_monitor(display));
  if (command == "monitor_from_point") {
    auto number = [&](const char* key) {
      auto it = args.is_object() ? args.find(key) : args.end();
      if (it == args.end() || !it->is_number())
        throw CommandError(std::string("invalid args `") + key + "` for command `monitor_from_point`: " +
                           "command monitor_from_point missing required key " + key);
      return it->get<double>();
    };
    double x = number("x"), y = number("y");
    // Points come in physical pixels; GDK places monitors in logical ones.
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      GdkRectangle g;
      gdk_monitor_get_geometry(m, &g);
      int s = gdk_monitor_get_scale_factor(m);
      // The upper bounds are exclusive, so monitors side by side at one scale do not both claim
      // the shared edge: with g.x 1280, g.width 1280 and scale 2, x runs from 2560 up to but not
      // including 5120. The first match wins when monitors overlap.
      if (x >= g.x * s && x < (g.x + g.width) * s && y >= g.y * s && y < (g.y + g.height) * s) return monitor_json(m);
    }
    // A point outside every monitor is still an answered question, so this is a JSON null; nullopt
    // would mean an unknown command.
    return json(nullptr);
  }

  // Scene and activity names belong to mobile systems: this shell has none.
  if (command == "activity_name" || command == "scene_identifier") return std::nullopt;

  // From here on a command needs a window, so an unknown label throws even when the command itself
  // is unknown; the monitor commands above work without one.
  const ShellWindow sw = target(args, caller, windows);
  GtkWindow* w = sw.window;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
  if (command == "title") {
    const char* t = gtk_window_get_title(w);
    return std::string(t ? t : "");
  }
  // A double, so that the JSON reads 1.0 rather than 1.
  if (command == "scale_factor") return static_cast<double>(scale);
  if (command == "inner_size") {
    int width, height;
    gtk_window_get_size(w, &width, &height);
    return size_json(width, height, scale);
  }
  if (command == "outer_size" || command == "outer_position") {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
    GdkRectangle r{0, 0, 0, 0};
    if (gw) gdk_window_get_frame_extents(gw, &r);
    return command == "outer_size" ? size_json(r.width, r.height, scale) : point_json(r.x, r.y, scale);
  }
  if (command == "inner_position") {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
    int x = 0, y = 0;
    if (gw) gdk_window_get_origin(gw, &x, &y);
    return point_json(x, y, scale);
  }
  if (command == "cursor_position") {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    return point_json(x, y, scale);
  }
  if (command == "current_monitor") {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
    return gw ? monitor_json(gdk_display_get_monitor_at_window(display, gw)) : json(nullptr);
  }
  const GdkWindowState state = state_of(w);
  // The casts matter: GTK and GDK give integers, which would reach the page as numbers instead of
  // true or false.
  if (command == "is_fullscreen") return bool(state & GDK_WINDOW_STATE_FULLSCREEN);
  if (command == "is_maximized") return bool(gtk_window_is_maximized(w));
  if (command == "is_minimized") return bool(state & GDK_WINDOW_STATE_ICONIFIED);
  if (command == "is_always_on_top") return bool(state & GDK_WINDOW_STATE_ABOVE);
  if (command == "is_focused") return bool(gtk_window_is_active(w));
  if (command == "is_decorated") return bool(gtk_window_get_decorated(w));
  if (command == "is_resizable" || command == "is_maximizable") return bool(gtk_window_get_resizable(w));
  if (command == "is_minimizable") return true;
  if (command == "is_closable") return bool(gtk_window_get_deletable(w));
  if (command == "is_visible") return bool(gtk_widget_get_visible(GTK_WIDGET(w)));
  if (command == "is_enabled") return bool(gtk_widget_get_sensitive(GTK_WIDGET(w)));
  if (command == "theme") {
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &name, nullptr);
    // A theme such as Adwaita-dark counts as dark even when the preference is off.
    bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark"));
    // g_object_get returned a copy of the string, which is ours to free.
    g_free(name);
    return dark ? "dark" : "light";
  }
  if (command == "internal_toggle_maximize") {
    if (gtk_window_get_resizable(w)) {
      if (gtk_window_is_maximized(w))
        gtk_window_unmaximize(w);
      else
        gtk_window_maximize(w);
    }
    // nullptr turns into a JSON null inside the optional, so the call counts as answered even when
    // a window that cannot be resized was left as it was.
    return nullptr;
  }
  return std::nullopt;
}

std::optional<json> call_webview(std::string_view command, const json& args, std::string_view caller,
                                 const WindowRegistry& windows) {
  if (command == "get_all_webviews") {
    // A registry entry holds at most one web view, so the window's label serves for both names.
    json out = json::array();
    for (auto& w : windows.all())
      if (w.webview) out.push_back({{"label", w.label}, {"windowLabel", w.label}});
    return out;
  }
  const ShellWindow sw = target(args, caller, windows);
  if (!sw.webview) throw CommandError("Cette fenêtre n'affiche pas de page.");
  GtkWidget* view = GTK_WIDGET(sw.webview);
  const int scale = gtk_widget_get_scale_factor(view);
  if (command == "webview_size" || command == "webview_position") {
    GtkAllocation a;
    gtk_widget_get_allocation(view, &a);
    int x = 0, y = 0;
    // Maps the view's corner (0, 0) into window coordinates, so a view placed below a 40-pixel bar
    // answers y 40 at scale 1.
    gtk_widget_translate_coordinates(view, GTK_WIDGET(sw.window), 0, 0, &x, &y);
    return command == "webview_size" ? size_json(a.width, a.height, scale) : point_json(x, y, scale);
  }
  if (command == "internal_toggle_devtools") {
    // Only where the developer tools were enabled for this build; elsewhere the toggle does nothing.
    WebKitSettings* settings = webkit_web_view_get_settings(sw.webview);
    if (webkit_settings_get_enable_developer_extras(settings)) {
      WebKitWebInspector* inspector = webkit_web_view_get_inspector(sw.webview);
      if (webkit_web_inspector_is_attached(inspector) || webkit_web_inspector_get_attached_height(inspector) > 0)
        webkit_web_inspector_close(inspector);
      else
        webkit_web_inspector_show(inspector);
    }
    return nullptr;
  }
  return std::nullopt;
}

}  // namespace shell::core_plugins

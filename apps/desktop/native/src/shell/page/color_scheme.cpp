// The page's prefers-color-scheme follows the desktop: WebKitGTK answers it from GTK's
// gtk-application-prefer-dark-theme, which we keep in step with the settings portal's
// org.freedesktop.appearance color-scheme (1 = prefer dark), live. Without a portal GTK's own setting
// (GTK_THEME=…:dark, the theme's dark variant) stands as it is.
#include <gtk/gtk.h>

#include "shell/process/runtime.hpp"

namespace shell {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";

void apply(GVariant* value) {
  // ReadOne answers the bare value, Read and SettingChanged a variant of it (older portals nest twice).
  GVariant* v = g_variant_ref(value);
  while (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  if (g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32)) {
    gboolean dark = g_variant_get_uint32(v) == 1;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
  }
  g_variant_unref(v);
}

void on_signal(GDBusProxy*, gchar*, gchar* signal, GVariant* params, gpointer) {
  if (g_strcmp0(signal, "SettingChanged") != 0) return;
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(params, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(ns, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0) apply(value);
  g_variant_unref(value);
}

void on_read(GObject* source, GAsyncResult* res, gpointer) {
  GVariant* result = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), res, nullptr);
  if (!result) return;
  GVariant* value = nullptr;
  g_variant_get(result, "(v)", &value);
  apply(value);
  g_variant_unref(value);
  g_variant_unref(result);
}

void on_proxy(GObject*, GAsyncResult* res, gpointer) {
  GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(res, nullptr);
  if (!proxy) return;  // no session bus or no portal: GTK's own preference stands
  g_signal_connect(proxy, "g-signal", G_CALLBACK(on_signal), nullptr);
  g_dbus_proxy_call(proxy, "ReadOne", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                    G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, on_read, nullptr);
  // The proxy lives as long as the process, to keep following changes.
}

}  // namespace

void follow_desktop_color_scheme() {
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START_AT_CONSTRUCTION, nullptr, kPortal,
                           kPath, kSettings, nullptr, on_proxy, nullptr);
}

}  // namespace shell

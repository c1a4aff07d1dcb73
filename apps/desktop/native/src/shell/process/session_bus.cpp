/*
 * Keeps a session bus address already in the environment, else looks one up and stores there
 * either the result or kNoSessionBus.
 */
#include "shell/process/session_bus.hpp"

#include <gio/gio.h>

namespace shell {

void settle_session_bus_address() {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  g_setenv("DBUS_SESSION_BUS_ADDRESS", address && *address ? address : kNoSessionBus, TRUE);
  g_free(address);
  g_clear_error(&error);
}

}  // namespace shell

#include "focus_request.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace shell::single_instance {

FocusOutcome request_focus(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (!gtk_widget_get_visible(widget) || surface == nullptr || !gdk_window_is_visible(surface)) {
    // An iconified window is unmapped too: tell the two apart by its state.
    if (surface != nullptr && gtk_widget_get_visible(widget) &&
        (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED)) {
      return FocusOutcome::Minimized;
    }
    return FocusOutcome::Hidden;
  }
  if (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) return FocusOutcome::Minimized;
  if (gtk_window_is_active(window)) return FocusOutcome::AlreadyActive;

  // Window managers that prevent focus stealing compare the request's time
  // with the user's last action; the server's current time is always newer,
  // which stands for the user's launch that brought us here.
  guint32 stamp = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_WINDOW(surface)) stamp = gdk_x11_get_server_time(surface);
#endif
  gtk_window_present_with_time(window, stamp);
  return FocusOutcome::Raised;
}

}  // namespace shell::single_instance

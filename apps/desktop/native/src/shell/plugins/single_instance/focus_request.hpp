#pragma once
// Asking a window to come forward when a later launch arrives.
#include <gtk/gtk.h>

namespace shell::single_instance {

enum class FocusOutcome { Raised, AlreadyActive, Hidden, Minimized };

// Brings `window` to the front only when it is shown and not minimized: a
// minimized window is not restored and a hidden one is not shown, since the
// user put them there.
FocusOutcome request_focus(GtkWindow* window);

}  // namespace shell::single_instance

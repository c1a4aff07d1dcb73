#pragma once
// A start-up that cannot go on tells the user why in a window, not only on the error stream, which a
// program started from its menu entry shows nobody. The window is a plain dialog, made whether or not
// GTK was started yet; without a display the error stream is all there is.
#include <string>

namespace shell {

struct StartupFailure {
  std::string title;     // the dialog's window title (the program's name)
  std::string heading;   // what did not happen, in a few words
  std::string reason;    // why, and what the user can do
  std::string log_line;  // the line written to the error stream
};

// The operating system's reason for `err`, in French for the failures a start-up meets (a folder that
// cannot be written, a full disk), else the system's own text.
std::string os_reason(int err);

// Writes the line, shows the dialog until it is closed, then ends the process with `status`.
[[noreturn]] void fail_at_start(const StartupFailure& failure, int status);

}  // namespace shell

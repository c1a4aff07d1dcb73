#pragma once
// WebKit runs each page and the storage behind it in helper processes of ours. Once the web context is
// released they finish what they were given and end; the program waits for that, within a bound.
#include <sys/types.h>

#include <chrono>
#include <string_view>
#include <vector>

namespace shell {

// Whether a process name (as /proc/<pid>/stat gives it, at most 15 bytes) is one of WebKit's helpers or
// the sandbox that wraps them. Anything else a child of ours may be (a browser opened from a link) is not
// waited for.
bool is_webkit_helper(std::string_view name);

// This process's WebKit helpers that have not ended (one that ended and is not reaped yet counts as ended).
std::vector<pid_t> live_helpers();

// Runs the default main context (so GLib reaps the helpers and WebKit hears of their end) until no helper
// is left or `bound` has passed; answers whether none is left.
bool wait_for_helpers(std::chrono::milliseconds bound);

}  // namespace shell

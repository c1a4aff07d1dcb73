#pragma once
// WebKit runs each page and the storage behind it in helper processes of ours. Once the web context is
// released they finish what they were given and end; the program waits for that, within a bound.
#include <sys/types.h>

#include <chrono>
#include <vector>

namespace shell {

// This process's children that have not ended (one that ended and is not reaped yet counts as ended).
std::vector<pid_t> live_children();

// Runs the default main context (so GLib reaps the helpers and WebKit hears of their end) until no child
// is left or `bound` has passed; answers whether none is left.
bool wait_for_children(std::chrono::milliseconds bound);

}  // namespace shell

#pragma once
// Commands that exist only in test builds, for the end-to-end suites to drive the bridge harder than the
// app's own commands can. Never compiled into release builds.
#include "shell/invocation.hpp"

namespace tolvar {

// "__test_channel_burst" {count, onMessage}: sends 0..count-1 on the channel from a worker thread, then
// answers count. "__test_emit" {event, payload}: the host emits the event to every window.
// "__test_close_window": answers, then closes the window "main" as its close button would.
// "__test_main_gaps" {run}: run true starts a 2 ms tick on the main thread; run false stops it and answers
// the longest time in milliseconds between two ticks, i.e. the longest the window could not be served.
// "__test_malloc": {held, inUse}, the bytes the C allocator took from the system and those in use.
bool test_command(shell::Invocation& call);

}  // namespace tolvar

#pragma once
// Where the session bus is, settled once while the process still has a single thread.
//
// Without DBUS_SESSION_BUS_ADDRESS, GLib finds the bus by running dbus-launch and reading its output to
// the end. Run from a library's worker thread (dconf's, at GTK's start) while WebKit starts its helper
// processes from the main thread, the helper inherits that output pipe, the read never ends, and the main
// thread's own wait for the bus blocks the program before its window shows. Looking once here, before
// any other thread exists, and writing the answer into the environment leaves nothing to run later, in
// this process or in WebKit's helpers.
namespace shell {

// Set when no session bus can be found: every later connection fails at once, without running anything.
inline constexpr const char* kNoSessionBus = "disabled:";

// Fills in DBUS_SESSION_BUS_ADDRESS when it is not set (the bus found, or kNoSessionBus). Call before
// any thread starts.
void settle_session_bus_address();

}  // namespace shell

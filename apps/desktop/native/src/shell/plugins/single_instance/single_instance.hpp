#pragma once
// One running instance per application and user. Called while the
// application is being built, before GTK starts: a later launch hands its
// arguments and working directory to the running instance and the process
// ends with status 0 right there, so it never needs a display.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instance_server.hpp"

namespace shell::single_instance {

// Arguments (program path first) and working directory of a later launch, as
// UTF-8 text (bytes that are not are replaced, never refused).
using LaterLaunch = std::function<void(std::vector<std::string> args, std::string cwd)>;

// Takes the lock for `identifier` or forwards this launch (`args`, program
// path first, as raw bytes) and exits. Returns
// the server that delivers later launches to `on_later_launch` on the main
// loop; null when the lock could not be used (this instance then runs on its
// own, after a warning on the error stream).
std::unique_ptr<InstanceServer> claim_or_hand_over(const std::string& identifier,
                                                   const std::vector<std::string>& args,
                                                   LaterLaunch on_later_launch);

// The lock's socket name for this user. Test builds append the value of
// SHELL_SINGLE_INSTANCE_TEST_SUFFIX, so each test gets a lock of its own
// (and, when it is unset, a lock private to the process).
std::string lock_name(const std::string& identifier);

}  // namespace shell::single_instance

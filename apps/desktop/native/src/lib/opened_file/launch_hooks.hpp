#pragma once
// The parts of the start-up hook and the second-launch callback that deal
// with files, kept apart from the shell so they can be tested alone.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pending_open.hpp"

namespace tolvar {

// Start-up: puts the launch's Markdown file, if any, in `pending`, replacing
// what it held. A poisoned slot drops the file. Never fails.
void stash_launch_file(PendingOpen& pending, const std::vector<std::string>& args);

// Later launch: the "opened-file" payload for its arguments, relative paths
// read against its own working directory `cwd`; none when it named no
// readable Markdown file.
std::optional<std::string> later_launch_payload(const std::vector<std::string>& args, std::string_view cwd);

}  // namespace tolvar

#pragma once
// Starts a program directly (no shell ever parses anything) with the given descriptors as its standard
// input, output and error, and nothing else of the host's open files.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tolvar::claude_code {

// `program` with a slash is used as the path; a bare name is looked up in the PATH the way execvp does,
// except that a file that is not a binary or a "#!" script is refused (ENOEXEC), never handed to /bin/sh.
// The child leads a process group of its own, starts with default signal handling and an empty signal
// mask, and is killed should the calling thread (or the whole host) die before it: the tool must never
// outlive the program it answers. Returns 0 and the child's id, or the error number of the failure.
int spawn_child(const std::string& program, const std::vector<std::string>& args, int in_fd, int out_fd,
                int err_fd, pid_t& pid);

}  // namespace tolvar::claude_code

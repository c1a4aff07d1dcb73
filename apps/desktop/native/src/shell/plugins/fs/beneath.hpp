#pragma once
// Reaching a checked path by handle. The scope is tested on the path as written; the disk calls then walk it
// from a handle of the folder the grant is anchored at, never through a symbolic link (openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or one O_NOFOLLOW step per component), and act relative to the handle
// of the target's own folder. A folder swapped for a link to somewhere else after the test is then refused
// instead of followed, and what a command creates, renames or removes stays in the folder it opened.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "path_scope.hpp"

namespace shell::fs {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  int release();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The folder holding a path's last component, open, and that component's name.
struct Located {
  UniqueFd parent;
  std::string name;
};

// Opens the grant's anchor (links in it are the user's own set-up and are followed). Throws FsError.
UniqueFd open_anchor(const ResolvedPath& path, const char* action);

// Opens the folder `count` components below `from`, following no link: 0 and the errno when it fails (ELOOP
// for a link met on the way).
int open_dir_below(int from, const std::vector<std::string>& components, size_t count, UniqueFd& out);

// Opens the path's last component with `flags` (O_NOFOLLOW is added): a final link fails with ELOOP.
int open_below(int from, const std::vector<std::string>& components, int flags, UniqueFd& out);

// The target's folder by handle: 0, or the errno of a failed walk (a missing folder: ENOENT, ENOTDIR). Throws
// "forbidden path: …" when a link lies on the way or the path is the anchor itself.
int try_locate(const ResolvedPath& path, Located& out);

// The target's folder by handle. Throws FsError: "forbidden path: …" when a link lies on the way, else
// "<action> « path » : reason". The anchor itself is never a target.
Located locate(const ResolvedPath& path, const char* action);

// Opens the located name itself with `flags` (O_NOFOLLOW and O_CLOEXEC added). Throws "forbidden path: …" when
// it is a link (whatever errno the open gave for it), else the action's error.
UniqueFd open_located(const Located& at, const ResolvedPath& path, int flags, const char* action);

// A test seam: called with the step's name ("resolved": scope checked, nothing opened yet; "opened": the
// target's folder is open, nothing done in it yet; "prepared": a batch's temporary files are written, none
// committed). Empty in the program.
using PausePoint = std::function<void(std::string_view step)>;
void set_pause_point(PausePoint pause);
void pause_at(std::string_view step);

// Tests run the component-by-component walk too, as on a kernel without openat2.
void set_step_walk(bool on);

}  // namespace shell::fs

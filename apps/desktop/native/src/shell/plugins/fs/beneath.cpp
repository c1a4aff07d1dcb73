#include "beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "fs_error.hpp"

namespace shell::fs {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

int UniqueFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

// Set once openat2 answered ENOSYS (an older kernel, or a sandbox that filters it): the walk goes step by step.
std::atomic<bool> no_openat2{false};

// Lookups tried again when a rename raced them, before the step-by-step walk takes over.
constexpr int kRacedLookups = 16;

// The new descriptor, or -1 with errno (EAGAIN: renames kept racing the lookup).
int openat2_beneath(int from, const std::string& rel, int flags) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  long fd = -1;
  // EAGAIN: a rename elsewhere on the file system raced the lookup and the kernel asks for another try.
  for (int attempt = 0; attempt < kRacedLookups; ++attempt) {
    fd = syscall(SYS_openat2, from, rel.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != EAGAIN) break;
  }
  return static_cast<int>(fd);
}

std::string joined(const std::vector<std::string>& components, size_t count) {
  std::string rel;
  for (size_t i = 0; i < count; ++i) {
    if (i) rel += '/';
    rel += components[i];
  }
  return rel;
}

// One O_NOFOLLOW step per component, each relative to the folder opened before it.
int walk(int from, const std::vector<std::string>& components, size_t count, int last_flags, UniqueFd& out) {
  UniqueFd current;
  int at = from;
  for (size_t i = 0; i < count; ++i) {
    const bool last = i + 1 == count;
    const int flags = last ? last_flags : O_RDONLY | O_DIRECTORY;
    int fd = openat(at, components[i].c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
      int err = errno;
      struct stat st {};
      // With O_DIRECTORY a link fails as "not a folder": it is a link, told as one.
      if (err == ENOTDIR && fstatat(at, components[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return ELOOP;
      return err;
    }
    current = UniqueFd(fd);
    at = fd;
  }
  out = std::move(current);
  return 0;
}

int open_path(int from, const std::vector<std::string>& components, size_t count, int flags, UniqueFd& out) {
  if (count == 0) {
    int fd = openat(from, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    out = UniqueFd(fd);
    return 0;
  }
  if (!no_openat2.load(std::memory_order_relaxed)) {
    // RESOLVE_NO_SYMLINKS covers the last component too, as ELOOP (O_NOFOLLOW would make it ENOTDIR).
    int fd = openat2_beneath(from, joined(components, count), flags);
    if (fd >= 0) {
      out = UniqueFd(fd);
      return 0;
    }
    if (errno == ENOSYS)
      no_openat2.store(true, std::memory_order_relaxed);
    else if (errno != EAGAIN)
      return errno;
    // No openat2, or renames kept racing its lookup: step by step instead, which they cannot make retry.
  }
  return walk(from, components, count, flags, out);
}

std::mutex pause_mutex;
PausePoint pause_point;

}  // namespace

int open_dir_below(int from, const std::vector<std::string>& components, size_t count, UniqueFd& out) {
  return open_path(from, components, count, O_RDONLY | O_DIRECTORY, out);
}

int open_below(int from, const std::vector<std::string>& components, int flags, UniqueFd& out) {
  return open_path(from, components, components.size(), flags, out);
}

UniqueFd open_anchor(const ResolvedPath& path, const char* action) {
  int fd = open(path.anchor.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw_errno(action, path.lexical, errno);
  return UniqueFd(fd);
}

int try_locate(const ResolvedPath& path, Located& out) {
  if (path.below.empty()) throw_forbidden(path.lexical);
  pause_at("resolved");
  int fd = open(path.anchor.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  UniqueFd anchor(fd);
  int err = open_dir_below(anchor.get(), path.below, path.below.size() - 1, out.parent);
  if (err == ELOOP || err == EXDEV) throw_forbidden(path.lexical);
  if (err) return err;
  out.name = path.below.back();
  pause_at("opened");
  return 0;
}

Located locate(const ResolvedPath& path, const char* action) {
  Located out;
  if (int err = try_locate(path, out)) throw_errno(action, path.lexical, err);
  return out;
}

UniqueFd open_located(const Located& at, const ResolvedPath& path, int flags, const char* action) {
  int fd = openat(at.parent.get(), at.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return UniqueFd(fd);
  int err = errno;
  struct stat st {};
  // With O_DIRECTORY a link fails as "not a folder", with O_PATH it would open as itself: told apart here.
  if (err == ELOOP || (fstatat(at.parent.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)))
    throw_forbidden(path.lexical);
  throw_errno(action, path.lexical, err);
}

void set_step_walk(bool on) { no_openat2.store(on, std::memory_order_relaxed); }

void set_pause_point(PausePoint pause) {
  std::lock_guard lock(pause_mutex);
  pause_point = std::move(pause);
}

void pause_at(std::string_view step) {
  PausePoint pause;
  {
    std::lock_guard lock(pause_mutex);
    pause = pause_point;
  }
  if (pause) pause(step);
}

}  // namespace shell::fs

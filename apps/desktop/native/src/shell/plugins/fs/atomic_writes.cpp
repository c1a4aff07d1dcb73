// Writes that replace a file whole and removals that never take another program's save: each works in the
// handle of the target's folder, so its temporary and set-aside files are made, renamed and removed in the
// very folder it checked, whatever is renamed around it meanwhile.
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <thread>

#include "beneath.hpp"
#include "file_ops.hpp"
#include "fs_error.hpp"
#include "hidden_names.hpp"
#include "shell/text/utf8.hpp"

namespace shell::fs {

namespace {

// Temporary files of one batch written and flushed at once.
constexpr size_t kFlushesAtOnce = 8;
// Folders of one batch open at once.
constexpr size_t kFoldersAtOnce = 64;

uint64_t random64() { return (static_cast<uint64_t>(g_random_int()) << 32) | g_random_int(); }

// A written and flushed temporary file in its folder, not yet under the target's name.
struct TempFile {
  std::shared_ptr<UniqueFd> dir;
  std::string temp;
  FileInfo info;
};

// Refuses a folder or a link at the target; a regular file there keeps its mode.
TempFile write_temp(std::shared_ptr<UniqueFd> dir, const std::string& name, const std::string& shown,
                    std::string_view bytes, const char* action) {
  const int dirfd = dir->get();
  struct stat existing {};
  bool replacing = fstatat(dirfd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (replacing && S_ISDIR(existing.st_mode)) throw_errno(action, shown, EISDIR);
  if (replacing && S_ISLNK(existing.st_mode)) throw_forbidden(shown);

  // Created with 0666 so the umask applies as it would for a new file; a replaced file keeps its mode.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = temp_name(name, random64());
    fd = openat(dirfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) throw_errno(action, shown, errno);
  }
  if (fd < 0) throw_errno(action, shown, EEXIST);

  auto fail = [&](int err) {
    if (fd >= 0) close(fd);
    unlinkat(dirfd, temp.c_str(), 0);
    throw_errno(action, shown, err);
  };
  if (replacing && S_ISREG(existing.st_mode) && fchmod(fd, existing.st_mode & 07777) != 0) fail(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) fail(errno);
  // The file's own size and time, before anyone else can reach it: the rename keeps both.
  struct stat written {};
  if (fstat(fd, &written) != 0) fail(errno);
  int closed = close(fd);
  fd = -1;
  if (closed != 0) fail(errno);
  return {std::move(dir), temp, info_of(written)};
}

bool same_file_state(const struct stat& st, uint64_t size, int64_t mtime_ms) {
  if (!S_ISREG(st.st_mode)) return false;
  FileInfo now = info_of(st);
  return now.size == size && now.mtime_ms == mtime_ms;
}

// The file `name` in the folder has this size, time and (when given) text hash.
bool same_file(int dirfd, const std::string& name, uint64_t size, int64_t mtime_ms,
               const std::optional<std::string>& hash) {
  struct stat st {};
  if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !same_file_state(st, size, mtime_ms)) return false;
  if (!hash) return true;
  int fd = openat(dirfd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  UniqueFd file(fd);
  try {
    return text_content_hash(read_open_file(file.get(), name)) == *hash;
  } catch (const std::exception&) {
    return false;
  }
}

// Gives `from` the name `to` in the same folder only when no entry has it: 0, or the errno (EEXIST when taken).
int rename_no_replace(int dirfd, const std::string& from, const std::string& to) {
  if (renameat2(dirfd, from.c_str(), dirfd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err != EINVAL && err != ENOSYS) return err;
  // A file system without the no-replace rename: a hard link is refused just as atomically when taken.
  if (linkat(dirfd, from.c_str(), dirfd, to.c_str(), 0) == 0) {
    unlinkat(dirfd, from.c_str(), 0);
    return 0;
  }
  err = errno;
  if (err == EEXIST) return err;
  // Neither (no hard links either): test then rename, the last resort, with a window of two system calls.
  struct stat st {};
  if (fstatat(dirfd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(dirfd, from.c_str(), dirfd, to.c_str()) == 0 ? 0 : errno;
}

// Puts the temporary file in place when the guard holds; false when it does not (the temporary file is gone).
bool commit_temp(const TempFile& temp, const std::string& name, const std::string& shown, const WriteGuard& guard,
                 const char* action) {
  const int dirfd = temp.dir->get();
  auto drop = [&] { unlinkat(dirfd, temp.temp.c_str(), 0); };
  switch (guard.kind) {
    case WriteGuard::Kind::Absent: {
      int err = rename_no_replace(dirfd, temp.temp, name);
      if (err == 0) return true;
      drop();
      if (err == EEXIST) return false;
      throw_errno(action, shown, err);
    }
    case WriteGuard::Kind::Unchanged: {
      // Checked right before the rename: the window left is this check, not the caller's whole pass.
      if (!same_file(dirfd, name, guard.size, guard.mtime_ms, guard.hash)) {
        drop();
        return false;
      }
      break;
    }
    case WriteGuard::Kind::Anything:
      break;
  }
  // A link put at the name meanwhile is replaced itself: a rename never writes through one.
  if (renameat(dirfd, temp.temp.c_str(), dirfd, name.c_str()) != 0) {
    int err = errno;
    drop();
    throw_errno(action, shown, err);
  }
  return true;
}

// One batch's folder handles, shared by the files written into each folder.
class FolderHandles {
 public:
  size_t count() const { return folders_.size(); }
  bool holds(const ResolvedPath& path) const { return folders_.count(key_of(path)) > 0; }

  // The target's folder (opened once per folder) and name; throws FsError.
  std::shared_ptr<UniqueFd> open(const ResolvedPath& path, std::string& name) {
    std::string key = key_of(path);
    if (auto it = folders_.find(key); it != folders_.end()) {
      name = path.below.back();
      return it->second;
    }
    Located at = locate(path, "Écriture impossible de");
    name = std::move(at.name);
    auto fd = std::make_shared<UniqueFd>(std::move(at.parent));
    folders_.emplace(std::move(key), fd);
    return fd;
  }

 private:
  static std::string key_of(const ResolvedPath& path) {
    std::string key = path.anchor;
    for (size_t i = 0; i + 1 < path.below.size(); ++i) key += "/" + path.below[i];
    return key;
  }

  std::map<std::string, std::shared_ptr<UniqueFd>> folders_;
};

// One file of a batch: its folder's handle (none when it could not be opened) and its name there.
struct Target {
  std::shared_ptr<UniqueFd> dir;
  std::string name;
};

// Writes `targets.size()` files from `begin`: every temporary file first, a few at once (concurrent flushes
// share the file system's journal commits, where one after the other each waits for its own), then, in
// order, each takes its name where its guard still holds, in the folder its temporary file is in.
void write_part(const std::vector<GuardedWrite>& writes, size_t begin, const std::vector<Target>& targets,
                std::vector<GuardedWriteResult>& out) {
  const char* action = "Écriture impossible de";
  const size_t count = targets.size();
  std::vector<std::optional<TempFile>> temps(count);
  std::atomic<size_t> next{0};
  auto prepare = [&] {
    for (size_t k; (k = next.fetch_add(1)) < count;) {
      const GuardedWrite& w = writes[begin + k];
      const Target& t = targets[k];
      if (!t.dir) continue;
      try {
        if (w.guard.kind == WriteGuard::Kind::Absent) {
          // Taken already: nothing to write (the final rename tests again, without a window).
          struct stat st {};
          if (fstatat(t.dir->get(), t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            out[begin + k].status = GuardedWriteResult::Status::Exists;
            continue;
          }
        }
        temps[k] = write_temp(t.dir, t.name, w.path.lexical, w.bytes, action);
      } catch (const std::exception& e) {
        out[begin + k].status = GuardedWriteResult::Status::Failed;
        out[begin + k].error = e.what();
      }
    }
  };
  const size_t helpers = count == 0 ? 0 : std::min<size_t>(kFlushesAtOnce, count) - 1;
  std::vector<std::thread> threads;
  for (size_t t = 0; t < helpers; ++t) threads.emplace_back(prepare);
  prepare();
  for (auto& t : threads) t.join();
  pause_at("prepared");

  std::vector<std::shared_ptr<UniqueFd>> written_in;
  for (size_t k = 0; k < count; ++k) {
    if (!temps[k]) continue;
    const GuardedWrite& w = writes[begin + k];
    GuardedWriteResult& r = out[begin + k];
    try {
      if (!commit_temp(*temps[k], targets[k].name, w.path.lexical, w.guard, action)) {
        r.status = w.guard.kind == WriteGuard::Kind::Absent ? GuardedWriteResult::Status::Exists
                                                            : GuardedWriteResult::Status::Changed;
        continue;
      }
      r.status = GuardedWriteResult::Status::Written;
      r.info = temps[k]->info;
      if (std::find(written_in.begin(), written_in.end(), temps[k]->dir) == written_in.end())
        written_in.push_back(temps[k]->dir);
    } catch (const std::exception& e) {
      r.status = GuardedWriteResult::Status::Failed;
      r.error = e.what();
    }
  }
  // Each folder once, after all its files: the renames must reach the disk too.
  for (const auto& dir : written_in) fsync(dir->get());
}

}  // namespace

FileInfo write_file_atomic(const ResolvedPath& path, std::string_view bytes) {
  const char* action = "Écriture impossible de";
  Located at = locate(path, action);
  auto dir = std::make_shared<UniqueFd>(std::move(at.parent));
  TempFile temp = write_temp(dir, at.name, path.lexical, bytes, action);
  commit_temp(temp, at.name, path.lexical, {}, action);
  // The rename must reach the disk too, or a crash could bring the old name back.
  fsync(dir->get());
  return temp.info;
}

std::vector<GuardedWriteResult> write_files_guarded(const std::vector<GuardedWrite>& writes) {
  std::vector<GuardedWriteResult> out(writes.size());
  // A batch across many folders is written a part at a time, so its folder handles stay well within the
  // process's limit of open files.
  for (size_t begin = 0; begin < writes.size();) {
    FolderHandles folders;
    std::vector<Target> targets;
    size_t end = begin;
    for (; end < writes.size() && (folders.count() < kFoldersAtOnce || folders.holds(writes[end].path)); ++end) {
      Target t;
      try {
        t.dir = folders.open(writes[end].path, t.name);
      } catch (const std::exception& e) {
        out[end].status = GuardedWriteResult::Status::Failed;
        out[end].error = e.what();
      }
      targets.push_back(std::move(t));
    }
    write_part(writes, begin, targets, out);
    begin = end;
  }
  return out;
}

std::optional<std::string> text_content_hash(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return std::nullopt;
  uint32_t h = 5381;
  uint64_t units = 0;
  auto add = [&](uint32_t unit) {
    h = h * 33 + unit;
    ++units;
  };
  for (size_t i = 0; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    uint32_t cp;
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    i += static_cast<size_t>(len);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      add(0xD800 + (cp >> 10));
      add(0xDC00 + (cp & 0x3FF));
    } else {
      add(cp);
    }
  }
  return std::to_string(h) + ":" + std::to_string(units);
}

RemoveOutcome remove_file_if_unchanged(const ResolvedPath& path, uint64_t size, int64_t mtime_ms,
                                       const std::optional<std::string>& hash) {
  const char* action = "Suppression impossible de";
  Located at;
  if (int err = try_locate(path, at)) {
    if (err == ENOENT || err == ENOTDIR) return RemoveOutcome::Absent;
    throw_errno(action, path.lexical, err);
  }
  const int dirfd = at.parent.get();
  const std::string& name = at.name;
  struct stat st {};
  if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return RemoveOutcome::Absent;
    throw_errno(action, path.lexical, errno);
  }
  if (!same_file_state(st, size, mtime_ms)) return RemoveOutcome::Changed;

  std::string aside;
  int err = EEXIST;
  for (int attempt = 0; attempt < 16 && err == EEXIST; ++attempt) {
    aside = aside_name(name, random64());
    err = rename_no_replace(dirfd, name, aside);
  }
  if (err == ENOENT) return RemoveOutcome::Absent;
  if (err != 0) throw_errno(action, path.lexical, err);

  // What was moved is exactly what would be removed: judged here, no save can land on it any more.
  if (same_file(dirfd, aside, size, mtime_ms, hash)) {
    if (unlinkat(dirfd, aside.c_str(), 0) != 0) {
      int e = errno;
      rename_no_replace(dirfd, aside, name);
      throw_errno(action, path.lexical, e);
    }
    return RemoveOutcome::Removed;
  }
  if (rename_no_replace(dirfd, aside, name) != 0) {
    // A new file took the name meanwhile: the moved one stays visible beside it, never hidden or lost.
    const Leftover moved{Leftover::Kind::Aside, name};
    for (int n = 1; n < 1000; ++n)
      if (rename_no_replace(dirfd, aside, recovered_name(moved, n)) != EEXIST) break;
  }
  return RemoveOutcome::Changed;
}

}  // namespace shell::fs

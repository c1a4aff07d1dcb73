#include "file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "fs_error.hpp"
#include "utf8.hpp"

namespace shell::fs {

namespace {

// Temporary files of one batch written and flushed at once.
constexpr size_t kFlushesAtOnce = 8;

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

std::string parent_of(const std::string& absolute) {
  auto slash = absolute.rfind('/');
  return slash == 0 ? "/" : absolute.substr(0, slash);
}

std::string name_of(const std::string& absolute) { return absolute.substr(absolute.rfind('/') + 1); }

void remove_tree_at(int dirfd, const std::string& name, const std::string& shown) {
  int fd = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw_errno("Suppression impossible de", shown, errno);
  DIR* dir = fdopendir(fd);
  if (!dir) {
    int err = errno;
    close(fd);
    throw_errno("Suppression impossible de", shown, err);
  }
  std::vector<std::pair<std::string, bool>> children;
  errno = 0;
  while (dirent* e = readdir(dir)) {
    std::string child = e->d_name;
    if (child == "." || child == "..") continue;
    struct stat st {};
    if (fstatat(fd, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      int err = errno;
      closedir(dir);
      throw_errno("Suppression impossible de", shown + "/" + child, err);
    }
    children.emplace_back(std::move(child), S_ISDIR(st.st_mode));
  }
  for (const auto& [child, is_dir] : children) {
    if (is_dir) {
      try {
        remove_tree_at(fd, child, shown + "/" + child);
      } catch (...) {
        closedir(dir);
        throw;
      }
    } else if (unlinkat(fd, child.c_str(), 0) != 0 && errno != ENOENT) {
      int err = errno;
      closedir(dir);
      throw_errno("Suppression impossible de", shown + "/" + child, err);
    }
  }
  closedir(dir);
  if (unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) != 0) throw_errno("Suppression impossible de", shown, errno);
}

FileInfo info_of(const struct stat& st) {
  return {S_ISREG(st.st_mode), S_ISDIR(st.st_mode), S_ISLNK(st.st_mode), static_cast<uint64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000};
}

}  // namespace

bool path_exists(const ResolvedPath& path) {
  struct stat st {};
  if (lstat(path.real.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  throw_errno("Accès impossible à", path.lexical, errno);
}

void make_dir(const ResolvedPath& path, bool recursive) {
  if (!recursive) {
    if (mkdir(path.real.c_str(), 0777) != 0) throw_errno("Création impossible du dossier", path.lexical, errno);
    return;
  }
  auto parts = split_path(path.real);
  std::string current;
  for (const auto& part : parts) {
    current += "/" + part;
    if (mkdir(current.c_str(), 0777) == 0) continue;
    int err = errno;
    struct stat st {};
    if (err == EEXIST && stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    throw_errno("Création impossible du dossier", path.lexical, err == EEXIST ? ENOTDIR : err);
  }
}

std::vector<DirEntry> read_dir(const ResolvedPath& path) {
  int fd = open(path.real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw_errno("Lecture impossible du dossier", path.lexical, errno);
  DIR* dir = fdopendir(fd);
  if (!dir) {
    int err = errno;
    close(fd);
    throw_errno("Lecture impossible du dossier", path.lexical, err);
  }
  std::vector<DirEntry> out;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !is_valid_utf8(name)) continue;
    struct stat st {};
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished meanwhile
    out.push_back({std::move(name), info_of(st)});
  }
  closedir(dir);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::string read_regular_file(const ResolvedPath& path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below like any non-regular file.
  Fd fd(open(path.real.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (fd.fd < 0) throw_errno("Lecture impossible de", path.lexical, errno);
  struct stat st {};
  if (fstat(fd.fd, &st) != 0) throw_errno("Lecture impossible de", path.lexical, errno);
  if (!S_ISREG(st.st_mode))
    throw FsError("Lecture impossible de « " + path.lexical + " » : ce n'est pas un fichier ordinaire");
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd.fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno("Lecture impossible de", path.lexical, errno);
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::string read_text_file(const ResolvedPath& path) {
  std::string bytes = read_regular_file(path);
  if (!is_valid_utf8(bytes))
    throw FsError("Lecture impossible de « " + path.lexical + " » : le fichier n'est pas un texte UTF-8 valide");
  return bytes;
}

namespace {

// A written and flushed temporary file beside its target, not yet under the target's name.
struct TempFile {
  std::string path;
  FileInfo info;
};

// Refuses a folder at the target; `replaced` receives what is there now (a regular file keeps its mode).
TempFile write_temp(const ResolvedPath& path, std::string_view bytes, const char* action) {
  const std::string dir = parent_of(path.real);
  const std::string name = name_of(path.real);

  struct stat existing {};
  bool replacing = stat(path.real.c_str(), &existing) == 0;
  if (replacing && S_ISDIR(existing.st_mode)) throw_errno(action, path.lexical, EISDIR);

  // Created with 0666 so the umask applies as it would for a new file; a replaced file keeps its mode.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char suffix[16];
    g_snprintf(suffix, sizeof suffix, "%08x", g_random_int());
    temp = dir + "/." + name + ".tmp-" + suffix;
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) throw_errno(action, path.lexical, errno);
  }
  if (fd < 0) throw_errno(action, path.lexical, EEXIST);

  auto fail = [&](int err) {
    if (fd >= 0) close(fd);
    unlink(temp.c_str());
    throw_errno(action, path.lexical, err);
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
  return {temp, info_of(written)};
}

void sync_dir(const std::string& dir) {
  // The renames must reach the disk too, or a crash could bring the old names back.
  Fd dirfd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirfd.fd >= 0) fsync(dirfd.fd);
}

bool same_file_state(const struct stat& st, uint64_t size, int64_t mtime_ms) {
  if (!S_ISREG(st.st_mode)) return false;
  FileInfo now = info_of(st);
  return now.size == size && now.mtime_ms == mtime_ms;
}

// The file at `path` has this size, time and (when given) text hash.
bool same_file(const std::string& path, uint64_t size, int64_t mtime_ms, const std::optional<std::string>& hash) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !same_file_state(st, size, mtime_ms)) return false;
  if (!hash) return true;
  try {
    return text_content_hash(read_regular_file({path, path})) == *hash;
  } catch (const std::exception&) {
    return false;
  }
}

// Gives `from` the name `to` only when no entry has it: 0, or the errno (EEXIST when taken).
int rename_no_replace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err != EINVAL && err != ENOSYS) return err;
  // A file system without the no-replace rename: a hard link is refused just as atomically when taken.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return 0;
  }
  err = errno;
  if (err == EEXIST) return err;
  // Neither (no hard links either): test then rename, the last resort, with a window of two system calls.
  struct stat st {};
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Puts the temporary file in place when the guard holds; false when it does not (the temporary file is gone).
bool commit_temp(const TempFile& temp, const ResolvedPath& path, const WriteGuard& guard, const char* action) {
  auto drop = [&] { unlink(temp.path.c_str()); };
  switch (guard.kind) {
    case WriteGuard::Kind::Absent: {
      int err = rename_no_replace(temp.path, path.real);
      if (err == 0) return true;
      drop();
      if (err == EEXIST) return false;
      throw_errno(action, path.lexical, err);
    }
    case WriteGuard::Kind::Unchanged: {
      // Checked right before the rename: the window left is this check, not the caller's whole pass.
      if (!same_file(path.real, guard.size, guard.mtime_ms, guard.hash)) {
        drop();
        return false;
      }
      break;
    }
    case WriteGuard::Kind::Anything:
      break;
  }
  if (rename(temp.path.c_str(), path.real.c_str()) != 0) {
    int err = errno;
    drop();
    throw_errno(action, path.lexical, err);
  }
  return true;
}

}  // namespace

FileInfo write_file_atomic(const ResolvedPath& path, std::string_view bytes) {
  const char* action = "Écriture impossible de";
  TempFile temp = write_temp(path, bytes, action);
  commit_temp(temp, path, {}, action);
  sync_dir(parent_of(path.real));
  return temp.info;
}

std::vector<GuardedWriteResult> write_files_guarded(const std::vector<GuardedWrite>& writes) {
  const char* action = "Écriture impossible de";
  std::vector<GuardedWriteResult> out(writes.size());
  // First every temporary file is written and flushed, a few at once: concurrent flushes share the file
  // system's journal commits, where one after the other each waits for its own.
  std::vector<std::optional<TempFile>> temps(writes.size());
  std::atomic<size_t> next{0};
  auto prepare = [&] {
    for (size_t i; (i = next.fetch_add(1)) < writes.size();) {
      const GuardedWrite& w = writes[i];
      try {
        if (w.guard.kind == WriteGuard::Kind::Absent) {
          // Taken already: nothing to write (the final rename tests again, without a window).
          struct stat st {};
          if (lstat(w.path.real.c_str(), &st) == 0) {
            out[i].status = GuardedWriteResult::Status::Exists;
            continue;
          }
        }
        temps[i] = write_temp(w.path, w.bytes, action);
      } catch (const std::exception& e) {
        out[i].status = GuardedWriteResult::Status::Failed;
        out[i].error = e.what();
      }
    }
  };
  const size_t helpers = std::min<size_t>(kFlushesAtOnce, writes.size()) - (writes.empty() ? 0 : 1);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < helpers; ++t) threads.emplace_back(prepare);
  prepare();
  for (auto& t : threads) t.join();

  // Then, in order, each takes its name where its guard still holds.
  std::vector<std::string> dirs;
  for (size_t i = 0; i < writes.size(); ++i) {
    if (!temps[i]) continue;
    const GuardedWrite& w = writes[i];
    GuardedWriteResult& r = out[i];
    try {
      if (!commit_temp(*temps[i], w.path, w.guard, action)) {
        r.status = w.guard.kind == WriteGuard::Kind::Absent ? GuardedWriteResult::Status::Exists
                                                            : GuardedWriteResult::Status::Changed;
        continue;
      }
      r.status = GuardedWriteResult::Status::Written;
      r.info = temps[i]->info;
      std::string dir = parent_of(w.path.real);
      if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(std::move(dir));
    } catch (const std::exception& e) {
      r.status = GuardedWriteResult::Status::Failed;
      r.error = e.what();
    }
  }
  for (const auto& dir : dirs) sync_dir(dir);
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
  struct stat st {};
  if (lstat(path.real.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return RemoveOutcome::Absent;
    throw_errno(action, path.lexical, errno);
  }
  if (!same_file_state(st, size, mtime_ms)) return RemoveOutcome::Changed;

  const std::string dir = parent_of(path.real);
  const std::string name = name_of(path.real);
  std::string aside;
  int err = EEXIST;
  for (int attempt = 0; attempt < 16 && err == EEXIST; ++attempt) {
    char suffix[16];
    g_snprintf(suffix, sizeof suffix, "%08x", g_random_int());
    aside = dir + "/." + name + ".rm-" + suffix;
    err = rename_no_replace(path.real, aside);
  }
  if (err == ENOENT) return RemoveOutcome::Absent;
  if (err != 0) throw_errno(action, path.lexical, err);

  // What was moved is exactly what would be removed: judged here, no save can land on it any more.
  if (same_file(aside, size, mtime_ms, hash)) {
    if (unlink(aside.c_str()) != 0) {
      int e = errno;
      rename_no_replace(aside, path.real);
      throw_errno(action, path.lexical, e);
    }
    return RemoveOutcome::Removed;
  }
  if (rename_no_replace(aside, path.real) != 0) {
    // A new file took the name meanwhile: the moved one stays visible beside it, never hidden or lost.
    const std::string stem = name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0
                                 ? name.substr(0, name.size() - 3) : name;
    const std::string ext = stem.size() == name.size() ? "" : ".md";
    for (int n = 2; n < 1000; ++n) {
      if (rename_no_replace(aside, dir + "/" + stem + " (" + std::to_string(n) + ")" + ext) == 0) break;
    }
  }
  return RemoveOutcome::Changed;
}

void remove_path(const ResolvedPath& path, bool recursive) {
  struct stat st {};
  if (lstat(path.real.c_str(), &st) != 0) throw_errno("Suppression impossible de", path.lexical, errno);
  if (!S_ISDIR(st.st_mode)) {
    if (unlink(path.real.c_str()) != 0) throw_errno("Suppression impossible de", path.lexical, errno);
    return;
  }
  if (!recursive) {
    if (rmdir(path.real.c_str()) != 0) throw_errno("Suppression impossible de", path.lexical, errno);
    return;
  }
  Fd parent(open(parent_of(path.real).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.fd < 0) throw_errno("Suppression impossible de", path.lexical, errno);
  remove_tree_at(parent.fd, name_of(path.real), path.lexical);
}

FileInfo stat_path(const ResolvedPath& path) {
  struct stat st {};
  if (lstat(path.real.c_str(), &st) != 0) throw_errno("Accès impossible à", path.lexical, errno);
  return info_of(st);
}

}  // namespace shell::fs

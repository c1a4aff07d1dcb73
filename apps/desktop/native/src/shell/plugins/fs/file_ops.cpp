#include "file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "fs_error.hpp"
#include "utf8.hpp"

namespace shell::fs {

namespace {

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

void write_file_atomic(const ResolvedPath& path, std::string_view bytes) {
  const std::string dir = parent_of(path.real);
  const std::string name = name_of(path.real);
  const char* action = "Écriture impossible de";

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
  int closed = close(fd);
  fd = -1;
  if (closed != 0) fail(errno);
  if (rename(temp.c_str(), path.real.c_str()) != 0) fail(errno);
  // The rename itself must reach the disk too, or a crash could bring the old name back.
  Fd dirfd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirfd.fd >= 0) fsync(dirfd.fd);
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

#include "file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "beneath.hpp"
#include "fs_error.hpp"
#include "shell/text/utf8.hpp"

namespace shell::fs {

namespace {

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

// Opens the folder the path names, following no link on the way or at its end.
UniqueFd open_dir(const ResolvedPath& path, const char* action) {
  Located at = locate(path, action);
  return open_located(at, path, O_RDONLY | O_DIRECTORY, action);
}

}  // namespace

FileInfo info_of(const struct stat& st) {
  return {S_ISREG(st.st_mode), S_ISDIR(st.st_mode), S_ISLNK(st.st_mode), static_cast<uint64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000};
}

bool path_exists(const ResolvedPath& path) {
  const char* action = "Accès impossible à";
  Located at;
  if (int err = try_locate(path, at)) {
    if (err == ENOENT || err == ENOTDIR) return false;
    throw_errno(action, path.lexical, err);
  }
  struct stat st {};
  if (fstatat(at.parent.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  throw_errno(action, path.lexical, errno);
}

void make_dir(const ResolvedPath& path, bool recursive) {
  const char* action = "Création impossible du dossier";
  if (!recursive) {
    Located at = locate(path, action);
    if (mkdirat(at.parent.get(), at.name.c_str(), 0777) != 0) throw_errno(action, path.lexical, errno);
    return;
  }
  if (path.below.empty()) throw_forbidden(path.lexical);
  pause_at("resolved");
  // The anchor (the Documents folder) may not exist yet on a fresh account: it is made as configured.
  if (g_mkdir_with_parents(path.anchor.c_str(), 0777) != 0) throw_errno(action, path.lexical, errno);
  UniqueFd current = open_anchor(path, action);
  pause_at("opened");
  for (const auto& part : path.below) {
    if (mkdirat(current.get(), part.c_str(), 0777) != 0 && errno != EEXIST) throw_errno(action, path.lexical, errno);
    int fd = openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      int err = errno;
      struct stat st {};
      // O_PATH with O_NOFOLLOW refuses a link as "not a folder": it is a link, refused as one.
      if (fstatat(current.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        throw_forbidden(path.lexical);
      throw_errno(action, path.lexical, err);
    }
    current = UniqueFd(fd);
  }
}

std::vector<DirEntry> read_dir(const ResolvedPath& path) {
  const char* action = "Lecture impossible du dossier";
  UniqueFd fd = open_dir(path, action);
  DIR* dir = fdopendir(fd.get());
  if (!dir) throw_errno(action, path.lexical, errno);
  const int dirfd = fd.release();  // the stream owns it now
  std::vector<DirEntry> out;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !is_valid_utf8(name)) continue;
    struct stat st {};
    if (fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished meanwhile
    out.push_back({std::move(name), info_of(st)});
  }
  closedir(dir);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::string read_open_file(int fd, const std::string& shown) {
  struct stat st {};
  if (fstat(fd, &st) != 0) throw_errno("Lecture impossible de", shown, errno);
  if (!S_ISREG(st.st_mode))
    throw FsError("Lecture impossible de « " + shown + " » : ce n'est pas un fichier ordinaire");
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno("Lecture impossible de", shown, errno);
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::string read_regular_file(const ResolvedPath& path) {
  const char* action = "Lecture impossible de";
  Located at = locate(path, action);
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below like any non-regular file.
  UniqueFd file = open_located(at, path, O_RDONLY | O_NONBLOCK | O_NOCTTY, action);
  return read_open_file(file.get(), path.lexical);
}

std::string read_text_file(const ResolvedPath& path) {
  std::string bytes = read_regular_file(path);
  if (!is_valid_utf8(bytes))
    throw FsError("Lecture impossible de « " + path.lexical + " » : le fichier n'est pas un texte UTF-8 valide");
  return bytes;
}

void remove_path(const ResolvedPath& path, bool recursive) {
  const char* action = "Suppression impossible de";
  Located at = locate(path, action);
  const int dir = at.parent.get();
  const char* name = at.name.c_str();
  struct stat st {};
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) throw_errno(action, path.lexical, errno);
  if (!S_ISDIR(st.st_mode)) {
    if (unlinkat(dir, name, 0) != 0) throw_errno(action, path.lexical, errno);
    return;
  }
  if (!recursive) {
    if (unlinkat(dir, name, AT_REMOVEDIR) != 0) throw_errno(action, path.lexical, errno);
    return;
  }
  remove_tree_at(dir, at.name, path.lexical);
}

FileInfo stat_path(const ResolvedPath& path) {
  const char* action = "Accès impossible à";
  Located at = locate(path, action);
  struct stat st {};
  if (fstatat(at.parent.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    throw_errno(action, path.lexical, errno);
  return info_of(st);
}

}  // namespace shell::fs

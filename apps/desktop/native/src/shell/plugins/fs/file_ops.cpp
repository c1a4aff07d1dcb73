#include "file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "beneath.hpp"
#include "fs_error.hpp"
#include "shell/text/utf8.hpp"

namespace shell::fs {

namespace {

// One folder of a tree being removed: its name in its parent, its identity (to know it again when the walk
// climbs back to it through ".."), and the sub-folders still to remove, listed once on the way down.
struct TreeFrame {
  std::string name;
  dev_t dev;
  ino_t ino;
  std::vector<std::string> folders;
};

// The path shown for the folder `depth` levels down the walk (0: its top), made only for a message: a
// deep tree's paths kept for every level would take memory by the square of its depth.
std::string shown_at(const std::string& shown, const std::vector<TreeFrame>& path, size_t depth,
                     const std::string& child = {}) {
  std::string out = shown;
  for (size_t i = 1; i <= depth && i < path.size(); ++i) out += "/" + path[i].name;
  if (!child.empty()) out += "/" + child;
  return out;
}

[[noreturn]] void throw_removal(const std::string& shown, int err) { throw_errno("Suppression impossible de", shown, err); }

// Opens the folder `name` of `dirfd` (never through a link), unlinks everything in it that is not a folder
// and answers its frame with the sub-folders left to remove. `shown` makes the path for a message.
TreeFrame enter_folder(int dirfd, const std::string& name, const std::function<std::string(const std::string&)>& shown,
                       UniqueFd& out) {
  int fd = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw_removal(shown({}), errno);
  UniqueFd folder(fd);
  struct stat self {};
  if (fstat(folder.get(), &self) != 0) throw_removal(shown({}), errno);
  TreeFrame frame{name, self.st_dev, self.st_ino, {}};
  int list_fd = fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
  if (list_fd < 0) throw_removal(shown({}), errno);
  DIR* dir = fdopendir(list_fd);
  if (!dir) {
    int err = errno;
    close(list_fd);
    throw_removal(shown({}), err);
  }
  std::vector<std::string> files;
  while (dirent* e = readdir(dir)) {
    std::string child = e->d_name;
    if (child == "." || child == "..") continue;
    struct stat st {};
    if (fstatat(folder.get(), child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      int err = errno;
      closedir(dir);
      throw_removal(shown(child), err);
    }
    (S_ISDIR(st.st_mode) ? frame.folders : files).push_back(std::move(child));
  }
  closedir(dir);
  for (const auto& child : files)
    if (unlinkat(folder.get(), child.c_str(), 0) != 0 && errno != ENOENT) throw_removal(shown(child), errno);
  out = std::move(folder);
  return frame;
}

// Removes the folder `name` of `dirfd` with everything in it, depth first without recursion: a tree as deep
// as the page may make holds one folder open at a time and no stack frame per level. Climbing back, each
// parent is reopened through ".." and must be the very folder the walk came down through (moved elsewhere
// meanwhile, it still is; anything else stops the removal rather than act outside the tree).
void remove_tree_at(int dirfd, const std::string& name, const std::string& shown) {
  UniqueFd current;
  std::vector<TreeFrame> path;
  path.push_back(enter_folder(dirfd, name, [&](const std::string& child) { return shown_at(shown, path, 0, child); },
                              current));
  for (;;) {
    TreeFrame& top = path.back();
    const size_t depth = path.size() - 1;
    if (!top.folders.empty()) {
      std::string child = std::move(top.folders.back());
      top.folders.pop_back();
      UniqueFd sub;
      const auto shown_child = [&](const std::string& inner) {
        return shown_at(shown, path, depth, inner.empty() ? child : child + "/" + inner);
      };
      TreeFrame frame = enter_folder(current.get(), child, shown_child, sub);
      path.push_back(std::move(frame));
      current = std::move(sub);
      continue;
    }
    if (depth == 0) break;
    int fd = openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw_removal(shown_at(shown, path, depth), errno);
    UniqueFd parent(fd);
    const TreeFrame& above = path[depth - 1];
    struct stat st {};
    if (fstat(parent.get(), &st) != 0) throw_removal(shown_at(shown, path, depth - 1), errno);
    if (st.st_dev != above.dev || st.st_ino != above.ino)
      throw FsError("Suppression interrompue de « " + shown + " » : le dossier a été déplacé pendant la suppression");
    if (unlinkat(parent.get(), top.name.c_str(), AT_REMOVEDIR) != 0) throw_removal(shown_at(shown, path, depth), errno);
    path.pop_back();
    current = std::move(parent);
  }
  current = UniqueFd();
  if (unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) != 0) throw_removal(shown, errno);
}

// Opens the folder the path names, following no link on the way or at its end.
UniqueFd open_dir(const ResolvedPath& path, const char* action) {
  Located at = locate(path, action);
  return open_located(at, path, O_RDONLY | O_DIRECTORY, action);
}

std::string mib_text(uint64_t bytes) {
  const uint64_t mib = 1024 * 1024;
  return std::to_string((bytes + mib - 1) / mib) + " Mio";
}

[[noreturn]] void throw_too_large(const std::string& shown, uint64_t max_bytes) {
  throw FsError("Lecture refusée de « " + shown + " » : le fichier dépasse la taille qu'un appel peut rapporter (" +
                mib_text(max_bytes) + ")");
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

std::string read_open_file(int fd, const std::string& shown, uint64_t max_bytes) {
  struct stat st {};
  if (fstat(fd, &st) != 0) throw_errno("Lecture impossible de", shown, errno);
  if (!S_ISREG(st.st_mode))
    throw FsError("Lecture impossible de « " + shown + " » : ce n'est pas un fichier ordinaire");
  if (static_cast<uint64_t>(st.st_size) > max_bytes) throw_too_large(shown, max_bytes);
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
    // Grown since the size was read: refused all the same, without reading on.
    if (out.size() + static_cast<size_t>(n) > max_bytes) throw_too_large(shown, max_bytes);
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::string read_regular_file(const ResolvedPath& path, uint64_t max_bytes) {
  const char* action = "Lecture impossible de";
  Located at = locate(path, action);
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below like any non-regular file.
  UniqueFd file = open_located(at, path, O_RDONLY | O_NONBLOCK | O_NOCTTY, action);
  return read_open_file(file.get(), path.lexical, max_bytes);
}

std::string read_text_file(const ResolvedPath& path, uint64_t max_bytes) {
  std::string bytes = read_regular_file(path, max_bytes);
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

#include "leftover_sweep.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "beneath.hpp"
#include "fs_error.hpp"
#include "hidden_names.hpp"

namespace shell::fs {

namespace {

// Recovered names tried before a file is left where it is (still hidden, for a later sweep).
constexpr int kRecoveredNamesTried = 1000;

struct Entry {
  std::string name;
  mode_t mode;
};

// The folder's entries, sorted by name so a sweep's answer does not depend on the file system's order.
std::vector<Entry> entries_of(int dirfd) {
  std::vector<Entry> out;
  int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return out;
  }
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    out.push_back({std::move(name), st.st_mode});
  }
  closedir(dir);
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return out;
}

class Sweep {
 public:
  explicit Sweep(SweepResult& result) : result_(result) {}

  // Depth first, without recursion (a tree may be as deep as the page's mkdir makes it): each folder's
  // files in name order, then its sub-folders. A sub-folder is opened only when its turn comes, from its
  // parent's handle, which stays open while sub-folders of it wait.
  void folder(int dirfd, const std::string& shown) {
    struct Pending {
      std::shared_ptr<UniqueFd> parent;
      std::string name;
      std::string shown;
    };
    int top = fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
    if (top < 0) return;
    std::vector<Pending> pending;
    auto current = std::make_shared<UniqueFd>(top);
    std::string at_shown = shown;
    for (;;) {
      std::vector<Pending> subs;
      for (const auto& e : entries_of(current->get())) {
        if (S_ISDIR(e.mode)) {
          subs.push_back({current, e.name, at_shown + "/" + e.name});
          continue;
        }
        if (!S_ISREG(e.mode)) continue;
        if (auto leftover = classify_leftover(e.name)) file(current->get(), e.name, *leftover, at_shown);
      }
      pending.insert(pending.end(), std::make_move_iterator(subs.rbegin()), std::make_move_iterator(subs.rend()));
      current.reset();
      for (;;) {
        if (pending.empty()) return;
        Pending next = std::move(pending.back());
        pending.pop_back();
        // O_NOFOLLOW: a folder swapped for a link since the listing is not entered.
        int fd = openat(next.parent->get(), next.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        current = std::make_shared<UniqueFd>(fd);
        at_shown = std::move(next.shown);
        break;
      }
    }
  }

 private:
  void file(int dirfd, const std::string& name, const Leftover& leftover, const std::string& shown) {
    if (leftover.kind == Leftover::Kind::Temp) {
      if (unlinkat(dirfd, name.c_str(), 0) == 0) result_.removed.push_back(shown + "/" + name);
      return;
    }
    if (leftover.kind == Leftover::Kind::Aside) {
      int err = renameat2(dirfd, name.c_str(), dirfd, leftover.original.c_str(), RENAME_NOREPLACE);
      if (err == 0) {
        result_.restored.push_back(shown + "/" + leftover.original);
        return;
      }
      if (errno != EEXIST) return;
    }
    for (int attempt = 1; attempt <= kRecoveredNamesTried; ++attempt) {
      const std::string visible = recovered_name(leftover, attempt);
      if (renameat2(dirfd, name.c_str(), dirfd, visible.c_str(), RENAME_NOREPLACE) == 0) {
        result_.kept.push_back(shown + "/" + visible);
        return;
      }
      if (errno != EEXIST) return;
    }
  }

  SweepResult& result_;
};

}  // namespace

SweepResult sweep_leftovers(const ResolvedPath& path) {
  const char* action = "Lecture impossible du dossier";
  Located at = locate(path, action);
  UniqueFd root = open_located(at, path, O_PATH | O_DIRECTORY, action);
  SweepResult result;
  Sweep(result).folder(root.get(), path.lexical);
  return result;
}

}  // namespace shell::fs

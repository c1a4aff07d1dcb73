#include "tree_watcher.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fs_error.hpp"

namespace shell::fs {

namespace {

constexpr uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                              IN_DELETE_SELF | IN_MOVE_SELF;

std::string child(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

// The names of the sub-folders of an open folder (links are not folders here).
std::vector<std::string> sub_folders(int dirfd, std::vector<std::string>* all) {
  std::vector<std::string> subs;
  int fd = openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return subs;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return subs;
  }
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) subs.push_back(name);
    if (all) all->push_back(std::move(name));
  }
  closedir(dir);
  return subs;
}

}  // namespace

TreeWatcher::TreeWatcher(Located root, std::string shown_root, bool recursive, Sink sink, GMainContext* context,
                         WatchFold::Limits fold)
    : root_(std::move(root)),
      shown_root_(std::move(shown_root)),
      recursive_(recursive),
      sink_(std::move(sink)),
      context_(context),
      fold_(fold) {
  UniqueFd handle;
  if (open_root(handle) != 0) throw_errno("Surveillance impossible de", shown_root_, errno);
  struct stat st {};
  if (fstat(handle.get(), &st) != 0) throw_errno("Surveillance impossible de", shown_root_, errno);
  // O_PATH with O_NOFOLLOW opens a link as itself: never watched through.
  if (S_ISLNK(st.st_mode)) throw_errno("Surveillance impossible de", shown_root_, ELOOP);
  root_is_folder_ = S_ISDIR(st.st_mode);
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) throw_errno("Surveillance impossible de", shown_root_, errno);
  int wd = add_watch(handle.get(), 0);
  if (wd < 0) {
    int err = errno;
    close(fd_);
    // For inotify, ENOSPC is the per-user watch limit, not a full disk.
    if (err == ENOSPC)
      throw FsError("Surveillance impossible de « " + shown_root_ + " » : limite de surveillance du système atteinte");
    throw_errno("Surveillance impossible de", shown_root_, err);
  }
  folders_[wd] = "";
  if (root_is_folder_ && recursive_)
    for (const auto& s : sub_folders(handle.get(), nullptr)) add_folder(s, false);
  source_ = g_unix_fd_source_new(fd_, static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP));
  g_source_set_callback(source_, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(&on_readable)), this,
                        nullptr);
  g_source_attach(source_, context);
}

int TreeWatcher::open_root(UniqueFd& out) const {
  int fd = openat(root_.parent.get(), root_.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  out = UniqueFd(fd);
  return 0;
}

int TreeWatcher::add_watch(int fd, uint32_t extra) {
  // inotify takes a path: the handle's own entry in /proc names exactly the folder opened, wherever it is now.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return inotify_add_watch(fd_, self.c_str(), kChanges | extra);
}

TreeWatcher::~TreeWatcher() {
  if (fold_tick_) {
    g_source_destroy(fold_tick_);
    g_source_unref(fold_tick_);
  }
  if (source_) {
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  if (fd_ >= 0) close(fd_);
}

std::string TreeWatcher::shown(const std::string& rel) const {
  return rel.empty() ? shown_root_ : shown_root_ + "/" + rel;
}

void TreeWatcher::emit(const char* kind, std::vector<std::string> paths) {
  if (!sink_) return;
  switch (fold_.take(g_get_monotonic_time())) {
    case WatchFold::Take::send:
      sink_(WatchEvent{kind, std::move(paths)});
      return;
    case WatchFold::Take::fold:
      fold_tick_ = g_timeout_source_new(static_cast<guint>(fold_.limits().tick_us / 1000));
      g_source_set_callback(fold_tick_, &on_fold_tick, this, nullptr);
      g_source_attach(fold_tick_, context_);
      return;
    case WatchFold::Take::held:
      return;
  }
}

gboolean TreeWatcher::on_fold_tick(gpointer self) {
  auto* w = static_cast<TreeWatcher*>(self);
  const WatchFold::Tick tick = w->fold_.tick(g_get_monotonic_time());
  if (tick.rescan && w->sink_) w->sink_(WatchEvent{"rescan", {w->shown_root_}});
  if (tick.folding) return G_SOURCE_CONTINUE;
  g_source_unref(w->fold_tick_);
  w->fold_tick_ = nullptr;
  return G_SOURCE_REMOVE;
}

void TreeWatcher::add_folder(const std::string& first, bool report_content) {
  // Depth first without recursion: a tree may be as deep as the page's mkdir makes it.
  std::vector<std::string> waiting{first};
  while (!waiting.empty()) {
    const std::string rel = std::move(waiting.back());
    waiting.pop_back();
    UniqueFd root;
    UniqueFd folder;
    const std::vector<std::string> parts = split_path(rel);
    // Gone already, not a folder any more, or a link now: its removal is reported by its parent.
    if (open_root(root) != 0 || open_dir_below(root.get(), parts, parts.size(), folder) != 0) continue;
    int wd = add_watch(folder.get(), IN_ONLYDIR);
    if (wd < 0) continue;
    folders_[wd] = rel;
    std::vector<std::string> found;
    std::vector<std::string> subs = sub_folders(folder.get(), report_content ? &found : nullptr);
    for (const auto& f : found) emit("create", {shown(child(rel, f))});
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) waiting.push_back(child(rel, *it));
  }
}

void TreeWatcher::drop_subtree(const std::string& rel) {
  const std::string prefix = rel + "/";
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (it->second == rel || it->second.compare(0, prefix.size(), prefix) == 0) {
      inotify_rm_watch(fd_, it->first);
      it = folders_.erase(it);
    } else {
      ++it;
    }
  }
}

gboolean TreeWatcher::on_readable(gint, GIOCondition, gpointer self) {
  static_cast<TreeWatcher*>(self)->drain();
  return G_SOURCE_CONTINUE;
}

// One read per turn of the main loop (the descriptor stays readable while events wait): a folder filling
// with thousands of files would otherwise keep the loop here, the window's work and the page's calls
// waiting behind it.
void TreeWatcher::drain() {
  alignas(inotify_event) char buf[64 * 1024];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n <= 0) return;  // EAGAIN: all read
  // A move inside the tree arrives as MOVED_FROM then MOVED_TO with one cookie, in one read: it is reported
  // as one rename. A move whose other half is outside the tree is a removal or a creation.
  struct PendingMove {
    uint32_t cookie = 0;
    std::string rel;
    bool active = false;
  } pending;
  auto flush_pending = [&] {
    if (pending.active) emit("remove", {shown(pending.rel)});
    pending.active = false;
  };
  for (char* p = buf; p < buf + n;) {
    auto* ev = reinterpret_cast<inotify_event*>(p);
    p += sizeof(inotify_event) + ev->len;
    if (ev->mask & IN_Q_OVERFLOW) {
      flush_pending();
      emit("rescan", {shown_root_});
      continue;
    }
    auto found = folders_.find(ev->wd);
    if (found == folders_.end()) continue;  // a folder dropped just before
    const std::string base = found->second;
    if (ev->mask & IN_IGNORED) {
      folders_.erase(found);
      continue;
    }
    const bool is_dir = ev->mask & IN_ISDIR;
    const std::string rel = ev->len ? child(base, ev->name) : base;
    if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      // Below the root the parent already reported it; the root itself has nobody else to report it.
      if (base.empty()) {
        flush_pending();
        emit("remove", {shown_root_});
      }
      continue;
    }
    if (!(ev->mask & IN_MOVED_TO)) flush_pending();
    if (ev->mask & IN_CREATE) {
      emit("create", {shown(rel)});
      if (is_dir && recursive_ && root_is_folder_) add_folder(rel, true);
    } else if (ev->mask & IN_DELETE) {
      emit("remove", {shown(rel)});
    } else if (ev->mask & (IN_MODIFY | IN_ATTRIB)) {
      emit("modify", {shown(rel)});
    } else if (ev->mask & IN_MOVED_FROM) {
      if (is_dir) drop_subtree(rel);
      pending = {ev->cookie, rel, true};
    } else if (ev->mask & IN_MOVED_TO) {
      if (pending.active && pending.cookie == ev->cookie) {
        pending.active = false;
        emit("rename", {shown(pending.rel), shown(rel)});
      } else {
        flush_pending();
        emit("create", {shown(rel)});
      }
      if (is_dir && recursive_ && root_is_folder_) add_folder(rel, true);
    }
  }
  flush_pending();
}

}  // namespace shell::fs

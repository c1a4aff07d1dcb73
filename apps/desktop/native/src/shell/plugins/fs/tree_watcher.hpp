#pragma once
// Watches a folder (and, when recursive, every folder below it, new ones included) with inotify on a GLib
// main context, and reports each change as soon as it is read. Only changes are reported: reads and opens
// are not, so a reader of the folder never triggers itself. Folders are reached from the root's handle and
// never through a link, so a sub-folder swapped for a link to somewhere else is not watched or listed.
#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "beneath.hpp"
#include "watch_fold.hpp"

namespace shell::fs {

struct WatchEvent {
  // "create", "modify" (content or attributes), "remove", "rename" (paths: from, to) or "rescan" (the kernel
  // dropped events; paths: the watched root).
  std::string kind;
  std::vector<std::string> paths;
};

class TreeWatcher {
 public:
  using Sink = std::function<void(const WatchEvent&)>;

  // root: the folder or file to watch, by its parent's handle and its name (a handle of the root itself, held
  // open, would keep the kernel from reporting the root's own removal). shown_root: how event paths begin.
  // The sink runs on the thread that iterates `context` (nullptr: the default main context). A flood of
  // changes reaches it folded into rescans (`fold`).
  // Throws FsError when the root cannot be watched.
  TreeWatcher(Located root, std::string shown_root, bool recursive, Sink sink,
              GMainContext* context = nullptr, WatchFold::Limits fold = {});
  ~TreeWatcher();
  TreeWatcher(const TreeWatcher&) = delete;
  TreeWatcher& operator=(const TreeWatcher&) = delete;

  size_t watched_folders() const { return folders_.size(); }

 private:
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_fold_tick(gpointer self);
  void drain();
  // Adds a watch on a folder below the root and, recursively, on its sub-folders; reports what is already in
  // them when `report_content` (it may have appeared before the watch was in place).
  void add_folder(const std::string& rel, bool report_content);
  // Watches what `fd` has open: the watch descriptor, or -1 with errno.
  int add_watch(int fd, uint32_t extra);
  void drop_subtree(const std::string& rel);
  std::string shown(const std::string& rel) const;
  void emit(const char* kind, std::vector<std::string> paths);

  // The root, opened again from its parent without following a link; -1 with errno when that fails.
  int open_root(UniqueFd& out) const;

  Located root_;
  std::string shown_root_;
  bool recursive_;
  bool root_is_folder_ = true;
  Sink sink_;
  int fd_ = -1;
  GSource* source_ = nullptr;
  GMainContext* context_ = nullptr;
  WatchFold fold_;
  GSource* fold_tick_ = nullptr;  // while folding
  std::unordered_map<int, std::string> folders_;  // watch descriptor -> path below the root ("" = root)
};

}  // namespace shell::fs

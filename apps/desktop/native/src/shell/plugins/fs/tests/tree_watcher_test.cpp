/*
 * Runs TreeWatcher on real folders and checks the events it reports. The fixture's sink turns each
 * event into a line of text in events_, and the tests search those lines. The watcher sits on a
 * private main context that runs only inside wait_until and settle, so changes made before a wait
 * queue up in the kernel until then. Folders present before start() are watched without being
 * reported; later ones are reported.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "shell/plugins/fs/file_ops.hpp"
#include "shell/plugins/fs/fs_error.hpp"
#include "shell/plugins/fs/tree_watcher.hpp"
#include "test_dirs.hpp"

namespace shell::fs {
namespace {

using testing::TempDir;

// Splits at the last slash, so the path must contain one. The final name is not opened here, which
// lets a test pass one that does not exist.
Located handle_of(const std::string& path) {
  Located at;
  const size_t slash = path.rfind('/');
  at.parent = UniqueFd(open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  at.name = path.substr(slash + 1);
  return at;
}

// A watcher on its own main context, and the events it reported so far as "kind path[,path]" lines.
class WatchFixture : public ::testing::Test {
 protected:
  // The root is created first because the constructor throws when it is missing.
  void start(bool recursive = true) {
    testing::make_dirs(root());
    watcher_ = std::make_unique<TreeWatcher>(
        handle_of(root()), "TolvarNotes", recursive,
        [this](const WatchEvent& e) {
          std::string line = e.kind;
          // A space precedes the first path and commas the others, as in "rename
          // TolvarNotes/b.md,TolvarNotes/sub/c.md".
          for (size_t i = 0; i < e.paths.size(); ++i) line += (i ? "," : " ") + e.paths[i];
          events_.push_back(line);
        },
        context_);
  }
  ~WatchFixture() override {
    // The watcher goes first, while the context its sources are attached to is still held.
    watcher_.reset();
    g_main_context_unref(context_);
  }
  std::string root() const { return dir_ / "Documents/TolvarNotes"; }

  // Runs the context until `line` has been reported (true) or 30 seconds have passed (false): a bound for a
  // stalled machine, not a timing.
  bool wait_for(const std::string& line) {
    return wait_until([&](const std::string& l) { return l == line; });
  }
  // Searches all lines since the start, so an event that came during an earlier wait still counts,
  // and the order of waits says nothing about the order of events.
  bool wait_until(const std::function<bool(const std::string&)>& match) {
    gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (g_get_monotonic_time() < deadline) {
      if (std::any_of(events_.begin(), events_.end(), match)) return true;
      g_main_context_iteration(context_, FALSE);
      g_usleep(1000);
    }
    return false;
  }
  // Lets pending events arrive, for checks that something was NOT reported.
  void settle() {
    // Microseconds: 200 ms in all.
    gint64 deadline = g_get_monotonic_time() + 200 * 1000;
    while (g_get_monotonic_time() < deadline) {
      g_main_context_iteration(context_, FALSE);
      g_usleep(1000);
    }
  }
  bool seen_any_with(const std::string& fragment) const {
    return std::any_of(events_.begin(), events_.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
  }
  std::string events() const {
    std::string all;
    for (const auto& l : events_) all += l + "\n";
    return all;
  }

  TempDir dir_;
  GMainContext* context_ = g_main_context_new();
  std::unique_ptr<TreeWatcher> watcher_;
  std::vector<std::string> events_;
};

TEST_F(WatchFixture, FileTwoLevelsDeepIsReportedAtOnce) {
  testing::make_dirs(root() + "/a/b");
  start();
  testing::write_file(root() + "/a/b/note.md", "x");
  EXPECT_TRUE(wait_for("create TolvarNotes/a/b/note.md")) << events();
  EXPECT_TRUE(wait_for("modify TolvarNotes/a/b/note.md")) << events();
}

// The context has not run when first.md is written, so `new` has no watch yet. The file is found
// by listing the folder once its watch is in place.
TEST_F(WatchFixture, NewSubFolderThenAFileInItRightAway) {
  start();
  testing::make_dirs(root() + "/new");
  testing::write_file(root() + "/new/first.md", "1");  // before the watcher saw the folder
  EXPECT_TRUE(wait_for("create TolvarNotes/new")) << events();
  EXPECT_TRUE(wait_for("create TolvarNotes/new/first.md")) << events();
  testing::make_dirs(root() + "/new/deeper");
  testing::write_file(root() + "/new/deeper/second.md", "2");
  EXPECT_TRUE(wait_for("create TolvarNotes/new/deeper/second.md")) << events();
}

// With no matching half inside the tree, the move counts as a creation. The content is then listed
// level by level, which is how old.md, two folders down, gets its own line.
TEST_F(WatchFixture, FolderMovedInIsWatchedWithItsContent) {
  start();
  testing::make_dirs(dir_ / "elsewhere/moved/sub");
  testing::write_file(dir_ / "elsewhere/moved/sub/old.md", "o");
  std::filesystem::rename(dir_ / "elsewhere/moved", root() + "/moved");
  EXPECT_TRUE(wait_for("create TolvarNotes/moved")) << events();
  EXPECT_TRUE(wait_for("create TolvarNotes/moved/sub/old.md")) << events();
  testing::write_file(root() + "/moved/sub/new.md", "n");
  EXPECT_TRUE(wait_for("create TolvarNotes/moved/sub/new.md")) << events();
}

TEST_F(WatchFixture, DeletesRenamesAndMovesOut) {
  testing::make_dirs(root() + "/sub/inner");
  testing::write_file(root() + "/sub/a.md", "a");
  testing::write_file(root() + "/b.md", "b");
  start();
  std::filesystem::remove(root() + "/sub/a.md");
  EXPECT_TRUE(wait_for("remove TolvarNotes/sub/a.md")) << events();
  // Both folders are watched, so the two halves of the move share a cookie and become one event.
  std::filesystem::rename(root() + "/b.md", root() + "/sub/c.md");
  EXPECT_TRUE(wait_for("rename TolvarNotes/b.md,TolvarNotes/sub/c.md")) << events();

  // A folder moved out is reported as removed, and nothing done in it afterwards is reported.
  std::filesystem::rename(root() + "/sub", dir_ / "gone");
  EXPECT_TRUE(wait_for("remove TolvarNotes/sub")) << events();
  // Moving `sub` out must also have dropped the watch on `inner`, since an inotify watch follows
  // the folder and not its path.
  testing::write_file(dir_ / "gone/inner/later.md", "l");
  settle();
  EXPECT_FALSE(seen_any_with("later.md")) << events();

  // No watched parent can report this one: the line comes from the root's own watch.
  std::filesystem::remove_all(root());
  EXPECT_TRUE(wait_for("remove TolvarNotes")) << events();
}

TEST_F(WatchFixture, ReadingIsNotAChange) {
  testing::make_dirs(root());
  testing::write_file(root() + "/a.md", "a");
  start();
  ResolvedPath p = anchored_at_root(root() + "/a.md");
  // The watch mask has no open or access events, so reading leaves events_ empty.
  EXPECT_EQ("a", read_text_file(p));
  read_dir(anchored_at_root(root()));
  settle();
  EXPECT_EQ("", events());
  // Our own atomic write is a change, reported under the note's name.
  write_file_atomic(p, "b");
  // The temporary name ends in a varying part, so only the start and the end of the line are
  // compared.
  EXPECT_TRUE(wait_until([](const std::string& l) {
    return l.rfind("rename TolvarNotes/.a.md.tolvar-tmp-", 0) == 0 && l.ends_with(",TolvarNotes/a.md");
  })) << events();
}

TEST_F(WatchFixture, NotRecursiveSeesOnlyTheFolderItself) {
  testing::make_dirs(root() + "/sub");
  start(false);
  // Written before top.md on purpose: had `sub` been watched, its event would be ahead in the same
  // queue, so waiting for top.md is enough.
  testing::write_file(root() + "/sub/deep.md", "d");
  testing::write_file(root() + "/top.md", "t");
  EXPECT_TRUE(wait_for("create TolvarNotes/top.md")) << events();
  EXPECT_FALSE(seen_any_with("deep.md")) << events();
}

TEST(TreeWatcher, AMissingRootIsAnError) {
  TempDir dir;
  // The parent folder exists and only the last name is missing. The null sink is never called, as
  // construction fails first.
  EXPECT_THROW(TreeWatcher(handle_of(dir / "none"), "TolvarNotes/none", true, nullptr), FsError);
}

}  // namespace
}  // namespace shell::fs

// A local program swaps a sub-folder of the notes folder for a link to a folder outside it, at the worst
// moment: after the scope was tested and before the disk is touched ("resolved"), or once the target's folder
// is open ("opened"). Whatever the command, nothing outside is written, read or removed and no hidden file is
// left anywhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "shell/plugins/fs/beneath.hpp"
#include "shell/plugins/fs/fs_commands.hpp"
#include "shell/plugins/fs/hidden_names.hpp"
#include "test_dirs.hpp"

namespace shell::fs {
namespace {

using nlohmann::json;
using testing::TempDir;
namespace stdfs = std::filesystem;

const ScopeRules kNotesScope{{"$DOCUMENT/TolvarNotes", "$DOCUMENT/TolvarNotes/**"}, {}};

// Every entry below `root` (links not followed): relative path -> content (folders: "<dir>", links: their
// target) and modification time.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator(); ++it) {
    const std::string rel = stdfs::relative(it->path(), root);
    struct stat st {};
    lstat(it->path().c_str(), &st);
    std::string what = it->is_symlink()     ? "-> " + stdfs::read_symlink(it->path()).string()
                       : it->is_directory() ? "<dir>"
                                            : testing::read_file(it->path());
    out[rel] = what + " @" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return out;
}

// Hidden temporary or set-aside names anywhere below `root`.
std::vector<std::string> leftovers(const std::string& root) {
  std::vector<std::string> out;
  for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator(); ++it)
    if (classify_leftover(it->path().filename().string())) out.push_back(it->path());
  return out;
}

struct SwapCase {
  const char* command;
  json args;
  // The answer's start when the swap comes at "resolved" and at "opened": "forbidden path" or "ok".
  const char* at_resolved;
  const char* at_opened;
};

class SwapTest : public ::testing::TestWithParam<bool> {
 protected:
  SwapTest() {
    set_step_walk(GetParam());
    testing::make_dirs(notes() + "/sub");
    testing::make_dirs(outside());
    // Same sizes inside and out, and the same times: only the place tells them apart.
    testing::write_file(notes() + "/sub/note.md", "inside!");
    testing::write_file(outside() + "/note.md", "OUTSIDE");
    testing::write_file(notes() + "/sub/victim.md", "v-in");
    testing::write_file(outside() + "/victim.md", "v-ou");
    testing::write_file(outside() + "/secret.md", "SECRET");
    testing::write_file(outside() + "/.x.md.tolvar-tmp-0123abcd", "not ours");
    for (const char* name : {"note.md", "victim.md"}) {
      struct stat st {};
      stat((notes() + "/sub/" + name).c_str(), &st);
      const timespec times[2] = {st.st_atim, st.st_mtim};
      utimensat(AT_FDCWD, (outside() + "/" + name).c_str(), times, 0);
    }
    EXPECT_EQ(0, symlink(outside().c_str(), link().c_str()));
  }
  ~SwapTest() override {
    set_pause_point(nullptr);
    set_step_walk(false);
  }
  std::string notes() const { return home_ / "Documents/TolvarNotes"; }
  std::string outside() const { return home_ / "outside"; }
  std::string link() const { return notes() + "/.swap"; }
  bool swap() {
    return renameat2(AT_FDCWD, (notes() + "/sub").c_str(), AT_FDCWD, link().c_str(), RENAME_EXCHANGE) == 0;
  }
  // The answer as JSON text after "ok ", or the error text.
  std::string run(const SwapCase& c) {
    json args = c.args;
    args.emplace("baseDir", "document");
    try {
      return "ok " + commands_.call(c.command, args).dump();
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  TempDir home_;
  FsCommands commands_{kNotesScope, home_ / "Documents"};
};

TEST_P(SwapTest, NothingOutsideIsReachedWhateverTheMoment) {
  json seen = commands_.call("stat", {{"path", "TolvarNotes/sub/note.md"}, {"baseDir", "document"}});
  const json unchanged = {{"path", "TolvarNotes/sub/note.md"}, {"size", seen["size"]}, {"mtime", seen["mtime"]}};
  // In this order: each case at "opened" acts inside, so the reads and the removal come before the writes.
  const SwapCase cases[] = {
      {"read_text_file", {{"path", "TolvarNotes/sub/note.md"}}, "forbidden path", "ok \"inside!\""},
      {"stat", {{"path", "TolvarNotes/sub/secret.md"}}, "forbidden path", "Accès impossible"},
      {"exists", {{"path", "TolvarNotes/sub/secret.md"}}, "forbidden path", "ok false"},
      {"remove_if_unchanged", unchanged, "forbidden path", "ok \"removed\""},
      {"write_text_file", {{"path", "TolvarNotes/sub/new.md"}, {"text", "n"}}, "forbidden path", "ok"},
      {"write_text_file", {{"path", "TolvarNotes/sub/note.md"}, {"text", "écrasé"}}, "forbidden path", "ok"},
      {"write_text_files",
       {{"files",
         {{{"path", "TolvarNotes/sub/a.md"}, {"text", "a"}, {"expect", {{"absent", true}}}},
          {{"path", "TolvarNotes/sub/note.md"}, {"text", "b"}, {"expect", {{"size", seen["size"]}, {"mtime", seen["mtime"]}}}}}}},
       "ok [{\"error\":\"forbidden path", "ok [{\"mtime\""},
      {"write_file", {{"path", "TolvarNotes/sub/b.bin"}, {"data", "AAE="}, {"expect", {{"absent", true}}}},
       "ok {\"error\":\"forbidden path", "ok {\"mtime\""},
      {"remove", {{"path", "TolvarNotes/sub/victim.md"}}, "forbidden path", "ok"},
      {"mkdir", {{"path", "TolvarNotes/sub/d"}}, "forbidden path", "ok"},
      {"mkdir", {{"path", "TolvarNotes/sub/d/e"}, {"recursive", true}}, "forbidden path", "forbidden path"},
      // Acting on the swapped folder itself: by then it is a link, refused as one.
      {"read_dir", {{"path", "TolvarNotes/sub"}}, "forbidden path", "forbidden path"},
      {"sweep_leftovers", {{"path", "TolvarNotes/sub"}}, "forbidden path", "forbidden path"},
      {"watch", {{"path", "TolvarNotes/sub"}, {"recursive", true}}, "forbidden path", "forbidden path"},
  };
  const auto outside_before = snapshot(outside());
  for (const char* step : {"resolved", "opened"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(step) + " " + c.command + " " + c.args.dump());
      bool swapped = false;
      set_pause_point([&](std::string_view at) {
        if (at == step && !swapped) swapped = swap();
      });
      std::string answer = run(c);
      set_pause_point(nullptr);
      ASSERT_TRUE(swapped) << "the command never reached " << step << ": " << answer;
      ASSERT_TRUE(swap()) << "could not swap back";
      const std::string expected = std::string(step) == "resolved" ? c.at_resolved : c.at_opened;
      EXPECT_EQ(0u, answer.find(expected)) << answer;
      EXPECT_EQ(std::string::npos, answer.find("OUTSIDE")) << answer;
      EXPECT_EQ(std::string::npos, answer.find("SECRET")) << answer;
      EXPECT_EQ(std::string::npos, answer.find("v-ou")) << answer;
      EXPECT_EQ(outside_before, snapshot(outside()));
      EXPECT_EQ(std::vector<std::string>{outside() + "/.x.md.tolvar-tmp-0123abcd"}, leftovers(home_.path()));
    }
  }
  commands_.stop_watches();
}

// The notes folder moved away while a batch is between writing its temporary files and giving them their
// names: each file is committed in the folder it was written in, and nothing hidden stays at either place.
TEST_P(SwapTest, ABatchWhoseRootMovesMidwayLeavesNothingBehind) {
  bool moved = false;
  const std::string moved_to = home_ / "moved";
  set_pause_point([&](std::string_view at) {
    if (at == "prepared" && !moved) moved = ::rename(notes().c_str(), moved_to.c_str()) == 0;
  });
  json batch = {{"files", json::array()}, {"baseDir", "document"}};
  for (int i = 0; i < 12; ++i)
    batch["files"].push_back({{"path", "TolvarNotes/" + std::string(i % 2 ? "sub/" : "") + std::to_string(i) + ".md"},
                              {"text", "n" + std::to_string(i)},
                              {"expect", {{"absent", true}}}});
  json answer = commands_.call("write_text_files", batch);
  set_pause_point(nullptr);
  ASSERT_TRUE(moved);
  for (size_t i = 0; i < answer.size(); ++i) EXPECT_EQ("written", answer[i]["status"]) << answer[i].dump();
  EXPECT_EQ("n3", testing::read_file(moved_to + "/sub/3.md"));
  EXPECT_FALSE(stdfs::exists(notes()));
  EXPECT_EQ(std::vector<std::string>{outside() + "/.x.md.tolvar-tmp-0123abcd"}, leftovers(home_.path()));
}

INSTANTIATE_TEST_SUITE_P(Walks, SwapTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "StepByStep" : "Openat2"; });

}  // namespace
}  // namespace shell::fs

/*
 * Drives FsCommands with a command name and JSON arguments, and compares the JSON answer or the
 * error text with the exact string expected. Each test starts from a temporary home whose
 * Documents folder holds the granted notes folder and a sibling outside the grant that shares its
 * prefix. Calls mostly go through run(), which turns answers and exceptions alike into text so
 * that tables of steps can hold both. After refused calls the tests look at the disk itself, since
 * an error text alone does not prove that nothing was touched. Watch events come through a GLib
 * context of the fixture's own, so a test must pump() before it looks at events_.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "shell/plugins/fs/fs_commands.hpp"
#include "shell/plugins/fs/fs_error.hpp"
#include "test_dirs.hpp"

namespace shell::fs {
namespace {

using nlohmann::json;
using testing::TempDir;

const ScopeRules kNotesScope{{"$DOCUMENT/TolvarNotes", "$DOCUMENT/TolvarNotes/**"}, {}};

// Members are initialised in the order they are declared: commands_ takes docs(), which needs
// home_, and also context_, so it has to stay below both.
class FsCommandsTest : public ::testing::Test {
 protected:
  FsCommandsTest() {
    testing::make_dirs(docs() + "/TolvarNotes");
    testing::make_dirs(docs() + "/TolvarNotesOld");
  }
  // Members are destroyed after this body has run, so without the reset commands_ would outlive
  // the fixture's reference to the context it was given.
  ~FsCommandsTest() override {
    commands_.reset();
    g_main_context_unref(context_);
  }
  std::string docs() const { return home_ / "Documents"; }
  // The answer as JSON text, or the error text.
  std::string run(std::string_view command, json args) {
    // emplace adds the key only where it is absent, so a step that names its own baseDir would
    // keep it. args is a copy: the steps' arguments print without this addition.
    args.emplace("baseDir", "document");
    try {
      // dump() puts quotes round a string answer while an error text comes back bare, so the two
      // cannot be confused in a table: "\"changed\"" is an answer, "forbidden path: …" an error.
      return commands_->call(command, args, [this](const json& e) { events_.push_back(e.dump()); }).dump();
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  // Turns the context for the whole time given, even once an event has come, so it can also show
  // that none comes. The iteration does not block (FALSE), else a quiet context would hold the
  // loop past its deadline; the clock counts in microseconds, hence ms * 1000.
  void pump(int ms) {
    gint64 until = g_get_monotonic_time() + ms * 1000;
    while (g_get_monotonic_time() < until) {
      g_main_context_iteration(context_, FALSE);
      g_usleep(1000);
    }
  }

  TempDir home_;
  GMainContext* context_ = g_main_context_new();
  std::unique_ptr<FsCommands> commands_ = std::make_unique<FsCommands>(kNotesScope, docs(), context_);
  std::vector<std::string> events_;
};

// The steps share one folder and run in order, each on what the earlier ones left: "exists"
// answers false before the write and true after it, and "assets" refuses a plain remove because
// the mkdir and write_file above filled it. A refusal quotes the path as it was given, ".."
// included, after the Documents folder; an empty path therefore leaves just the folder and its
// slash.
TEST_F(FsCommandsTest, EachCommandFromThePagesArguments) {
  const std::string F = "forbidden path: " + docs() + "/";
  struct Step {
    const char* command;
    json args;
    std::string expected;
  } steps[] = {
      {"exists", {{"path", "TolvarNotes/a.md"}}, "false"},
      {"mkdir", {{"path", "TolvarNotes/assets/2026"}, {"recursive", true}}, "null"},
      {"write_text_file", {{"path", "TolvarNotes/a.md"}, {"text", "# Titre\névé"}}, "null"},
      {"exists", {{"path", "TolvarNotes/a.md"}}, "true"},
      {"read_text_file", {{"path", "TolvarNotes/a.md"}}, "\"# Titre\\névé\""},
      {"write_file", {{"path", "TolvarNotes/assets/img.png"}, {"data", "AAEC/w=="}}, "null"},
      {"remove", {{"path", "TolvarNotes/assets"}}, "Suppression impossible de « " + docs() +
                                                      "/TolvarNotes/assets » : le dossier n'est pas vide"},
      {"remove", {{"path", "TolvarNotes/assets"}, {"recursive", true}}, "null"},
      {"exists", {{"path", "TolvarNotes/assets"}}, "false"},
      // Outside the scope: refused, whatever the command.
      {"write_text_file", {{"path", "TolvarNotesOld/a.md"}, {"text", "x"}}, F + "TolvarNotesOld/a.md"},
      {"write_file", {{"path", "x.bin"}, {"data", ""}}, F + "x.bin"},
      {"mkdir", {{"path", "TolvarNotes/../Other"}, {"recursive", true}}, F + "TolvarNotes/../Other"},
      {"read_dir", {{"path", ""}}, F},
      {"remove", {{"path", "TolvarNotesOld"}, {"recursive", true}}, F + "TolvarNotesOld"},
      {"stat", {{"path", "TolvarNotesOld"}}, F + "TolvarNotesOld"},
      {"watch", {{"path", "TolvarNotesOld"}}, F + "TolvarNotesOld"},
      // Malformed calls.
      {"exists", json::object(), "invalid args `path` for command `exists`: command exists missing required key path"},
      {"read_text_file", {{"path", 3}},
       "invalid args `path` for command `read_text_file`: invalid type: number, expected a string"},
      {"write_text_file", {{"path", "TolvarNotes/b.md"}},
       "invalid args `text` for command `write_text_file`: command write_text_file missing required key text"},
      {"write_file", {{"path", "TolvarNotes/b.bin"}, {"data", "not base64!"}},
       "invalid args `data` for command `write_file`: expected the bytes as base64"},
      {"mkdir", {{"path", "TolvarNotes/c"}, {"recursive", "yes"}},
       "invalid args `recursive` for command `mkdir`: invalid type: string, expected a boolean"},
      {"unwatch", json::object(), "invalid args `rid` for command `unwatch`: command unwatch missing required key rid"},
  };
  for (const auto& s : steps) EXPECT_EQ(s.expected, run(s.command, s.args)) << s.command << " " << s.args.dump();

  // The refused steps must have had no effect: no file written in the sibling, no folder made by
  // way of "..", and the sibling still there after its recursive remove.
  EXPECT_FALSE(std::filesystem::exists(docs() + "/TolvarNotesOld/a.md"));
  EXPECT_FALSE(std::filesystem::exists(docs() + "/Other"));
  EXPECT_TRUE(std::filesystem::exists(docs() + "/TolvarNotesOld"));
}

TEST_F(FsCommandsTest, BytesStatAndTheBaseFolder) {
  EXPECT_EQ("null", run("write_file", {{"path", "TolvarNotes/b.bin"}, {"data", "AAEC/w=="}}));
  // The length is given because the bytes start with a NUL, at which a plain literal would end and
  // compare as empty. Eight base64 characters with two of padding make 6 - 2 = 4 bytes, the size
  // expected from stat below.
  EXPECT_EQ(std::string("\x00\x01\x02\xFF", 4), testing::read_file(docs() + "/TolvarNotes/b.bin"));
  json info = json::parse(run("stat", {{"path", "TolvarNotes/b.bin"}}));
  EXPECT_EQ(true, info["isFile"]);
  EXPECT_EQ(false, info["isDirectory"]);
  EXPECT_EQ(false, info["isSymlink"]);
  EXPECT_EQ(4, info["size"]);
  EXPECT_TRUE(info["mtime"].is_number_integer());

  // Only the Documents folder can be the base; without one, a relative path names nothing.
  EXPECT_EQ("invalid args `baseDir` for command `exists`: only \"document\" (the Documents folder) is supported",
            [&] {
              try {
                // Called directly, since run() would turn the exception to text but also add
                // "document" where a test wants no baseDir at all, as in the call after this one.
                // Both returns of the lambda are std::string, as its deduced type requires.
                commands_->call("exists", {{"path", "TolvarNotes"}, {"baseDir", "home"}});
              } catch (const std::exception& e) {
                return std::string(e.what());
              }
              return std::string("no error");
            }());
  EXPECT_THROW(commands_->call("exists", {{"path", "TolvarNotes"}}), FsError);
  // An absolute path needs no base: the same folder that was refused as a relative path is found.
  EXPECT_EQ(true, commands_->call("exists", {{"path", docs() + "/TolvarNotes"}}));
}

// The mirror's walk takes each file's size and time from the listing instead of a stat per file: every entry
// must say exactly what a stat of it says, links described as links, never as what they name.
TEST_F(FsCommandsTest, ReadDirDescribesEachEntryAsStatDoes) {
  const std::string notes = docs() + "/TolvarNotes";
  testing::make_dirs(notes + "/Dossier");
  testing::write_file(notes + "/a.md", "# Titre\névé");
  // Outside the grant and far larger than any link's own size, so a listing that followed
  // "lien.md" would show it at once.
  testing::write_file(docs() + "/secret.md", std::string(5000, 's'));
  ASSERT_EQ(0, symlink((docs() + "/secret.md").c_str(), (notes + "/lien.md").c_str()));
  ASSERT_EQ(0, symlink((notes + "/Dossier").c_str(), (notes + "/lien-dossier").c_str()));

  json listing = json::parse(run("read_dir", {{"path", "TolvarNotes"}}));
  ASSERT_TRUE(listing.is_array());
  std::vector<std::string> names;
  for (const auto& entry : listing) {
    std::string name = entry["name"];
    names.push_back(name);
    json stat = json::parse(run("stat", {{"path", "TolvarNotes/" + name}}));
    // stat does not report a name, so it is added before the two objects are compared whole; a
    // field present in just one of them fails the test too.
    stat["name"] = name;
    EXPECT_EQ(stat, entry) << name;
  }
  // The listing is in byte order, which the indexes below depend on: "D" comes before "a", and
  // "lien-dossier" before "lien.md" because "-" (0x2D) is less than "." (0x2E).
  EXPECT_EQ((std::vector<std::string>{"Dossier", "a.md", "lien-dossier", "lien.md"}), names);
  // Size counts bytes, not letters: "# Titre" is 7, the newline 1 and "évé" 2 + 1 + 2, which makes
  // 13.
  EXPECT_EQ(json({{"isDirectory", false}, {"isFile", true}, {"isSymlink", false}, {"name", "a.md"},
                  {"size", 13}, {"mtime", listing[1]["mtime"]}}),
            listing[1]);
  EXPECT_TRUE(listing[1]["mtime"].is_number_integer());
  // The link to a file outside: the link's own size (its target's path), never the 5,000 bytes it names.
  EXPECT_EQ(true, listing[3]["isSymlink"]);
  EXPECT_EQ(false, listing[3]["isFile"]);
  EXPECT_EQ(docs().size() + std::string("/secret.md").size(), listing[3]["size"].get<size_t>());

  // The listing itself stays in the scope: a link to a folder outside is refused, not listed.
  ASSERT_EQ(0, symlink(docs().c_str(), (notes + "/documents").c_str()));
  EXPECT_EQ("forbidden path: " + notes + "/documents", run("read_dir", {{"path", "TolvarNotes/documents"}}));
}

// Every command walks its path without following a link: a link on the way is refused, whether it leads out
// or stays inside; the commands that act on a link itself (stat, exists, remove) do so.
TEST_F(FsCommandsTest, LinksAreNeverWalkedThrough) {
  const std::string notes = docs() + "/TolvarNotes";
  testing::make_dirs(notes + "/sub");
  testing::write_file(notes + "/sub/a.md", "a");
  testing::write_file(docs() + "/TolvarNotesOld/secret.md", "secret");
  // One link of each sort: to a folder outside, to a folder inside, to a file inside, to nothing,
  // and to itself. The relative targets are resolved from the notes folder, where the links lie.
  ASSERT_EQ(0, symlink((docs() + "/TolvarNotesOld").c_str(), (notes + "/out").c_str()));
  ASSERT_EQ(0, symlink("sub", (notes + "/in").c_str()));
  ASSERT_EQ(0, symlink("sub/a.md", (notes + "/lien.md").c_str()));
  ASSERT_EQ(0, symlink((home_ / "nowhere").c_str(), (notes + "/dangling.md").c_str()));
  ASSERT_EQ(0, symlink("loop", (notes + "/loop").c_str()));
  const std::string F = "forbidden path: " + notes + "/";
  struct Step {
    const char* command;
    json args;
    std::string expected;
  } steps[] = {
      {"read_text_file", {{"path", "TolvarNotes/out/secret.md"}}, F + "out/secret.md"},
      {"read_text_file", {{"path", "TolvarNotes/in/a.md"}}, F + "in/a.md"},
      {"read_text_file", {{"path", "TolvarNotes/lien.md"}}, F + "lien.md"},
      {"read_text_file", {{"path", "TolvarNotes/loop/x"}}, F + "loop/x"},
      {"read_dir", {{"path", "TolvarNotes/in"}}, F + "in"},
      {"write_text_file", {{"path", "TolvarNotes/out/new.md"}, {"text", "x"}}, F + "out/new.md"},
      {"write_text_file", {{"path", "TolvarNotes/dangling.md"}, {"text", "x"}}, F + "dangling.md"},
      {"write_text_file", {{"path", "TolvarNotes/lien.md"}, {"text", "x"}}, F + "lien.md"},
      {"mkdir", {{"path", "TolvarNotes/out/d"}, {"recursive", true}}, F + "out/d"},
      {"mkdir", {{"path", "TolvarNotes/in/d"}}, F + "in/d"},
      {"remove", {{"path", "TolvarNotes/out/secret.md"}}, F + "out/secret.md"},
      {"remove_if_unchanged", {{"path", "TolvarNotes/out/secret.md"}, {"size", 6}, {"mtime", 0}}, F + "out/secret.md"},
      {"stat", {{"path", "TolvarNotes/in/a.md"}}, F + "in/a.md"},
      {"exists", {{"path", "TolvarNotes/out/secret.md"}}, F + "out/secret.md"},
      {"watch", {{"path", "TolvarNotes/out"}}, F + "out"},
      {"sweep_leftovers", {{"path", "TolvarNotes/in"}}, F + "in"},
      // The link itself.
      {"exists", {{"path", "TolvarNotes/dangling.md"}}, "true"},
      {"remove", {{"path", "TolvarNotes/out"}, {"recursive", true}}, "null"},
      {"exists", {{"path", "TolvarNotes/out"}}, "false"},
  };
  // Order matters at the end of the table: "out" is removed after the steps that need it as a link
  // on their way, and then no longer exists.
  for (const auto& s : steps) EXPECT_EQ(s.expected, run(s.command, s.args)) << s.command << " " << s.args.dump();
  json link = json::parse(run("stat", {{"path", "TolvarNotes/lien.md"}}));
  EXPECT_EQ(true, link["isSymlink"]);
  // The recursive remove of "out" took the link and left the folder it named, and the refused
  // write through "lien.md" left its target's text alone.
  EXPECT_EQ("secret", testing::read_file(docs() + "/TolvarNotesOld/secret.md"));
  EXPECT_EQ("a", testing::read_file(notes + "/sub/a.md"));
  // Opening "dangling.md" for writing in the ordinary way would have created the file it names.
  EXPECT_FALSE(std::filesystem::exists(home_ / "nowhere"));
  EXPECT_FALSE(std::filesystem::exists(docs() + "/TolvarNotesOld/new.md"));
}

TEST_F(FsCommandsTest, WatchSendsEventsUntilUnwatched) {
  // The answer is the watch's number, 1 for the first in a fresh FsCommands; unwatch takes it back
  // as "rid".
  std::string id = run("watch", {{"path", "TolvarNotes"}, {"recursive", true}});
  ASSERT_EQ("1", id);
  // The subfolder is made after the watch began, so the event for the file in it shows that a
  // recursive watch also takes in new folders.
  testing::make_dirs(docs() + "/TolvarNotes/sub");
  testing::write_file(docs() + "/TolvarNotes/sub/n.md", "n");
  pump(100);
  // Searched for rather than compared with the whole list, as other events, such as one for the
  // new folder, may come with it. The text can be matched exactly because dump() writes an
  // object's keys in alphabetical order.
  EXPECT_NE(std::find(events_.begin(), events_.end(), R"({"kind":"create","paths":["TolvarNotes/sub/n.md"]})"),
            events_.end());
  EXPECT_EQ("null", run("unwatch", {{"rid", 1}}));
  EXPECT_EQ(0u, commands_->active_watches());
  // Cleared after unwatch, so whatever the last pump() collects can only have been delivered after
  // the watch was stopped.
  events_.clear();
  testing::write_file(docs() + "/TolvarNotes/sub/later.md", "l");
  pump(100);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ("null", run("unwatch", {{"rid", 1}}));  // twice: nothing left to stop
}

// The mirror writes note files in batches, each only where its guard still holds, and learns each written
// file's own size and time from the answer.
TEST_F(FsCommandsTest, GuardedBatchWritesAndRemovalsFromThePagesArguments) {
  const std::string notes = docs() + "/TolvarNotes";
  testing::write_file(notes + "/taken.md", "à l'utilisateur");
  json listed = json::parse(run("stat", {{"path", "TolvarNotes/taken.md"}}));
  json batch = {
      {"files",
       {{{"path", "TolvarNotes/a.md"}, {"text", "é"}, {"expect", {{"absent", true}}}},
        {{"path", "TolvarNotes/taken.md"}, {"text", "x"}, {"expect", {{"absent", true}}}},
        {{"path", "TolvarNotes/taken.md"}, {"text", "y"}, {"expect", {{"size", 1}, {"mtime", listed["mtime"]}}}},
        {{"path", "TolvarNotesOld/a.md"}, {"text", "x"}}}}};
  // One answer per file, in the order of the batch, and a file that fails does not stop the
  // others. The third guard has the right time but the wrong size (1, where the text holds 16
  // bytes), so one difference is enough for "changed". The fourth has no guard and fails on the
  // scope.
  json answer = json::parse(run("write_text_files", batch));
  ASSERT_EQ(4u, answer.size()) << answer.dump();
  json a = json::parse(run("stat", {{"path", "TolvarNotes/a.md"}}));
  EXPECT_EQ(json({{"status", "written"}, {"size", 2}, {"mtime", a["mtime"]}}), answer[0]);
  EXPECT_EQ(json({{"status", "exists"}}), answer[1]);
  EXPECT_EQ(json({{"status", "changed"}}), answer[2]);
  EXPECT_EQ(json({{"status", "failed"}, {"error", "forbidden path: " + docs() + "/TolvarNotesOld/a.md"}}), answer[3]);
  EXPECT_EQ("à l'utilisateur", testing::read_file(notes + "/taken.md"));
  EXPECT_FALSE(std::filesystem::exists(docs() + "/TolvarNotesOld/a.md"));

  // Size, time and, when given, hash must all agree before the file goes. The first two calls each
  // get one of them wrong and must leave the file in place, since the third then removes it; the
  // fourth finds it gone and says so without an error.
  EXPECT_EQ("\"changed\"", run("remove_if_unchanged", {{"path", "TolvarNotes/a.md"}, {"size", 3}, {"mtime", a["mtime"]}}));
  EXPECT_EQ("\"changed\"", run("remove_if_unchanged", {{"path", "TolvarNotes/a.md"}, {"size", 2}, {"mtime", a["mtime"]}, {"hash", "1:1"}}));
  EXPECT_EQ("\"removed\"", run("remove_if_unchanged", {{"path", "TolvarNotes/a.md"}, {"size", 2}, {"mtime", a["mtime"]}, {"hash", "177806:1"}}));
  EXPECT_EQ("\"absent\"", run("remove_if_unchanged", {{"path", "TolvarNotes/a.md"}, {"size", 2}, {"mtime", a["mtime"]}}));
  EXPECT_EQ("forbidden path: " + docs() + "/TolvarNotesOld",
            run("remove_if_unchanged", {{"path", "TolvarNotesOld"}, {"size", 0}, {"mtime", 0}}));

  // Malformed calls write nothing at all.
  struct Bad {
    json args;
    std::string expected;
  } bad[] = {
      {{{"files", "a.md"}}, "invalid args `files` for command `write_text_files`: invalid type: string, expected an array"},
      {{{"files", {{{"path", "TolvarNotes/b.md"}, {"text", "b"}}, {{"path", "TolvarNotes/c.md"}}}}},
       "invalid args `text` for command `write_text_files`: command write_text_files missing required key text"},
      {{{"files", {{{"path", "TolvarNotes/b.md"}, {"text", "b"}, {"expect", {{"size", 1}}}}}}},
       "invalid args `expect` for command `write_text_files`: expected {\"absent\": true} or {\"size\", \"mtime\"}"},
  };
  for (const auto& b : bad) EXPECT_EQ(b.expected, run("write_text_files", b.args)) << b.args.dump();
  EXPECT_FALSE(std::filesystem::exists(notes + "/b.md"));
  EXPECT_EQ("invalid args `mtime` for command `remove_if_unchanged`: invalid type: string, expected a time in ms",
            run("remove_if_unchanged", {{"path", "TolvarNotes/taken.md"}, {"size", 1}, {"mtime", "0"}}));
}

}  // namespace
}  // namespace shell::fs

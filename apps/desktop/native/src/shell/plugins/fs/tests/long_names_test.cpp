// Note names up to the 255 bytes a directory entry holds: the hidden temporary and set-aside names the writes
// and removals use must fit too, whatever the name's length.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/plugins/fs/fs_commands.hpp"
#include "test_dirs.hpp"

namespace shell::fs {
namespace {

using nlohmann::json;
using testing::TempDir;
namespace stdfs = std::filesystem;

const ScopeRules kNotesScope{{"$DOCUMENT/TolvarNotes", "$DOCUMENT/TolvarNotes/**"}, {}};

// A name of exactly `bytes` bytes ending in ".md"; `letter` repeated (with "x" to make up an odd count).
std::string name_of_bytes(size_t bytes, const std::string& letter) {
  std::string name;
  while (name.size() + 3 + letter.size() <= bytes) name += letter;
  while (name.size() + 3 < bytes) name += "x";
  return name + ".md";
}

TEST(LongNames, EveryNameUpTo255BytesIsWrittenReplacedAndRemoved) {
  TempDir home;
  const std::string notes = home / "Documents/TolvarNotes";
  testing::make_dirs(notes);
  FsCommands fs(kNotesScope, home / "Documents");
  auto call = [&](std::string_view command, json args) {
    args.emplace("baseDir", "document");
    return fs.call(command, args);
  };
  for (const std::string letter : {"a", "é", "🙂"}) {
    for (size_t bytes = 240; bytes <= 255; ++bytes) {
      const std::string name = name_of_bytes(bytes, letter);
      ASSERT_EQ(bytes, name.size());
      const std::string path = "TolvarNotes/" + name;
      SCOPED_TRACE(std::to_string(bytes) + " bytes of " + letter);

      json first = call("write_text_files", {{"files", {{{"path", path}, {"text", "un"}, {"expect", {{"absent", true}}}}}}});
      ASSERT_EQ("written", first[0]["status"]) << first.dump();
      EXPECT_EQ(nullptr, call("write_text_file", {{"path", path}, {"text", "deux"}}));
      EXPECT_EQ("exists", call("write_file", {{"path", path}, {"data", "AAE="}, {"expect", {{"absent", true}}}})["status"]);
      EXPECT_EQ("deux", testing::read_file(notes + "/" + name));
      json seen = call("stat", {{"path", path}});
      // A removal that finds another text than expected puts the file back under its own name.
      EXPECT_EQ("changed", call("remove_if_unchanged", {{"path", path}, {"size", seen["size"]}, {"mtime", seen["mtime"]},
                                                        {"hash", "0:0"}}));
      EXPECT_EQ("deux", testing::read_file(notes + "/" + name));
      EXPECT_EQ("removed", call("remove_if_unchanged", {{"path", path}, {"size", seen["size"]}, {"mtime", seen["mtime"]}}));
      EXPECT_EQ(json(json::array()), call("read_dir", {{"path", "TolvarNotes"}})) << "left behind";

      EXPECT_EQ("written", call("write_file", {{"path", path}, {"data", "AAE="}, {"expect", {{"absent", true}}}})["status"]);
      EXPECT_EQ(nullptr, call("remove", {{"path", path}}));
      EXPECT_TRUE(stdfs::is_empty(notes));
    }
  }
}

}  // namespace
}  // namespace shell::fs

/*
 * Runs suggested download names through unique_destination against a temporary folder that already
 * holds two files, and compares each full path it returns. The rows share that folder and each
 * answer takes its name, so their order matters: "telechargement" is free for the empty name, and
 * ".." then gets "telechargement (1)".
 */
#include "shell/page/downloads.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(Downloads, NeverPicksAnExistingName) {
  fs::path dir = fs::temp_directory_path() / ("tolvar-dl-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "note.md") << "old";
  std::ofstream(dir / "note (1).md") << "old";
  struct Case {
    const char* suggested;
    const char* want;
  } cases[] = {
      {"note.md", "note (2).md"},      // two taken already
      {"note.md", "note (3).md"},      // the previous answer reserved its name
      {"../../etc/passwd", "passwd"},  // folder parts never leave Downloads
      {"", "telechargement"},
      {"..", "telechargement (1)"},
      {".bashrc", ".bashrc"},          // a leading dot is no extension
      {"archive.tar.gz", "archive.tar.gz"},
      {"archive.tar.gz", "archive.tar (1).gz"},
  };
  for (const auto& c : cases) {
    std::string got = shell::downloads::unique_destination(dir.string(), c.suggested);
    EXPECT_EQ(got, (dir / c.want).string()) << c.suggested;
  }
  // Reserving a name must not truncate a file that was there before.
  std::ifstream in(dir / "note.md");
  std::string old;
  in >> old;
  EXPECT_EQ(old, "old");
  fs::remove_all(dir);
}

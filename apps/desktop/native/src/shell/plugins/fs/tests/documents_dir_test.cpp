// Runs with HOME and XDG_CONFIG_HOME pointing into the build folder (set by ctest).
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "shell/plugins/fs/path_scope.hpp"
#include "test_dirs.hpp"

namespace shell::fs {
namespace {

TEST(UserDocumentsDir, XdgSettingElseHomeDocuments) {
  const std::string home = std::getenv("HOME");
  const std::string config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(config);
  g_reload_user_special_dirs_cache();
  EXPECT_EQ(home + "/Documents", user_documents_dir());

  testing::make_dirs(config);
  testing::write_file(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n");
  g_reload_user_special_dirs_cache();
  EXPECT_EQ(home + "/Mes documents", user_documents_dir());
  std::filesystem::remove_all(config);
}

}  // namespace
}  // namespace shell::fs

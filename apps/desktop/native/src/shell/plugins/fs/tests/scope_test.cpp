#include <gtest/gtest.h>
#include <unistd.h>

#include "shell/plugins/fs/fs_error.hpp"
#include "shell/plugins/fs/path_scope.hpp"
#include "test_dirs.hpp"

namespace shell::fs {
namespace {

using testing::TempDir;

const ScopeRules kNotesScope{{"$DOCUMENT/TolvarNotes", "$DOCUMENT/TolvarNotes/**"}, {}};

// The outcome of resolving a path: where its walk starts (below the temp folder) and what it walks, or the
// refusal text.
std::string outcome(const PathScope& scope, const std::string& path, const std::string& base) {
  try {
    ResolvedPath r = scope.resolve(path);
    std::string anchor = r.anchor.compare(0, base.size(), base) == 0 ? r.anchor.substr(base.size()) : r.anchor;
    std::string walked;
    for (const auto& c : r.below) walked += "/" + c;
    return "ok " + anchor + " :" + walked;
  } catch (const FsError& e) {
    return e.what();
  }
}

// Links are not the scope's concern: the walk refuses them (see the commands' tests). The scope tests the path
// as written and says where its walk starts.
TEST(PathScope, TableOfPathsAgainstTheNotesFolder) {
  TempDir home;
  const std::string docs = home / "Documents";
  testing::make_dirs(docs + "/TolvarNotes/sub");
  PathScope scope(kNotesScope, docs);
  const std::string F = "forbidden path: " + docs + "/";
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"TolvarNotes", "ok /Documents :/TolvarNotes"},
      {"TolvarNotes/a.md", "ok /Documents :/TolvarNotes/a.md"},
      {"TolvarNotes/assets/img.png", "ok /Documents :/TolvarNotes/assets/img.png"},
      {"TolvarNotes/./sub//a.md", "ok /Documents :/TolvarNotes/sub/a.md"},
      {"TolvarNotes/...", "ok /Documents :/TolvarNotes/..."},
      {docs + "/TolvarNotes/abs.md", "ok /Documents :/TolvarNotes/abs.md"},
      // The Documents folder itself, a sibling that shares the prefix, anything else.
      {"", F},
      {"TolvarNotesOld", F + "TolvarNotesOld"},
      {"TolvarNotesOld/a.md", F + "TolvarNotesOld/a.md"},
      {"other.md", F + "other.md"},
      {"/etc/passwd", "forbidden path: /etc/passwd"},
      // ".." is refused even where it would land inside.
      {"TolvarNotes/../TolvarNotes/a.md", F + "TolvarNotes/../TolvarNotes/a.md"},
      {"TolvarNotes/sub/..", F + "TolvarNotes/sub/.."},
      {"../Documents/TolvarNotes/a.md", F + "../Documents/TolvarNotes/a.md"},
      {std::string("TolvarNotes/a\0.md", 17), F + "TolvarNotes/a\\0.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, outcome(scope, c.path, home.path())) << "path: " << c.path;
}

TEST(PathScope, DocumentsReachedThroughALinkIsTheAnchorAsConfigured) {
  TempDir home;
  testing::make_dirs(home / "disk/Docs/TolvarNotes");
  ASSERT_EQ(0, symlink((home / "disk/Docs").c_str(), (home / "Documents").c_str()));
  PathScope scope(kNotesScope, home / "Documents");
  EXPECT_EQ("ok /Documents :/TolvarNotes/a.md", outcome(scope, "TolvarNotes/a.md", home.path()));
  EXPECT_EQ("forbidden path: " + (home / "Documents/x.md"), outcome(scope, "x.md", home.path()));
}

TEST(PathScope, TheDocumentsPathIsMatchedLiterallyNeverAsAPattern) {
  TempDir home;
  testing::make_dirs(home / "Doc*s/TolvarNotes");
  testing::make_dirs(home / "Doc-other-s/TolvarNotes");
  PathScope scope(kNotesScope, home / "Doc*s");
  EXPECT_TRUE(scope.allows(home / "Doc*s/TolvarNotes/a.md", home / "Doc*s"));
  EXPECT_FALSE(scope.allows(home / "Doc-other-s/TolvarNotes/a.md", home / "Doc*s"));
}

TEST(PathScope, DenyWinsAndGlobsStayInsideOneComponent) {
  PathScope scope({{"$DOCUMENT/N/**", "$DOCUMENT/M/*.md"}, {"$DOCUMENT/N/private/**"}}, "/d");
  struct Case {
    const char* path;
    bool allowed;
  } cases[] = {
      {"/d/N/a/b/c.md", true},   {"/d/N/private/x", false}, {"/d/M/a.md", true},
      {"/d/M/sub/a.md", false},  {"/d/M/.hidden.md", false}, {"/d/Nx/a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.allowed, scope.allows(c.path, "/d")) << c.path;
}

}  // namespace
}  // namespace shell::fs

#include <gtest/gtest.h>
#include <unistd.h>

#include "shell/plugins/fs/fs_error.hpp"
#include "shell/plugins/fs/path_scope.hpp"
#include "test_dirs.hpp"

namespace shell::fs {
namespace {

using testing::TempDir;

const ScopeRules kNotesScope{{"$DOCUMENT/TolvarNotes", "$DOCUMENT/TolvarNotes/**"}, {}};

// The outcome of resolving a path: the real path below the temp folder, or the refusal text.
std::string outcome(const PathScope& scope, const std::string& path, FinalLink link, const std::string& base) {
  try {
    std::string real = scope.resolve(path, link).real;
    return real.compare(0, base.size(), base) == 0 ? "ok " + real.substr(base.size()) : "ok " + real;
  } catch (const FsError& e) {
    return e.what();
  }
}

TEST(PathScope, TableOfPathsAgainstTheNotesFolder) {
  TempDir home;
  const std::string docs = home / "Documents";
  testing::make_dirs(docs + "/TolvarNotes/sub");
  testing::make_dirs(docs + "/TolvarNotesOld");
  testing::make_dirs(home / "outside");
  ASSERT_EQ(0, symlink((docs + "/TolvarNotesOld").c_str(), (docs + "/TolvarNotes/out").c_str()));
  ASSERT_EQ(0, symlink("../../outside", (docs + "/TolvarNotes/rel_out").c_str()));
  ASSERT_EQ(0, symlink("sub", (docs + "/TolvarNotes/in").c_str()));
  ASSERT_EQ(0, symlink((home / "nowhere").c_str(), (docs + "/TolvarNotes/dangling").c_str()));
  ASSERT_EQ(0, symlink("TolvarNotes", (docs + "/Alias").c_str()));
  ASSERT_EQ(0, symlink("loop", (docs + "/TolvarNotes/loop").c_str()));

  PathScope scope(kNotesScope, docs);
  const std::string F = "forbidden path: " + docs + "/";
  struct Case {
    std::string path;
    FinalLink link;
    std::string expected;
  };
  const Case cases[] = {
      {"TolvarNotes", FinalLink::Follow, "ok /Documents/TolvarNotes"},
      {"TolvarNotes/a.md", FinalLink::Follow, "ok /Documents/TolvarNotes/a.md"},
      {"TolvarNotes/assets/img.png", FinalLink::Follow, "ok /Documents/TolvarNotes/assets/img.png"},
      {"TolvarNotes/./sub//a.md", FinalLink::Follow, "ok /Documents/TolvarNotes/sub/a.md"},
      {"TolvarNotes/...", FinalLink::Follow, "ok /Documents/TolvarNotes/..."},
      {"TolvarNotes/in/x.md", FinalLink::Follow, "ok /Documents/TolvarNotes/sub/x.md"},
      {docs + "/TolvarNotes/abs.md", FinalLink::Follow, "ok /Documents/TolvarNotes/abs.md"},
      // The Documents folder itself, a sibling that shares the prefix, anything else.
      {"", FinalLink::Follow, F},
      {"TolvarNotesOld", FinalLink::Follow, F + "TolvarNotesOld"},
      {"TolvarNotesOld/a.md", FinalLink::Follow, F + "TolvarNotesOld/a.md"},
      {"other.md", FinalLink::Follow, F + "other.md"},
      {"/etc/passwd", FinalLink::Follow, "forbidden path: /etc/passwd"},
      // ".." is refused even where it would land inside.
      {"TolvarNotes/../TolvarNotes/a.md", FinalLink::Follow, F + "TolvarNotes/../TolvarNotes/a.md"},
      {"TolvarNotes/sub/..", FinalLink::Follow, F + "TolvarNotes/sub/.."},
      {"../Documents/TolvarNotes/a.md", FinalLink::Follow, F + "../Documents/TolvarNotes/a.md"},
      {std::string("TolvarNotes/a\0.md", 17), FinalLink::Follow, F + "TolvarNotes/a\\0.md"},
      // Links that lead out, directly, relatively, dangling or through a parent.
      {"TolvarNotes/out", FinalLink::Follow, F + "TolvarNotes/out"},
      {"TolvarNotes/out/x.md", FinalLink::Follow, F + "TolvarNotes/out/x.md"},
      {"TolvarNotes/out/x.md", FinalLink::Keep, F + "TolvarNotes/out/x.md"},
      {"TolvarNotes/rel_out/x.md", FinalLink::Follow, F + "TolvarNotes/rel_out/x.md"},
      {"TolvarNotes/dangling", FinalLink::Follow, F + "TolvarNotes/dangling"},
      {"Alias/a.md", FinalLink::Follow, F + "Alias/a.md"},
      // Acting on the link itself (stat, remove) stays inside.
      {"TolvarNotes/out", FinalLink::Keep, "ok /Documents/TolvarNotes/out"},
      {"TolvarNotes/dangling", FinalLink::Keep, "ok /Documents/TolvarNotes/dangling"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, outcome(scope, c.path, c.link, home.path())) << "path: " << c.path;

  // A link loop is an error of its own, not a hang.
  EXPECT_THROW(scope.resolve("TolvarNotes/loop/x", FinalLink::Follow), FsError);
}

TEST(PathScope, DocumentsReachedThroughALinkStillAdmitsTheNotesFolder) {
  TempDir home;
  testing::make_dirs(home / "disk/Docs/TolvarNotes");
  ASSERT_EQ(0, symlink((home / "disk/Docs").c_str(), (home / "Documents").c_str()));
  PathScope scope(kNotesScope, home / "Documents");
  EXPECT_EQ("ok /disk/Docs/TolvarNotes/a.md",
            outcome(scope, "TolvarNotes/a.md", FinalLink::Follow, home.path()));
  EXPECT_EQ("forbidden path: " + (home / "Documents/x.md"),
            outcome(scope, "x.md", FinalLink::Follow, home.path()));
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

// What the page cannot make the plug-in do however it calls it: remove the granted folder itself, crash on
// a tree as deep as mkdir makes, read a file larger than an answer may carry; and a notes folder that is a
// link (to another disk, a synced folder) works like any other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "shell/plugins/fs/fs_commands.hpp"
#include "test_dirs.hpp"

namespace shell::fs {
namespace {

using nlohmann::json;
using testing::TempDir;
namespace stdfs = std::filesystem;

const ScopeRules kNotesScope{{"$DOCUMENT/TolvarNotes", "$DOCUMENT/TolvarNotes/**"}, {}};

class Hardening : public ::testing::Test {
 protected:
  std::string docs() const { return home_ / "Documents"; }
  std::string notes() const { return docs() + "/TolvarNotes"; }
  // The answer as JSON text, or the error text.
  std::string run(FsCommands& commands, std::string_view command, json args) {
    args.emplace("baseDir", "document");
    try {
      return commands.call(command, args).dump();
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  TempDir home_;
};

TEST_F(Hardening, TheGrantedFolderItselfIsNeverRemoved) {
  testing::make_dirs(notes() + "/Projets");
  testing::write_file(notes() + "/Plan.md", "plan");
  FsCommands commands(kNotesScope, docs());
  const std::string refused = "Suppression refusée de « " + notes() +
                              " » : c'est le dossier accordé lui-même ; seul son contenu peut être supprimé";
  for (bool recursive : {true, false}) {
    for (const char* path : {"TolvarNotes", "TolvarNotes/", "./TolvarNotes"})
      EXPECT_EQ(refused, run(commands, "remove", {{"path", path}, {"recursive", recursive}})) << path;
  }
  EXPECT_EQ("plan", testing::read_file(notes() + "/Plan.md"));
  // What lies in it still goes.
  EXPECT_EQ("null", run(commands, "remove", {{"path", "TolvarNotes/Projets"}, {"recursive", true}}));
  EXPECT_FALSE(stdfs::exists(notes() + "/Projets"));
}

TEST_F(Hardening, ATreeAsDeepAsMkdirMakesIsSweptAndRemovedWhole) {
  // As in the program, which raises its open-file limit: the depth, not the descriptors, is what is tested.
  struct rlimit lim {};
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &lim));
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
  constexpr int kDepth = 30000;
  std::string deep = "TolvarNotes/a";
  for (int i = 1; i < kDepth; ++i) deep += "/a";
  FsCommands commands(kNotesScope, docs());
  // (answers compared as booleans: a failure's text would name the whole path)
  ASSERT_TRUE(run(commands, "mkdir", {{"path", deep}, {"recursive", true}}) == "null");
  testing::write_file(notes() + "/a/voisin.md", "voisin");
  testing::make_dirs(notes() + "/a/a/a/b");
  testing::write_file(notes() + "/a/a/a/b/c.md", "c");
  testing::write_file(notes() + "/a/a/a/b/.c.md.tolvar-tmp-0a1b2c3d", "à moitié");
  // The start-up sweep walks the whole tree too.
  EXPECT_EQ(R"({"kept":[],"removed":["TolvarNotes/a/a/a/b/.c.md.tolvar-tmp-0a1b2c3d"],"restored":[]})",
            run(commands, "sweep_leftovers", {{"path", "TolvarNotes"}}));
  const std::string removed = run(commands, "remove", {{"path", "TolvarNotes/a"}, {"recursive", true}});
  ASSERT_TRUE(removed == "null") << removed.substr(0, 200);
  std::error_code ec;
  EXPECT_FALSE(stdfs::exists(notes() + "/a", ec));
  EXPECT_TRUE(stdfs::is_directory(notes()));
}

TEST_F(Hardening, AFileLargerThanAnAnswerMayCarryIsRefusedBeforeItIsRead) {
  testing::make_dirs(notes());
  const std::string big = notes() + "/énorme.md";
  // 400 MiB without writing them: a sparse file has the size, and reading it would still cost the memory.
  int fd = open(big.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ftruncate(fd, off_t{400} << 20));
  close(fd);
  testing::write_file(notes() + "/petit.md", "petit");
  FsCommands commands(kNotesScope, docs());
  EXPECT_EQ("Lecture refusée de « " + big + " » : le fichier dépasse la taille qu'un appel peut rapporter (288 Mio)",
            run(commands, "read_text_file", {{"path", "TolvarNotes/énorme.md"}}));
  EXPECT_EQ("\"petit\"", run(commands, "read_text_file", {{"path", "TolvarNotes/petit.md"}}));

  // A bound of the caller's own: at it a file is read, past it refused.
  FsCommands small(kNotesScope, docs(), nullptr, 5);
  EXPECT_EQ("\"petit\"", run(small, "read_text_file", {{"path", "TolvarNotes/petit.md"}}));
  testing::write_file(notes() + "/petit.md", "petit!");
  EXPECT_EQ("Lecture refusée de « " + notes() + "/petit.md » : le fichier dépasse la taille qu'un appel peut rapporter (1 Mio)",
            run(small, "read_text_file", {{"path", "TolvarNotes/petit.md"}}));
}

TEST_F(Hardening, ANotesFolderThatIsALinkWorksAndLinksBelowItStayRefused) {
  const std::string real = home_ / "autre-disque/Notes";
  testing::make_dirs(real + "/Projets");
  testing::make_dirs(home_ / "ailleurs");
  testing::write_file(real + "/Plan.md", "plan");
  testing::make_dirs(docs());
  ASSERT_EQ(0, symlink(real.c_str(), notes().c_str()));
  FsCommands commands(kNotesScope, docs());

  EXPECT_EQ("true", run(commands, "exists", {{"path", "TolvarNotes"}}));
  EXPECT_EQ("null", run(commands, "mkdir", {{"path", "TolvarNotes"}, {"recursive", true}}));
  json listed = json::parse(run(commands, "read_dir", {{"path", "TolvarNotes"}}));
  ASSERT_EQ(2u, listed.size());
  EXPECT_EQ("Plan.md", listed[0]["name"]);
  EXPECT_EQ("Projets", listed[1]["name"]);
  EXPECT_EQ("\"plan\"", run(commands, "read_text_file", {{"path", "TolvarNotes/Plan.md"}}));
  EXPECT_EQ("null", run(commands, "write_text_file", {{"path", "TolvarNotes/Projets/Idée.md"}, {"text", "idée"}}));
  EXPECT_EQ("idée", testing::read_file(real + "/Projets/Idée.md"));
  EXPECT_EQ("null", run(commands, "mkdir", {{"path", "TolvarNotes/Nouveau/Sous"}, {"recursive", true}}));
  EXPECT_TRUE(stdfs::is_directory(real + "/Nouveau/Sous"));
  json stat = json::parse(run(commands, "stat", {{"path", "TolvarNotes"}}));
  EXPECT_EQ(true, stat["isDirectory"]);
  EXPECT_EQ(R"({"kept":[],"removed":[],"restored":[]})", run(commands, "sweep_leftovers", {{"path", "TolvarNotes"}}));
  EXPECT_EQ("null", run(commands, "remove", {{"path", "TolvarNotes/Plan.md"}, {"recursive", false}}));
  EXPECT_FALSE(stdfs::exists(real + "/Plan.md"));
  EXPECT_TRUE(stdfs::is_symlink(notes()));

  // A link below the linked folder is refused as anywhere; so is a folder of it swapped for a link.
  ASSERT_EQ(0, symlink((home_ / "ailleurs").c_str(), (real + "/lien").c_str()));
  EXPECT_EQ("forbidden path: " + notes() + "/lien/x.md",
            run(commands, "write_text_file", {{"path", "TolvarNotes/lien/x.md"}, {"text", "x"}}));
  stdfs::rename(real + "/Projets", home_ / "ailleurs/Projets");
  ASSERT_EQ(0, symlink((home_ / "ailleurs/Projets").c_str(), (real + "/Projets").c_str()));
  EXPECT_EQ("forbidden path: " + notes() + "/Projets/Idée.md",
            run(commands, "read_text_file", {{"path", "TolvarNotes/Projets/Idée.md"}}));
  // The link itself repointed after the grant: the folder named then is the one acted in.
  const std::string other = home_ / "ailleurs/Notes2";
  testing::make_dirs(other);
  ASSERT_EQ(0, unlink(notes().c_str()));
  ASSERT_EQ(0, symlink(other.c_str(), notes().c_str()));
  EXPECT_EQ("null", run(commands, "write_text_file", {{"path", "TolvarNotes/Après.md"}, {"text", "après"}}));
  EXPECT_TRUE(stdfs::exists(real + "/Après.md"));
  EXPECT_FALSE(stdfs::exists(other + "/Après.md"));
  // The grant never stretches beyond the scope: the Documents folder and its siblings stay refused.
  EXPECT_EQ("forbidden path: " + docs() + "/Autre/x.md",
            run(commands, "write_text_file", {{"path", "Autre/x.md"}, {"text", "x"}}));
}

}  // namespace
}  // namespace shell::fs

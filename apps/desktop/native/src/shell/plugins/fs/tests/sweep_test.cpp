// The leftover sweep and the guarded attachment write, through the command layer on real files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "shell/plugins/fs/fs_commands.hpp"
#include "test_dirs.hpp"

namespace shell::fs {
namespace {

using nlohmann::json;
using testing::TempDir;
namespace stdfs = std::filesystem;

// One pattern admits the folder itself and the other what lies below it. Documents matches
// neither, so `autre.png` placed directly in it is refused further down.
const ScopeRules kNotesScope{{"$DOCUMENT/TolvarNotes", "$DOCUMENT/TolvarNotes/**"}, {}};

class CommandFixture : public ::testing::Test {
 protected:
  // Documents is created along the way. Members are initialised first, so commands_ is built
  // before either folder exists.
  CommandFixture() { testing::make_dirs(notes()); }
  std::string docs() const { return home_ / "Documents"; }
  std::string notes() const { return docs() + "/TolvarNotes"; }
  // The answer as JSON text, or the error text.
  std::string run(std::string_view command, json args) {
    // emplace leaves a `baseDir` the caller already gave untouched.
    args.emplace("baseDir", "document");
    // A refusal comes back as bare text and an outcome object as text starting with `{`, which is
    // how the write test tells them apart.
    try {
      return commands_.call(command, args).dump();
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  // Lists one level only, hidden names included, so a stray temporary file shows up in a
  // comparison.
  std::vector<std::string> names_in(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(dir)) names.push_back(e.path().filename());
    // directory_iterator promises no order. The sort is by bytes: names with a leading dot first,
    // then capitals, then small letters, hence "Projets" before "lien".
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay above commands_: members are initialised in declaration order and docs() reads
  // home_.
  TempDir home_;
  FsCommands commands_{kNotesScope, docs()};
};

using SweepLeftovers = CommandFixture;

// One sweep runs over a tree mixing real leftovers with names that only resemble them. The answer,
// the folder listings and the contents are then checked separately, since a right answer alone
// would not prove that the files are right.
TEST_F(SweepLeftovers, RemovesTempsAndBringsBackWhatARemovalSetAside) {
  testing::make_dirs(notes() + "/Projets/Archive");
  testing::make_dirs(home_ / "ailleurs");
  // The names expected to be recognised carry eight lower-case hex digits after `.tolvar-tmp-` or
  // `.tolvar-rm-`, or sixteen between `.tolvar-` and `.tmp` or `.rm`. The near misses break one
  // part each: `0A1B2C3D` is in capitals, `123` is too short, and others lack the `tolvar` mark.
  const std::vector<std::pair<std::string, std::string>> files = {
      {".Idée.md.tolvar-tmp-0a1b2c3d", "à moitié"},
      {"Projets/.tolvar-0123456789abcdef.tmp", "à moitié"},
      {"Projets/.Plan.md.tolvar-rm-00ff00ff", "plan mis de côté"},          // its name is free: restored
      {"Projets/Archive/.Vieux.md.tolvar-rm-12345678", "vieux mis de côté"},  // taken: kept beside it
      {"Projets/Archive/Vieux.md", "nouveau Vieux"},
      {"Projets/Archive/Vieux (récupéré).md", "déjà récupéré une fois"},
      {".tolvar-fedcba9876543210.rm", "nom perdu"},
      // A user's own hidden files, other programs' temporary files and near misses: never touched.
      {".notes-perso.md", "à moi"},
      {".x.tmp-12345678", "à un autre programme"},
      {".Idée.md.tmp-0a1b2c3d", "à un autre programme"},
      {".Idée.md.rm-0a1b2c3d", "à un autre programme"},
      {"Projets/.tn-0123456789abcdef.tmp", "à un autre programme"},
      {".Idée.md.tolvar-tmp-0A1B2C3D", "à moi"},
      {".Idée.md.tolvar-rm-123", "à moi"},
      {"Projets/.config", "à moi"},
  };
  // write_file creates no folders, so Projets/Archive has to exist by now.
  for (const auto& [rel, text] : files) testing::write_file(notes() + "/" + rel, text);
  // Below a link nothing is touched, and a folder with a leftover's name is no leftover.
  testing::write_file(home_ / "ailleurs/.x.md.tolvar-tmp-0a1b2c3d", "hors du dossier");
  ASSERT_EQ(0, symlink((home_ / "ailleurs").c_str(), (notes() + "/lien").c_str()));
  // Here the link itself bears a leftover's name and points to a file that bears one too. Neither
  // may go.
  ASSERT_EQ(0, symlink((home_ / "ailleurs/.x.md.tolvar-tmp-0a1b2c3d").c_str(), (notes() + "/.y.md.tolvar-tmp-0a1b2c3d").c_str()));
  testing::make_dirs(notes() + "/.z.md.tolvar-tmp-0a1b2c3d");

  json answer = json::parse(run("sweep_leftovers", {{"path", "TolvarNotes"}}));
  // Arrays compare in order, so this also fixes the order of the report: what lies directly in the
  // notes folder comes before what lies in Projets.
  EXPECT_EQ(json({{"removed", {"TolvarNotes/.Idée.md.tolvar-tmp-0a1b2c3d", "TolvarNotes/Projets/.tolvar-0123456789abcdef.tmp"}},
                  {"restored", {"TolvarNotes/Projets/Plan.md"}},
                  {"kept",
                   {"TolvarNotes/Fichier récupéré fedcba9876543210.md",
                    "TolvarNotes/Projets/Archive/Vieux (récupéré 2).md"}}}),
            answer);
  EXPECT_EQ("plan mis de côté", testing::read_file(notes() + "/Projets/Plan.md"));
  EXPECT_EQ("nouveau Vieux", testing::read_file(notes() + "/Projets/Archive/Vieux.md"));
  // Vieux.md is taken and so is "Vieux (récupéré).md", so the next free name has the number 2.
  // Neither existing file is overwritten.
  EXPECT_EQ("vieux mis de côté", testing::read_file(notes() + "/Projets/Archive/Vieux (récupéré 2).md"));
  // This set-aside name holds no original name to return to, so its sixteen digits go into a
  // visible one.
  EXPECT_EQ("nom perdu", testing::read_file(notes() + "/Fichier récupéré fedcba9876543210.md"));
  // .y is still a link and .z still a folder, which is why both outlive the sweep despite their
  // names.
  EXPECT_EQ((std::vector<std::string>{".Idée.md.rm-0a1b2c3d", ".Idée.md.tmp-0a1b2c3d", ".Idée.md.tolvar-rm-123",
                                      ".Idée.md.tolvar-tmp-0A1B2C3D", ".notes-perso.md", ".x.tmp-12345678",
                                      ".y.md.tolvar-tmp-0a1b2c3d", ".z.md.tolvar-tmp-0a1b2c3d",
                                      "Fichier récupéré fedcba9876543210.md", "Projets", "lien"}),
            names_in(notes()));
  EXPECT_EQ((std::vector<std::string>{".config", ".tn-0123456789abcdef.tmp", "Archive", "Plan.md"}),
            names_in(notes() + "/Projets"));
  EXPECT_EQ("à un autre programme", testing::read_file(notes() + "/.x.tmp-12345678"));
  EXPECT_EQ("hors du dossier", testing::read_file(home_ / "ailleurs/.x.md.tolvar-tmp-0a1b2c3d"));

  // Nothing left to do the second time; outside the scope or through a link, refused.
  EXPECT_EQ(R"({"kept":[],"removed":[],"restored":[]})", run("sweep_leftovers", {{"path", "TolvarNotes"}}));
  // An empty path means Documents itself, hence the trailing slash in the message. It is the
  // parent of the scope, not part of it.
  EXPECT_EQ("forbidden path: " + docs() + "/", run("sweep_leftovers", {{"path", ""}}));
  // The link's own path fits the scope's pattern, yet it is refused, and the message names the
  // link rather than its target.
  EXPECT_EQ("forbidden path: " + notes() + "/lien", run("sweep_leftovers", {{"path", "TolvarNotes/lien"}}));
  EXPECT_EQ("invalid args `path` for command `sweep_leftovers`: command sweep_leftovers missing required key path",
            run("sweep_leftovers", json::object()));
}

using GuardedFileWrite = CommandFixture;

// The rows run in order on the same folder. The "changed" row for vu.png must come before the
// "written" one, which replaces the file and so makes `seen` out of date.
TEST_F(GuardedFileWrite, AnExpectationAnswersTheOutcomeWithoutOneTheOldAnswer) {
  testing::make_dirs(notes() + "/assets");
  testing::write_file(notes() + "/assets/pris.png", "à l'utilisateur");
  testing::write_file(notes() + "/assets/vu.png", "ancien");
  json seen = json::parse(run("stat", {{"path", "TolvarNotes/assets/vu.png"}}));
  testing::make_dirs(notes() + "/assets/dossier.png");
  // The target does not exist. A check that followed the link would find nothing there and take
  // the name for free.
  ASSERT_EQ(0, symlink((home_ / "ailleurs.png").c_str(), (notes() + "/assets/lien.png").c_str()));

  // `AAE=` is base64 for the two bytes 00 01. The expected content is built with an explicit
  // length because a plain literal would end at the first zero byte. In the "changed" row only the
  // size is wrong: 1 against the 6 bytes of "ancien".
  struct Case {
    const char* path;
    json expect;
    std::string status;  // the answer's status, or its whole text for a refusal
    std::string content;  // the file afterwards
  } cases[] = {
      {"assets/neuf.png", {{"absent", true}}, "written", std::string("\x00\x01", 2)},
      {"assets/pris.png", {{"absent", true}}, "exists", "à l'utilisateur"},
      {"assets/dossier.png", {{"absent", true}}, "exists", ""},
      {"assets/lien.png", {{"absent", true}}, "exists", ""},
      {"assets/vu.png", {{"size", 1}, {"mtime", seen["mtime"]}}, "changed", "ancien"},
      {"assets/vu.png", {{"size", seen["size"]}, {"mtime", seen["mtime"]}}, "written", std::string("\x00\x01", 2)},
      {"manque/a.png", {{"absent", true}}, "failed", ""},
      {"assets/x.png", {{"absent", false}}, "invalid args `expect` for command `write_file`: absent must be true", ""},
  };
  for (const auto& c : cases) {
    std::string answer = run("write_file", {{"path", "TolvarNotes/" + std::string(c.path)}, {"data", "AAE="}, {"expect", c.expect}});
    SCOPED_TRACE(std::string(c.path) + " " + answer);
    // Only the malformed expectation gets here: it is refused as a bad argument, and no file may
    // have been created.
    if (answer[0] != '{') {
      EXPECT_EQ(c.status, answer);
      EXPECT_FALSE(stdfs::exists(notes() + "/" + c.path));
      continue;
    }
    json result = json::parse(answer);
    EXPECT_EQ(c.status, result["status"]);
    if (c.status == "written") {
      json now = json::parse(run("stat", {{"path", "TolvarNotes/" + std::string(c.path)}}));
      // The answered mtime must equal what a later stat gives, so that a caller can use it as the
      // next expectation.
      EXPECT_EQ(json({{"status", "written"}, {"size", 2}, {"mtime", now["mtime"]}}), result);
    }
    // The missing folder `manque` is not created on the way; the failure is reported as an
    // outcome, not thrown.
    if (c.status == "failed") {
      EXPECT_EQ("Écriture impossible de « " + notes() + "/" + c.path + " » : fichier ou dossier introuvable", result["error"]);
    }
    // Empty content means there is nothing to compare: the row is a folder, a dangling link or a
    // file that was never made.
    if (!c.content.empty()) {
      EXPECT_EQ(c.content, testing::read_file(notes() + "/" + c.path));
    }
  }
  // Writing to lien.png must not have created the link's target.
  EXPECT_FALSE(stdfs::exists(home_ / "ailleurs.png"));
  // With an expectation, even a path outside the scope is answered as a "failed" outcome instead
  // of a thrown error.
  EXPECT_EQ(json({{"status", "failed"}, {"error", "forbidden path: " + docs() + "/autre.png"}}),
            json::parse(run("write_file", {{"path", "autre.png"}, {"data", "AAE="}, {"expect", {{"absent", true}}}})));
  EXPECT_FALSE(stdfs::exists(docs() + "/autre.png"));
  // Without an expectation: replaces whatever file is there and answers null, as it always did.
  EXPECT_EQ("null", run("write_file", {{"path", "TolvarNotes/assets/pris.png"}, {"data", "AAE="}}));
  EXPECT_EQ(std::string("\x00\x01", 2), testing::read_file(notes() + "/assets/pris.png"));
  // The listing includes hidden names, so it also shows that no temporary file stayed behind.
  EXPECT_EQ((std::vector<std::string>{"dossier.png", "lien.png", "neuf.png", "pris.png", "vu.png"}),
            names_in(notes() + "/assets"));
}

}  // namespace
}  // namespace shell::fs

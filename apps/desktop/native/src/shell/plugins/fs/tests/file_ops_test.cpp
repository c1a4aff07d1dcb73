/*
 * Exercises the file calls against real temporary folders, checking both the answer or error text
 * and what is left on disk. Paths go through anchored_at_root, so the scope patterns play no part
 * here. Many tests finish by listing the folder, which would show a temporary file left behind,
 * hidden ones included. Two tests lower a process-wide resource limit and put it back before they
 * check results, so that the checks and later tests run under the usual limits.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include "shell/plugins/fs/file_ops.hpp"
#include "shell/plugins/fs/fs_error.hpp"
#include "shell/text/utf8.hpp"
#include "test_dirs.hpp"

namespace shell::fs {
namespace {

using testing::TempDir;

ResolvedPath at(const std::string& p) { return anchored_at_root(p); }

// Only FsError is turned into text; another exception goes on to the test framework and fails the
// test. "no error" differs from the expected messages, so a call that wrongly succeeds fails the
// comparison.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const FsError& e) {
    return e.what();
  }
  return "no error";
}

// The cases sit on the edges of the encoding: F4 8F BF BF is the last valid code point and F4 90
// 80 80 the first value past it. A byte order mark is valid text.
TEST(Utf8, StrictValidation) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"Café, ünïcödé, 日本語, 🙂", true},
      {"\xEF\xBB\xBFwith BOM", true},
      {"\xF4\x8F\xBF\xBF", true},        // U+10FFFF
      {"caf\xE9", false},                // Latin-1
      {"\xC0\xAF", false},               // overlong "/"
      {"\xE0\x80\xAF", false},           // overlong, three bytes
      {"\xED\xA0\x80", false},           // surrogate
      {"\xF4\x90\x80\x80", false},       // above U+10FFFF
      {"\xE2\x82", false},               // truncated
      {"\x80", false},                   // lone continuation
      {"a\xE2\x82\x41", false},          // bad continuation
  };
  for (const auto& c : cases) EXPECT_EQ(c.valid, is_valid_utf8(c.bytes)) << c.bytes;
}

TEST(ReadFile, TextIsStrictAndOnlyRegularFilesAreRead) {
  TempDir dir;
  // In Latin-1, C9 is followed by "t", which is no continuation byte, so strict decoding must fail
  // at the first character.
  testing::write_file(dir / "ok.md", "# Été\n");
  testing::write_file(dir / "latin1.md", "\xC9t\xE9");
  ASSERT_EQ(0, mkfifo((dir / "pipe").c_str(), 0600));
  testing::make_dirs(dir / "folder");

  EXPECT_EQ("# Été\n", read_text_file(at(dir / "ok.md")));
  EXPECT_EQ("Lecture impossible de « " + (dir / "latin1.md") + " » : le fichier n'est pas un texte UTF-8 valide",
            error_of([&] { read_text_file(at(dir / "latin1.md")); }));
  // The same file through the byte reader: the UTF-8 test belongs to the text call alone.
  EXPECT_EQ("\xC9t\xE9", read_regular_file(at(dir / "latin1.md")));  // bytes stay untouched on disk
  // A FIFO with no writer: refused at once (a blocking open would hang until the test's timeout).
  EXPECT_EQ("Lecture impossible de « " + (dir / "pipe") + " » : ce n'est pas un fichier ordinaire",
            error_of([&] { read_text_file(at(dir / "pipe")); }));
  EXPECT_EQ("Lecture impossible de « " + (dir / "folder") + " » : ce n'est pas un fichier ordinaire",
            error_of([&] { read_text_file(at(dir / "folder")); }));
  EXPECT_EQ("Lecture impossible de « " + (dir / "none.md") + " » : fichier ou dossier introuvable",
            error_of([&] { read_text_file(at(dir / "none.md")); }));
}

TEST(WriteFile, ReplacesAtomicallyKeepingModeAndLeavingNoTemporaryFile) {
  TempDir dir;
  const std::string note = dir / "note.md";
  testing::write_file(note, "old");
  // A mode unlikely to come from default creation, so finding it again on the new file shows that
  // it was carried over.
  ASSERT_EQ(0, chmod(note.c_str(), 0640));
  struct stat before {};
  ASSERT_EQ(0, stat(note.c_str(), &before));

  write_file_atomic(at(note), "nouveau contenu é");
  struct stat after {};
  ASSERT_EQ(0, stat(note.c_str(), &after));
  EXPECT_EQ("nouveau contenu é", testing::read_file(note));
  // A rename over the old name brings in another inode, while writing in place would keep the
  // first one.
  EXPECT_NE(before.st_ino, after.st_ino) << "written in place instead of renamed over";
  EXPECT_EQ(0640u, after.st_mode & 07777);

  // The length is given because the first byte is NUL: built from the bare literal, the string
  // would be empty.
  write_file_atomic(at(dir / "bytes.bin"), std::string("\x00\xFF\x10", 3));
  EXPECT_EQ(std::string("\x00\xFF\x10", 3), testing::read_file(dir / "bytes.bin"));

  std::vector<std::string> names;
  // directory_iterator also returns names that start with a dot, so a hidden temporary file would
  // make this list differ.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"bytes.bin", "note.md"}), names);
}

TEST(WriteFile, AFailedWriteLeavesTheOldContentAndNoTemporaryFile) {
  TempDir dir;
  const std::string note = dir / "note.md";
  testing::write_file(note, "précieux");
  // The kernel refuses to grow any file past 16 bytes: the write fails midway, as on a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  // Ignoring SIGXFSZ turns the overrun into a failed write instead of the end of the process. Only
  // the soft limit is lowered, which lets the process raise it again afterwards.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 16;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  // The 4096 bytes cross the 16-byte limit whatever the size of each write. The error is kept as
  // text so that the limit is restored before anything is checked.
  std::string err = error_of([&] { write_file_atomic(at(note), std::string(4096, 'x')); });
  setrlimit(RLIMIT_FSIZE, &old);

  // A position of 0 means the message starts with this prefix; the system's reason after it is
  // left open.
  EXPECT_EQ(0u, err.find("Écriture impossible de « " + note + " » : ")) << err;
  EXPECT_EQ("précieux", testing::read_file(note));
  // One entry is the note itself, so the half-written file was cleaned up after the failure.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path()), {}));

  testing::make_dirs(dir / "folder");
  EXPECT_EQ("Écriture impossible de « " + (dir / "folder") + " » : est un dossier",
            error_of([&] { write_file_atomic(at(dir / "folder"), "x"); }));
  EXPECT_EQ("Écriture impossible de « " + (dir / "missing/a.md") + " » : fichier ou dossier introuvable",
            error_of([&] { write_file_atomic(at(dir / "missing/a.md"), "x"); }));
}

TEST(Remove, NeverFollowsLinksAndNeedsRecursiveForContent) {
  TempDir dir;
  testing::make_dirs(dir / "keep/inner");
  testing::write_file(dir / "keep/inner/precious.md", "x");
  testing::make_dirs(dir / "tree/sub");
  testing::write_file(dir / "tree/sub/a.md", "a");
  // This link lies inside the tree to be removed and leads to a folder outside it; a recursive
  // removal that followed it would delete precious.md.
  ASSERT_EQ(0, symlink((dir / "keep").c_str(), (dir / "tree/sub/link-to-keep").c_str()));
  ASSERT_EQ(0, symlink((dir / "keep").c_str(), (dir / "top-link").c_str()));

  // The refusal must leave the tree whole, since the recursive call that follows needs it.
  EXPECT_EQ("Suppression impossible de « " + (dir / "tree") + " » : le dossier n'est pas vide",
            error_of([&] { remove_path(at(dir / "tree"), false); }));
  remove_path(at(dir / "tree"), true);
  EXPECT_FALSE(std::filesystem::exists(dir / "tree"));
  remove_path(at(dir / "top-link"), true);  // the link goes, never what it names
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "top-link"));
  // Checked after both removals, so it covers the link met inside the tree and the link given as
  // the path itself.
  EXPECT_EQ("x", testing::read_file(dir / "keep/inner/precious.md"));

  testing::write_file(dir / "f.md", "f");
  remove_path(at(dir / "f.md"), false);
  EXPECT_FALSE(std::filesystem::exists(dir / "f.md"));
  EXPECT_EQ("Suppression impossible de « " + (dir / "f.md") + " » : fichier ou dossier introuvable",
            error_of([&] { remove_path(at(dir / "f.md"), false); }));
}

TEST(Folders, MkdirReadDirStatAndExists) {
  TempDir dir;
  // Recursive creation makes the missing parents a and a/b too; without the flag, a missing parent
  // is an error, as x/y shows below.
  make_dir(at(dir / "a/b/c"), true);
  make_dir(at(dir / "a/b/c"), true);  // already there: fine when recursive
  EXPECT_EQ("Création impossible du dossier « " + (dir / "a") + " » : existe déjà",
            error_of([&] { make_dir(at(dir / "a"), false); }));
  EXPECT_EQ("Création impossible du dossier « " + (dir / "x/y") + " » : fichier ou dossier introuvable",
            error_of([&] { make_dir(at(dir / "x/y"), false); }));
  // A file standing where a parent folder is needed stops even the recursive form. Its five bytes
  // also serve the size checks further down.
  testing::write_file(dir / "a/file.md", "12345");
  EXPECT_EQ("Création impossible du dossier « " + (dir / "a/file.md/d") + " » : n'est pas un dossier",
            error_of([&] { make_dir(at(dir / "a/file.md/d"), true); }));
  ASSERT_EQ(0, symlink((dir / "a/b").c_str(), (dir / "a/link").c_str()));
  ASSERT_EQ(0, symlink((dir / "gone").c_str(), (dir / "a/dangling").c_str()));

  auto entries = read_dir(at(dir / "a"));
  // An assertion rather than an expectation: the loop below indexes four entries and must not run
  // on a shorter list. The expected array also fixes the order, by name.
  ASSERT_EQ(4u, entries.size());
  struct Expect {
    const char* name;
    bool dir, file, link;
  } expected[] = {{"b", true, false, false},
                  {"dangling", false, false, true},
                  {"file.md", false, true, false},
                  {"link", false, false, true}};  // a link to a folder is a link, not a folder
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i].name, entries[i].name);
    EXPECT_EQ(expected[i].dir, entries[i].info.is_directory) << expected[i].name;
    EXPECT_EQ(expected[i].file, entries[i].info.is_file) << expected[i].name;
    EXPECT_EQ(expected[i].link, entries[i].info.is_symlink) << expected[i].name;
  }

  // The file's time is compared with the system clock with five seconds to spare, enough to prove
  // the unit is milliseconds since the epoch without depending on the exact moment of writing.
  auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch()).count();
  FileInfo info = stat_path(at(dir / "a/file.md"));
  EXPECT_TRUE(info.is_file);
  EXPECT_FALSE(info.is_directory);
  EXPECT_EQ(5u, info.size);
  ASSERT_TRUE(info.mtime_ms.has_value());
  EXPECT_LE(std::abs(*info.mtime_ms - now_ms), 5000);
  // Index 2 is file.md in the sorted listing; read_dir and stat_path must agree on its size and
  // time.
  EXPECT_EQ(5u, entries[2].info.size);
  EXPECT_EQ(info.mtime_ms, entries[2].info.mtime_ms);
  EXPECT_TRUE(stat_path(at(dir / "a/link")).is_symlink);
  EXPECT_TRUE(stat_path(at(dir / "a/b")).is_directory);

  EXPECT_TRUE(path_exists(at(dir / "a/file.md")));
  // A dangling link exists as an entry, even though its target does not.
  EXPECT_TRUE(path_exists(at(dir / "a/dangling")));
  EXPECT_FALSE(path_exists(at(dir / "a/none")));
  // Going through a regular file answers false instead of throwing.
  EXPECT_FALSE(path_exists(at(dir / "a/file.md/below")));
}

FileInfo info_at(const std::string& path) { return stat_path(at(path)); }

// Sorted because directory_iterator gives no fixed order, and callers compare whole lists.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteFile, AnswersTheWrittenFilesOwnSizeAndTime) {
  TempDir dir;
  // Twelve ASCII letters and spaces, hence 12 bytes. The later stat must give the same time, so
  // the answer describes the file under its final name and can serve as an Unchanged guard.
  FileInfo written = write_file_atomic(at(dir / "n.md"), "douze octets");
  FileInfo now = info_at(dir / "n.md");
  EXPECT_EQ(12u, written.size);
  EXPECT_EQ(now.size, written.size);
  EXPECT_EQ(now.mtime_ms, written.mtime_ms);
}

TEST(GuardedWrites, EachGuardIsTestedWhereTheFileTakesItsName) {
  TempDir dir;
  testing::write_file(dir / "taken.md", "à l'utilisateur");
  testing::write_file(dir / "kept.md", "ancien");
  testing::write_file(dir / "edited.md", "ancien");
  // Both states are taken before edited.md is rewritten below. Its size goes from 6 to 29 bytes,
  // so the guard fails on size even if both saves fall in the same clock tick.
  FileInfo kept = info_at(dir / "kept.md");
  FileInfo edited = info_at(dir / "edited.md");
  testing::write_file(dir / "edited.md", "sauvé par un autre programme");  // changes its size after we looked

  using K = WriteGuard::Kind;
  using S = GuardedWriteResult::Status;
  // The rows pair with expected[] by position. gone.md never existed, so its size and time are
  // arbitrary, and an Unchanged guard on a missing file must answer Changed. An empty guard writes
  // without condition.
  std::vector<GuardedWrite> writes = {
      {at(dir / "new.md"), "nouveau", {K::Absent}},
      {at(dir / "taken.md"), "écrasé ?", {K::Absent}},
      {at(dir / "kept.md"), "remplacé", {K::Unchanged, kept.size, *kept.mtime_ms}},
      {at(dir / "edited.md"), "écrasé ?", {K::Unchanged, edited.size, *edited.mtime_ms}},
      {at(dir / "gone.md"), "écrasé ?", {K::Unchanged, 3, 1000}},
      {at(dir / "missing/a.md"), "x", {K::Absent}},
      {at(dir / "any.md"), "sans condition", {}},
  };
  auto results = write_files_guarded(writes);
  ASSERT_EQ(writes.size(), results.size());
  // One refused or failed write does not stop the rest: the last row is still written after the
  // failure of missing/a.md.
  S expected[] = {S::Written, S::Exists, S::Written, S::Changed, S::Changed, S::Failed, S::Written};
  for (size_t i = 0; i < writes.size(); ++i) EXPECT_EQ(expected[i], results[i].status) << writes[i].path.lexical;

  EXPECT_EQ("nouveau", testing::read_file(dir / "new.md"));
  EXPECT_EQ("à l'utilisateur", testing::read_file(dir / "taken.md"));
  EXPECT_EQ("remplacé", testing::read_file(dir / "kept.md"));
  EXPECT_EQ("sauvé par un autre programme", testing::read_file(dir / "edited.md"));
  EXPECT_FALSE(std::filesystem::exists(dir / "gone.md"));
  EXPECT_EQ(0u, results[5].error.find("Écriture impossible de « " + (dir / "missing/a.md") + " » : ")) << results[5].error;
  // These are the three rows expected as Written; the size and time they report must match the
  // file now on disk.
  for (size_t i : {0u, 2u, 6u}) {
    FileInfo now = info_at(writes[i].path.lexical);
    EXPECT_EQ(now.size, results[i].info.size);
    EXPECT_EQ(now.mtime_ms, results[i].info.mtime_ms);
  }
  // No temporary file stays behind, whatever the outcome.
  EXPECT_EQ((std::vector<std::string>{"any.md", "edited.md", "kept.md", "new.md", "taken.md"}), names_in(dir.path()));
}

TEST(GuardedWrites, AnAbsentGuardNeverReplacesEvenALinkOrAFolder) {
  TempDir dir;
  testing::make_dirs(dir / "d.md");
  // The link's target does not exist, so a test that followed it would find nothing and take the
  // name for free.
  ASSERT_EQ(0, symlink((dir / "elsewhere").c_str(), (dir / "dangling.md").c_str()));
  auto results = write_files_guarded({{at(dir / "d.md"), "x", {WriteGuard::Kind::Absent}},
                                      {at(dir / "dangling.md"), "x", {WriteGuard::Kind::Absent}}});
  EXPECT_EQ(GuardedWriteResult::Status::Exists, results[0].status);
  EXPECT_EQ(GuardedWriteResult::Status::Exists, results[1].status);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling.md"));
  // Nothing was created through the link either.
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

TEST(RemoveIfUnchanged, RemovesOnlyTheFileOfTheGivenSizeAndTime) {
  TempDir dir;
  // Both files start with the same 20 bytes; only theirs.md is then changed, to 22 bytes, so the
  // size alone tells the two cases apart.
  testing::write_file(dir / "ours.md", "écrit par le miroir");
  testing::write_file(dir / "theirs.md", "écrit par le miroir");
  FileInfo ours = info_at(dir / "ours.md");
  FileInfo theirs = info_at(dir / "theirs.md");
  testing::write_file(dir / "theirs.md", "puis modifié ailleurs");
  testing::make_dirs(dir / "folder.md");
  // The folder's true size and time are passed below, so it is its type that must make the answer
  // Changed.
  FileInfo folder = info_at(dir / "folder.md");

  EXPECT_EQ(RemoveOutcome::Removed, remove_file_if_unchanged(at(dir / "ours.md"), ours.size, *ours.mtime_ms));
  EXPECT_EQ(RemoveOutcome::Changed, remove_file_if_unchanged(at(dir / "theirs.md"), theirs.size, *theirs.mtime_ms));
  // The same call a second time: a file already gone is Absent, not an error and not Changed.
  EXPECT_EQ(RemoveOutcome::Absent, remove_file_if_unchanged(at(dir / "ours.md"), ours.size, *ours.mtime_ms));
  EXPECT_EQ(RemoveOutcome::Changed, remove_file_if_unchanged(at(dir / "folder.md"), folder.size, *folder.mtime_ms));
  EXPECT_EQ("puis modifié ailleurs", testing::read_file(dir / "theirs.md"));
  EXPECT_EQ((std::vector<std::string>{"folder.md", "theirs.md"}), names_in(dir.path()));
}

TEST(ContentHash, IsThePagesHashOverUtf16Units) {
  EXPECT_EQ("5381:0", text_content_hash(""));
  // Starting from 5381, each unit gives h * 33 + unit: 177670 after "a", 5863208 after "b",
  // 193485963 after "c". The number after the colon is the count of units.
  EXPECT_EQ("193485963:3", text_content_hash("abc"));
  // Seven units: one for é, two for the emoji, one for the space and three for Été. Counting bytes
  // or code points would give another number.
  EXPECT_EQ("840077747:7", text_content_hash("é🙂 Été"));  // a pair of surrogates counts two units
  // Text that is not valid UTF-8 has no hash, so the answer is empty rather than a value that
  // might match something.
  EXPECT_EQ(std::nullopt, text_content_hash("caf\xE9"));
}

// Another program's save of the same size within the clock's resolution: size and time alone can't tell it
// from the file the caller saw; its text can.
TEST(GuardedWrites, AHashTellsApartASaveOfTheSameSizeAndTime) {
  TempDir dir;
  const std::string note = dir / "n.md";
  testing::write_file(note, "abc");
  FileInfo seen = info_at(note);
  struct stat st {};
  ASSERT_EQ(0, stat(note.c_str(), &st));
  // Three bytes replace three bytes, and utimensat then puts back the old times, access first and
  // modification second. The assertion after it confirms that only the content still differs.
  testing::write_file(note, "xyz");
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(0, utimensat(AT_FDCWD, note.c_str(), times, 0));
  ASSERT_EQ(seen.mtime_ms, info_at(note).mtime_ms);

  using K = WriteGuard::Kind;
  // The guard carries the hash of "abc", the text first seen, while the file now holds "xyz". The
  // write and the removal must both refuse, though size and time match.
  auto results = write_files_guarded({{at(note), "écrasé ?", {K::Unchanged, seen.size, *seen.mtime_ms, "193485963:3"}}});
  EXPECT_EQ(GuardedWriteResult::Status::Changed, results[0].status);
  EXPECT_EQ(RemoveOutcome::Changed, remove_file_if_unchanged(at(note), seen.size, *seen.mtime_ms, "193485963:3"));
  EXPECT_EQ("xyz", testing::read_file(note));
  // With the hash of the current text and the same size and time, the removal succeeds, which
  // shows that the hash alone caused the refusals above.
  EXPECT_EQ(RemoveOutcome::Removed, remove_file_if_unchanged(at(note), seen.size, *seen.mtime_ms, *text_content_hash("xyz")));
}

// Many files at once are flushed together: each still answers for itself, in the order asked.
TEST(GuardedWrites, ALargeBatchAnswersEachFileInOrder) {
  TempDir dir;
  testing::make_dirs(dir / "a");
  testing::make_dirs(dir / "b");
  std::vector<GuardedWrite> writes;
  // Odd numbers go to a and even ones to b, so neighbours in the batch lie in different folders.
  // Numbers 3, 10, 17, 24, 31 and 38 already exist and must be refused. File i holds i + 1 bytes,
  // so answers given in the wrong order would show in the sizes.
  for (int i = 0; i < 40; ++i) {
    std::string path = dir / ((i % 2 ? "a/" : "b/") + std::to_string(i) + ".md");
    if (i % 7 == 3) testing::write_file(path, "déjà là");
    writes.push_back({at(path), std::string(static_cast<size_t>(i) + 1, 'x'), {WriteGuard::Kind::Absent}});
  }
  auto results = write_files_guarded(writes);
  ASSERT_EQ(40u, results.size());
  for (int i = 0; i < 40; ++i) {
    const std::string& path = writes[i].path.lexical;
    if (i % 7 == 3) {
      EXPECT_EQ(GuardedWriteResult::Status::Exists, results[i].status) << path;
      EXPECT_EQ("déjà là", testing::read_file(path));
    } else {
      ASSERT_EQ(GuardedWriteResult::Status::Written, results[i].status) << path << " " << results[i].error;
      EXPECT_EQ(writes[i].bytes, testing::read_file(path));
      EXPECT_EQ(static_cast<uint64_t>(i) + 1, results[i].info.size);
      EXPECT_EQ(info_at(path).mtime_ms, results[i].info.mtime_ms);
    }
  }
  // Half of the 40 names, counting those that existed before; a leftover temporary file would make
  // it more.
  EXPECT_EQ(20, std::distance(std::filesystem::directory_iterator(dir / "a"), {}));
}

}  // namespace
}  // namespace shell::fs

namespace shell::fs {
namespace {

// The listing itself holds a descriptor open and counts it. Both calls include it, so comparing
// two counts is still exact.
size_t open_fds() { return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {})); }

// Each folder of a batch is held open while its files are written: a batch across hundreds of folders must
// still fit in a small limit of open files, and close them all.
TEST(GuardedWrites, ABatchAcrossManyFoldersFitsInAFewOpenFiles) {
  TempDir dir;
  std::vector<GuardedWrite> writes;
  for (int i = 0; i < 300; ++i) {
    testing::make_dirs(dir / ("d" + std::to_string(i)));
    writes.push_back({at(dir / ("d" + std::to_string(i) + "/n.md")), "n", {WriteGuard::Kind::Absent}});
  }
  // Counted after the folders are made and just before the limit is lowered, so it is the baseline
  // for the limit and for the leak check at the end.
  const size_t before = open_fds();
  rlimit old{};
  getrlimit(RLIMIT_NOFILE, &old);
  rlimit small = old;
  // Room for about 100 more descriptors against 300 folders: holding every folder open at once
  // would run out and give Failed results.
  small.rlim_cur = before + 100;
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &small));
  auto results = write_files_guarded(writes);
  // Restored before the checks, since the count at the end must itself open /proc/self/fd.
  setrlimit(RLIMIT_NOFILE, &old);
  for (size_t i = 0; i < writes.size(); ++i)
    EXPECT_EQ(GuardedWriteResult::Status::Written, results[i].status) << i << " " << results[i].error;
  // An equal count means that the batch closed each folder and file it opened.
  EXPECT_EQ(before, open_fds());
}

}  // namespace
}  // namespace shell::fs

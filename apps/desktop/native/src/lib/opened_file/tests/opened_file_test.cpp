/*
 * Follows a command-line argument on its way to the page: choosing and reading the first Markdown
 * file, writing it as JSON, repairing bytes that are not UTF-8, and holding the result in a slot
 * until it is taken. The file-system cases share a fixture that builds a scratch folder and makes
 * it the process's working directory, so bare relative names resolve there. Expected values are
 * compared byte for byte, so a change to line endings, paths or escapes shows up as a failure. The
 * later fixture tests go through the launch hooks, which join search, conversion and slot.
 */
#include "opened_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pending_open.hpp"
#include "shell/text/utf8.hpp"

namespace fs = std::filesystem;
using tolvar::OpenedFile;

namespace {

void write_bytes(const fs::path& p, std::string_view bytes) {
  // The stream is a temporary, so the file is flushed and closed by the end of the statement and
  // complete for whoever reads it next.
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder holding every kind of argument target, made the working
// directory so relative arguments resolve into it.
class LaunchFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/tolvar-launch-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_cwd_ = fs::current_path();
    // This must come before the writes below: they use relative names and would otherwise land in
    // the directory the tests were started from.
    fs::current_path(dir_);
    write_bytes("notes.MD", "# Notes\n");
    write_bytes("b.markdown", "bee");
    write_bytes("c.md", "sea");
    write_bytes("present.md", "here");
    write_bytes("-notes.md", "option-like");
    write_bytes(".md", "dot only");
    // The last dot is at index 1, which leaves "." as the stem and "md" as the extension; ".md"
    // above has nothing before its only dot.
    write_bytes("..md", "two dots");
    write_bytes("x.", "empty extension");
    write_bytes("a\\b.md", "backslash in the name");
    // 0xE9 opens a three-byte sequence in UTF-8, but a space follows it, so the content is invalid
    // from that byte on.
    write_bytes("latin1.md", "caf\xE9 cr\xE8me\n");
    write_bytes("bom.md", "\xEF\xBB\xBF# Titre\r\nligne\r\n");
    write_bytes("empty.md", "");
    fs::create_directory("folder.md");
    fs::create_directories("sub/dir");
    write_bytes("sub/dir/inner.md", "inner");
    // Nothing ever writes to this FIFO, so an ordinary blocking open for reading would hang the
    // test instead of failing it.
    ASSERT_EQ(mkfifo("fifo.md", 0600), 0);
    // Reading /dev/zero never reaches an end, so the target's type has to be checked before its
    // content is read.
    fs::create_symlink("/dev/zero", "zero.md");
    fs::create_symlink("present.md", "link.md");
  }
  void TearDown() override {
    // Leave the folder before deleting it; otherwise the process would sit in a removed directory
    // and the next SetUp could not query its current path.
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  fs::path dir_, old_cwd_;
};

struct Case {
  const char* what;
  std::vector<std::string> args;  // after the program path
  std::optional<OpenedFile> expected;
};

TEST_F(LaunchFileTest, ChoosesAndReadsTheFirstMarkdownArgument) {
  const std::vector<Case> cases = {
      {"no arguments", {}, std::nullopt},
      {"option skipped, extension case-folded", {"-x", "notes.MD"}, OpenedFile{"notes.MD", "notes.MD", "# Notes\n"}},
      {"first Markdown argument wins", {"a.txt", "b.markdown", "c.md"}, OpenedFile{"b.markdown", "b.markdown", "bee"}},
      {"missing first candidate, second not tried", {"missing.md", "present.md"}, std::nullopt},
      {"dash-leading name is an option", {"-notes.md"}, std::nullopt},
      {"option skipped, next candidate read", {"-notes.md", "present.md"}, OpenedFile{"present.md", "present.md", "here"}},
      {"bare .md has no extension", {".md"}, std::nullopt},
      {"..md has the extension md", {"..md"}, OpenedFile{"..md", "..md", "two dots"}},
      {".. is no file name", {"..", "present.md"}, OpenedFile{"present.md", "present.md", "here"}},
      {"empty extension", {"x."}, std::nullopt},
      {"empty argument skipped", {"", "present.md"}, OpenedFile{"present.md", "present.md", "here"}},
      {"bare root skipped", {"/", "present.md"}, OpenedFile{"present.md", "present.md", "here"}},
      {"folder named x.md gives no file", {"folder.md"}, std::nullopt},
      {"folder named x.md stops the search", {"folder.md", "present.md"}, std::nullopt},
      {"FIFO is not opened", {"fifo.md"}, std::nullopt},
      {"device is not read", {"zero.md"}, std::nullopt},
      {"link to a regular file is read", {"link.md"}, OpenedFile{"link.md", "link.md", "here"}},
      {"Latin-1 content is not UTF-8", {"latin1.md"}, std::nullopt},
      {"relative sub-folder path kept as passed", {"sub/dir/inner.md"}, OpenedFile{"inner.md", "sub/dir/inner.md", "inner"}},
      {"dot segments kept as passed", {"./sub/../present.md"}, OpenedFile{"present.md", "./sub/../present.md", "here"}},
      {"backslash separates the name", {"a\\b.md"}, OpenedFile{"b.md", "a\\b.md", "backslash in the name"}},
      {"BOM and CRLF kept", {"bom.md"}, OpenedFile{"bom.md", "bom.md", "\xEF\xBB\xBF# Titre\r\nligne\r\n"}},
      {"empty file", {"empty.md"}, OpenedFile{"empty.md", "empty.md", ""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"/usr/bin/tolvar-notes"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The whole optional is compared, so a wrong name, path or content fails as well as a wrong
    // choice of argument; the row's text tells which case it was.
    EXPECT_EQ(tolvar::find_launch_file(args), c.expected) << c.what;
  }
  // The program path itself is never a candidate.
  EXPECT_EQ(tolvar::find_launch_file({"present.md"}), std::nullopt);

  // With an absolute argument, only `name` is shortened to the last component; `path` keeps the
  // full text.
  const std::string abs = (dir_ / "present.md").string();
  EXPECT_EQ(tolvar::find_launch_file({"prog", abs}), (OpenedFile{"present.md", abs, "here"}));
}

// A later launch's relative argument is read against that launch's working
// directory, not ours; an absolute one ignores it.
TEST_F(LaunchFileTest, RelativePathsResolveAgainstTheGivenDirectory) {
  const std::string sub = (dir_ / "sub").string();
  const std::string abs = (dir_ / "present.md").string();
  // The two rows for `sub` with and without a trailing slash must agree, and `path` stays the bare
  // argument: the base directory never shows up in the result.
  struct DirCase {
    std::string base;
    std::string arg;
    std::optional<OpenedFile> expected;
  } cases[] = {
      {sub, "dir/inner.md", OpenedFile{"inner.md", "dir/inner.md", "inner"}},
      {sub + "/", "dir/inner.md", OpenedFile{"inner.md", "dir/inner.md", "inner"}},
      {sub, "present.md", std::nullopt},  // exists in our cwd only
      {"/nonexistent", abs, OpenedFile{"present.md", abs, "here"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tolvar::find_launch_file({"prog", c.arg}, c.base), c.expected) << c.base << " + " << c.arg;
  }
}

TEST(OpenedFileJson, ExactTextWithEscapes) {
  // The NUL is appended as a separate char because building a string from a literal stops at the
  // first NUL.
  const OpenedFile file{
      "l\xC3\xA9gende \"v2\".md",
      "C:\\notes\\l\xC3\xA9gende \"v2\".md",
      std::string("a\"b\\c/d\n\r\t\b\f\x01\x1f\x7f") + '\0' + "\xC3\xA9\xE2\x80\xA8" + "\xF0\x9F\x93\x9D"};
  // Starting from a non-empty string shows that the writer appends and does not overwrite.
  std::string out = "prefix:";
  tolvar::write_opened_file_json(file, out);
  EXPECT_EQ(out,
            "prefix:{\"name\":\"l\xC3\xA9gende \\\"v2\\\".md\","
            "\"path\":\"C:\\\\notes\\\\l\xC3\xA9gende \\\"v2\\\".md\","
            "\"content\":\"a\\\"b\\\\c/d\\n\\r\\t\\b\\f\\u0001\\u001f\x7f\\u0000\xC3\xA9\xE2\x80\xA8\xF0\x9F\x93\x9D\"}");

  std::string lossy;
  tolvar::write_opened_file_json({"x.md", "caf\xE9.md", ""}, lossy);
  EXPECT_EQ(lossy, "{\"name\":\"x.md\",\"path\":\"caf\xEF\xBF\xBD.md\",\"content\":\"\"}");
}

TEST(Utf8, ValidityAndLossyRepair) {
  // A cut-off but so far valid sequence becomes one U+FFFD, and a byte that cannot continue one
  // starts a new replacement. E2 80 is a good beginning, so it gives one; ED may not be followed
  // by A0, so ED A0 80 gives three.
  struct {
    std::string in;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"plain", true, "plain"},
      {"\xC3\xA9\xE2\x80\xA8\xF0\x9F\x93\x9D", true, "\xC3\xA9\xE2\x80\xA8\xF0\x9F\x93\x9D"},
      {"caf\xE9", false, "caf\xEF\xBF\xBD"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xE2\x80", false, "\xEF\xBF\xBD"},     // truncated: one replacement
      {"\xE2\x80x", false, "\xEF\xBF\xBDx"},
      {"\xF0\x9F\x93", false, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::is_valid_utf8(c.in), c.valid) << c.in;
    EXPECT_EQ(shell::utf8_lossy(c.in), c.lossy) << c.in;
  }
}

TEST_F(LaunchFileTest, NonUnicodeArgumentsBecomeTextAndNeverStopTheSearch) {
  std::string a0 = "/usr/bin/tolvar-notes", a1 = "r\xE9sum\xE9.md", a2 = "present.md";
  // The file exists under its raw bytes, so the empty result below comes from the converted name,
  // which no longer matches it.
  write_bytes(a1, "latin-1 named");
  // argv needs mutable char pointers, hence the named strings, which must stay alive during the
  // call.
  char* argv[] = {a0.data(), a1.data(), a2.data()};
  const std::vector<std::string> args = tolvar::args_as_text(3, argv);
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[1], "r\xEF\xBF\xBDsum\xEF\xBF\xBD.md");
  for (const auto& a : args) EXPECT_TRUE(shell::is_valid_utf8(a));
  // The converted name is the first candidate; it names no file, so none.
  EXPECT_EQ(tolvar::find_launch_file(args), std::nullopt);
}

TEST(PendingOpen, HoldsOneFileUntilTakenAndCountsPoisonedAsEmpty) {
  tolvar::PendingOpen pending;
  EXPECT_EQ(pending.take(), std::nullopt);
  EXPECT_TRUE(pending.put({"a.md", "a.md", "A"}));
  EXPECT_TRUE(pending.put({"b.md", "b.md", "B"}));  // replaces
  EXPECT_EQ(pending.take(), (OpenedFile{"b.md", "b.md", "B"}));
  EXPECT_EQ(pending.take(), std::nullopt);

  // The slot is filled before it is poisoned, so the empty take() below shows that a held value is
  // withheld, not merely absent.
  ASSERT_TRUE(pending.put({"c.md", "c.md", "C"}));
  // The exception must come back out of with_lock, and unwinding must release the mutex, or
  // poisoned() on the next line could not lock it.
  EXPECT_THROW(pending.with_lock([](auto&) { throw std::runtime_error("half-way"); }), std::runtime_error);
  EXPECT_TRUE(pending.poisoned());
  EXPECT_EQ(pending.take(), std::nullopt);
  EXPECT_FALSE(pending.put({"d.md", "d.md", "D"}));
  EXPECT_EQ(pending.take(), std::nullopt);
}

}  // namespace

#include "launch_hooks.hpp"

namespace {

TEST_F(LaunchFileTest, StartUpStashesAndLaterLaunchReadsAgainstItsOwnDirectory) {
  tolvar::PendingOpen pending;
  // A lone option yields no candidate, so nothing is stored.
  tolvar::stash_launch_file(pending, {"app", "--flag"});
  EXPECT_EQ(pending.take(), std::nullopt);
  tolvar::stash_launch_file(pending, {"app", "sub/dir/inner.md"});
  EXPECT_EQ(pending.take(), (OpenedFile{"inner.md", "sub/dir/inner.md", "inner"}));

  // The working directory stays at dir_ throughout, so finding "dir/inner.md" depends on `sub`
  // being used as the base.
  const std::string sub = (dir_ / "sub").string();
  EXPECT_EQ(tolvar::later_launch_payload({"/other/app", "dir/inner.md"}, sub),
            "{\"name\":\"inner.md\",\"path\":\"dir/inner.md\",\"content\":\"inner\"}");
  // Read against our cwd this would be found; against the launch's, it is not.
  EXPECT_EQ(tolvar::later_launch_payload({"/other/app", "present.md"}, sub), std::nullopt);
  EXPECT_EQ(tolvar::later_launch_payload({"/other/app"}, sub), std::nullopt);
}

}  // namespace

namespace {

TEST_F(LaunchFileTest, RawNonUnicodeArgumentsAreConvertedBeforeTheSearch) {
  write_bytes("caf\xE9.md", "latin-1 name");
  tolvar::PendingOpen pending;
  // Converted, the first candidate names no file: nothing, and no later argument.
  tolvar::stash_launch_file(pending, {"app", "caf\xE9.md", "present.md"});
  EXPECT_EQ(pending.take(), std::nullopt);
  // The lossy form of "-\xFF" still starts with a dash, so it is skipped as an option and the
  // search reaches present.md.
  tolvar::stash_launch_file(pending, {"app\xFF", "-\xFF", "present.md"});
  EXPECT_EQ(pending.take(), (OpenedFile{"present.md", "present.md", "here"}));
  // The given directory does hold this file under its raw name; only the converted text fails to
  // match.
  EXPECT_EQ(tolvar::later_launch_payload({"app", "caf\xE9.md"}, dir_.string()), std::nullopt);
}

}  // namespace

/*
 * Tests the recovery at two levels: damage_of on made-up headers and sizes, with no file involved,
 * and StoreRecovery on real files beneath a temporary data root. The folder tests play the
 * engine's part by hand: they write a database file, call prepare as the program does at start,
 * perhaps replace the file, then compare what at_start and set_aside kept with the bytes first
 * written. prepare has to come first, since it tells the object which folder and database to work
 * on. Both levels build their files with the same header function.
 */
#include "store_recovery.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using tolvar::store_recovery::damage_of;
using tolvar::store_recovery::database_folder_name;
using tolvar::store_recovery::StoreRecovery;

namespace {

// An SQLite header: page size, change counter, page count and the counter its count is valid for.
std::string header(unsigned page, unsigned counter, unsigned pages, unsigned valid_for) {
  // The explicit length keeps the NUL that ends SQLite's 16-byte signature; the resize then fills
  // the header up to its 100 bytes with zeros.
  std::string h("SQLite format 3\0", 16);
  h.resize(100, '\0');
  // Writes v with its highest byte first, as SQLite stores its integers: 4096 in two bytes becomes
  // 0x10, 0x00.
  auto put = [&h](size_t at, unsigned v, size_t width) {
    for (size_t i = 0; i < width; i++) h[at + i] = static_cast<char>((v >> (8 * (width - 1 - i))) & 0xff);
  };
  // 65536 does not fit in two bytes, so the format stores that page size as 1.
  put(16, page == 65536 ? 1 : page, 2);
  put(24, counter, 4);
  put(28, pages, 4);
  put(92, valid_for, 4);
  return h;
}

struct Case {
  const char* name;
  std::string head;
  std::uint64_t size;
  bool live_log;
  bool damaged;
};

TEST(StoreRecovery, JudgesTheMainFileFromItsHeaderAndSize) {
  // 18 pages of 4096 make 73728 bytes, so 36864 is a cut file, unless a live log may supply the
  // rest or the counters (8 against 7) show the page count to be stale. 73628 is no whole number
  // of pages, which is damage even with a log.
  const Case cases[] = {
      {"never written", "", 0, false, false},
      {"whole", header(4096, 7, 18, 7), 18 * 4096, false, false},
      {"cut to half", header(4096, 7, 18, 7), 9 * 4096, false, true},
      {"one page left", header(4096, 7, 18, 7), 4096, false, true},
      {"cut, a log may complete it", header(4096, 7, 18, 7), 9 * 4096, true, false},
      {"count not valid for this counter", header(4096, 8, 18, 7), 9 * 4096, false, false},
      {"cut inside a page", header(4096, 7, 18, 7), 18 * 4096 - 100, true, true},
      {"garbled header", std::string(100, 'Z'), 18 * 4096, false, true},
      {"too short for a header", std::string("SQLite"), 6, false, true},
      {"page size not a power of two", header(3000, 1, 1, 1), 3000, false, true},
      {"pages of 64 KiB", header(65536, 2, 2, 2), 2 * 65536, false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(!damage_of(c.head, c.size, c.live_log).empty(), c.damaged) << c.name;
}

TEST(StoreRecovery, NamesTheDatabaseFolderAsTheWebViewDoes) {
  // The folder is found by this exact name, so a change in the hash or its letter case would leave
  // the recovery looking where no database lies.
  EXPECT_EQ(database_folder_name("tolvar-notes-workspace"), "A6919A20E0796EC65BE29F9DEF3FCD1A589744A98EFBEAEE4E7E12B52B401F63");
}

// Lays out a data root holding one origin, tolvar_localhost_0, with the folder of database "ws".
// The origin's name comes back as the subfolder beneath the recovery folders.
class StoreFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so it needs a writable array rather than a
    // literal.
    char tmpl[] = "/tmp/tolvar-store-recovery-XXXXXX";
    root = fs::path(mkdtemp(tmpl));
    dir = root / "webview/databases/indexeddb/v1/tolvar_localhost_0" / database_folder_name("ws");
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(root); }
  void write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
  std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path root, dir;
};

TEST_F(StoreFolders, ACutFileIsMovedAsideWithItsCompanionsBeforeTheEngineOpensIt) {
  // The header promises 10 pages, but 100 + 3996 = 4096 bytes is only one, so prepare finds the
  // file cut.
  std::string cut = header(4096, 3, 10, 3) + std::string(4096 - 100, 'x');
  write(dir / "IndexedDB.sqlite3", cut);
  write(dir / "IndexedDB.sqlite3-shm", "shm");
  StoreRecovery recovery;
  recovery.prepare(root.string(), "ws");
  auto kept = recovery.at_start();
  ASSERT_TRUE(kept.has_value());
  EXPECT_FALSE(fs::exists(dir / "IndexedDB.sqlite3"));
  EXPECT_EQ(read(fs::path(kept->folder) / "tolvar_localhost_0/IndexedDB.sqlite3"), cut);
  EXPECT_EQ(kept->files, (std::vector<std::string>{"tolvar_localhost_0/IndexedDB.sqlite3", "tolvar_localhost_0/IndexedDB.sqlite3-shm"}));
  EXPECT_EQ(fs::path(kept->folder).parent_path(), root / "recovery");
  EXPECT_NE(kept->reason.find("coupé"), std::string::npos);
  // The page's request later answers the same folder and moves nothing more.
  EXPECT_EQ(recovery.set_aside().folder, kept->folder);
}

TEST_F(StoreFolders, AFileTheEngineReplacedIsKeptThroughItsLink) {
  // Two pages, 8192 bytes, just as the header says: nothing is plainly wrong, so prepare links the
  // file and leaves it in place.
  std::string old = header(4096, 3, 2, 3) + std::string(2 * 4096 - 100, 'o');
  write(dir / "IndexedDB.sqlite3", old);
  StoreRecovery recovery;
  recovery.prepare(root.string(), "ws");
  EXPECT_FALSE(recovery.at_start().has_value());
  // The engine deletes the file it cannot read and makes an empty one in its place.
  fs::remove(dir / "IndexedDB.sqlite3");
  // The removal before this write matters: opening the old name for writing would truncate the
  // file both names share, and the linked bytes would be lost too.
  write(dir / "IndexedDB.sqlite3", "empty");
  auto kept = recovery.set_aside();
  EXPECT_EQ(read(fs::path(kept.folder) / "tolvar_localhost_0/IndexedDB.sqlite3"), old);
  EXPECT_EQ(read(dir / "IndexedDB.sqlite3"), "empty");  // the new one stays the engine's
  EXPECT_FALSE(fs::exists(root / "store-previous"));
}

TEST_F(StoreFolders, AFileTheEngineRefusesIsMovedSoItCanBeMadeAnew) {
  // Header and size agree, so the start-up check lets the file pass; the move has to wait until
  // the page asks for it.
  std::string garbled = header(4096, 3, 2, 3) + std::string(2 * 4096 - 100, '\x5a');
  write(dir / "IndexedDB.sqlite3", garbled);
  write(dir / "IndexedDB.sqlite3-wal", "log");
  StoreRecovery recovery;
  recovery.prepare(root.string(), "ws");
  EXPECT_FALSE(recovery.at_start().has_value());
  auto kept = recovery.set_aside();
  EXPECT_FALSE(fs::exists(dir / "IndexedDB.sqlite3"));
  EXPECT_FALSE(fs::exists(dir / "IndexedDB.sqlite3-wal"));
  EXPECT_EQ(read(fs::path(kept.folder) / "tolvar_localhost_0/IndexedDB.sqlite3"), garbled);
  EXPECT_EQ(read(fs::path(kept.folder) / "tolvar_localhost_0/IndexedDB.sqlite3-wal"), "log");
}

TEST_F(StoreFolders, AHealthyFileIsOnlyLinked) {
  std::string whole = header(4096, 3, 2, 3) + std::string(2 * 4096 - 100, 'w');
  write(dir / "IndexedDB.sqlite3", whole);
  StoreRecovery recovery;
  recovery.prepare(root.string(), "ws");
  EXPECT_FALSE(recovery.at_start().has_value());
  EXPECT_EQ(read(dir / "IndexedDB.sqlite3"), whole);
  struct stat a {}, b {};
  ASSERT_EQ(::stat((dir / "IndexedDB.sqlite3").c_str(), &a), 0);
  ASSERT_EQ(::stat((root / "store-previous/tolvar_localhost_0/IndexedDB.sqlite3").c_str(), &b), 0);
  // The same inode under both names proves a hard link, where a copy would have a number of its
  // own.
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_FALSE(fs::exists(root / "recovery"));
}

}  // namespace

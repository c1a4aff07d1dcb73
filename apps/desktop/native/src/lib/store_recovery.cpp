/*
 * Finds the workspace's SQLite databases under the web view's data folder, judges each main file
 * by its header and size, and moves damaged sets into a dated recovery folder. Sets that look
 * intact are hard-linked into store-previous, which keeps their content reachable should the
 * engine replace them later. prepare must run first, because it records the root and folder name
 * that set_aside relies on; one mutex guards these and the record of what was moved. On request,
 * set_aside moves the remaining sets, choosing for each origin between the live files and the
 * links.
 */
#include "store_recovery.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace tolvar::store_recovery {
namespace {

const char* const kMain = "IndexedDB.sqlite3";
const char* const kCompanions[] = {"-wal", "-shm", "-journal"};

// Reads a big-endian number of at most four bytes; bytes 10 00 (hex) give 4096. The caller must
// make sure the range lies inside `bytes`. The cast stops bytes from 0x80 up from being
// sign-extended.
std::uint32_t be(const std::string& bytes, size_t at, size_t width) {
  std::uint32_t v = 0;
  for (size_t i = 0; i < width; i++) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// The folders of the workspace database, one per origin that ever opened it.
std::vector<fs::path> database_dirs(const fs::path& webview, const std::string& folder_name) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::path base = webview / "databases" / "indexeddb" / "v1";
  // A missing base folder sets `ec` and gives an empty list instead of an exception.
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    fs::path dir = it->path() / folder_name;
    if (fs::is_directory(dir, ec)) out.push_back(dir);
  }
  return out;
}

// The set of one database: the main file first, then those of its companions that exist.
std::vector<std::string> file_set(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  if (fs::exists(dir / kMain, ec)) names.push_back(kMain);
  for (const char* suffix : kCompanions) {
    std::string name = std::string(kMain) + suffix;
    if (fs::exists(dir / name, ec)) names.push_back(name);
  }
  return names;
}

std::string read_head(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(100, '\0');
  in.read(head.data(), 100);
  // Shrinks to what was really read, so a short or unreadable file gives fewer than 100 bytes and
  // damage_of can tell.
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

// Device and inode together identify a file, so two hard links to it count as the same. A path
// that cannot be examined counts as different.
bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string now_stamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm {};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%d_%H-%M-%S", &tm);
  return out;
}

// A new dated folder under recovery/ (a second one in the same second gets a suffix).
fs::path new_recovery_folder(const fs::path& root) {
  std::string stamp = now_stamp();
  fs::path base = root / "recovery";
  for (int n = 1;; n++) {
    fs::path dir = base / (n == 1 ? stamp : stamp + "-" + std::to_string(n));
    std::error_code ec;
    fs::create_directories(base, ec);
    // create_directory returns false without an error when the folder exists, which moves on to
    // "-2", "-3" and so on; only a real error throws.
    if (fs::create_directory(dir, ec)) return dir;
    if (ec) throw std::runtime_error("Impossible de créer le dossier de récupération " + dir.string() + " : " + ec.message());
  }
}

void move_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  // This overwrites any error from creating the folder, but without the folder the rename fails
  // too and reports it.
  fs::rename(from, to, ec);
  if (ec) throw std::runtime_error("Impossible de mettre de côté " + from.string() + " : " + ec.message());
}

}  // namespace

// The folder is named by the SHA-256 of the database name in upper-case hex; GLib returns lower
// case, hence the conversion.
std::string database_folder_name(const std::string& database) {
  gchar* sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, database.c_str(), static_cast<gssize>(database.size()));
  std::string out(sum);
  g_free(sum);
  for (char& c : out) c = static_cast<char>(g_ascii_toupper(c));
  return out;
}

std::string damage_of(const std::string& header, std::uint64_t size, bool live_log) {
  if (size == 0) return "";  // never written: the engine makes the database in it
  // The explicit length keeps the closing NUL, which is part of the 16-byte signature.
  static const std::string magic("SQLite format 3\0", 16);
  if (header.size() < 100 || header.compare(0, 16, magic) != 0) return "en-tête du fichier de la base de données illisible";
  std::uint32_t page = be(header, 16, 2);
  // 65536 does not fit in the two-byte field, so the format stores it as 1.
  if (page == 1) page = 65536;
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 4097 & 4096 is
  // not.
  if (page < 512 || (page & (page - 1)) != 0) return "en-tête du fichier de la base de données illisible";
  if (size % page != 0) return "fichier de la base de données coupé";
  // A log still holding frames may complete a file cut during a checkpoint: the engine reads it first.
  if (live_log) return "";
  std::uint32_t counted = be(header, 28, 4);
  // The page count holds only if the change counter matches the one noted when the count was
  // written. With 4096-byte pages, a count of 10 in a 32768-byte file means 8 pages are left of
  // 10: cut.
  bool count_valid = be(header, 24, 4) == be(header, 92, 4);
  if (count_valid && counted > size / page) return "fichier de la base de données coupé";
  return "";
}

void StoreRecovery::prepare(const std::string& data_root, const std::string& database) {
  std::lock_guard<std::mutex> lock(mutex_);
  root_ = data_root;
  folder_name_ = database_folder_name(database);
  fs::path root(root_);
  fs::path previous = root / "store-previous";
  std::error_code ec;
  fs::remove_all(previous, ec);  // links only: the files themselves stay where the engine keeps them
  std::optional<SetAside> kept;
  for (const fs::path& dir : database_dirs(root / "webview", folder_name_)) {
    std::vector<std::string> names = file_set(dir);
    // Companions without a main file are left where they are.
    if (names.empty() || names.front() != kMain) continue;
    fs::path main = dir / kMain;
    std::uint64_t size = fs::file_size(main, ec);
    if (ec) continue;
    std::uint64_t log = fs::file_size(dir / (std::string(kMain) + "-wal"), ec);
    // No log file is the same as an empty one.
    if (ec) log = 0;
    std::string damage = damage_of(read_head(main), size, log > 0);
    std::string origin = dir.parent_path().filename().string();
    if (!damage.empty()) {
      try {
        // The folder is made on the first damage found and shared by the origins after it, so a
        // start without damage leaves none behind; `damage` keeps the first finding.
        if (!kept) kept = SetAside{new_recovery_folder(root).string(), {}, damage};
        for (const std::string& name : names) {
          move_file(dir / name, fs::path(kept->folder) / origin / name);
          kept->files.push_back(origin + "/" + name);
        }
      } catch (const std::exception& e) {
        // A failed move is reported and the next origin still gets its turn; files already moved
        // stay listed.
        std::fprintf(stderr, "tolvar: %s\n", e.what());
      }
      continue;
    }
    fs::create_directories(previous / origin, ec);
    // A hard link copies no data, yet keeps the content alive if the engine deletes or replaces
    // the original name.
    for (const std::string& name : names) fs::create_hard_link(dir / name, previous / origin / name, ec);
  }
  at_start_ = kept;
}

std::optional<SetAside> StoreRecovery::at_start() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return at_start_;
}

SetAside StoreRecovery::set_aside() {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty root means prepare has not run.
  if (root_.empty()) throw std::runtime_error("Le stockage de l'espace de travail n'est pas suivi dans cette session.");
  // Once per session: a second request (another tab, a repeated failure) answers the first one's folder.
  if (at_start_ && (page_set_aside_ || !at_start_->files.empty())) {
    page_set_aside_ = true;
    return *at_start_;
  }
  // Also reached when start-up found damage but could move no file: such a record does not count
  // as set aside.
  fs::path root(root_);
  fs::path previous = root / "store-previous";
  SetAside kept{new_recovery_folder(root).string(), {}, ""};
  std::error_code ec;
  for (const fs::path& dir : database_dirs(root / "webview", folder_name_)) {
    std::string origin = dir.parent_path().filename().string();
    fs::path before = previous / origin;
    fs::path main = dir / kMain;
    // The engine replaced the file it could not read: the damaged one lives on only in the links.
    bool replaced = fs::exists(before / kMain, ec) && fs::exists(main, ec) && !same_file(before / kMain, main);
    // For a replaced database the linked set is moved and the engine's new files stay in place;
    // otherwise the live set is moved.
    const fs::path& from = replaced ? before : dir;
    for (const std::string& name : file_set(from)) {
      move_file(from / name, fs::path(kept.folder) / origin / name);
      kept.files.push_back(origin + "/" + name);
    }
  }
  fs::remove_all(previous, ec);
  // Set only after the moves have succeeded: an exception above leaves the record as it was, so a
  // later request starts again in a new folder.
  page_set_aside_ = true;
  at_start_ = kept;
  return kept;
}

}  // namespace tolvar::store_recovery

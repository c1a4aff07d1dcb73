#pragma once
// The workspace database's files, kept when they are damaged. The web view's storage either refuses a
// damaged database file for ever or replaces it by an empty one, deleting it; either way the page would
// start a new workspace over the user's. So:
//   - at start, before the web view opens any storage, a main file that is plainly damaged (not an SQLite
//     file, cut short) is moved with its -wal/-shm/-journal into a dated recovery folder; the others are
//     hard-linked into a private "previous" folder (O(1), no copy), so that a file the engine deletes
//     when it recreates the database is still there;
//   - the page, finding the store damaged (it failed, or loaded empty where a workspace existed), closes
//     its connection and asks `set_aside_workspace_store`: the files are moved into a dated recovery
//     folder, whose path the page shows, and the engine creates the database anew on the next open.
// Files are only ever moved (renamed) or linked, never deleted, and never outside the data folder.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tolvar::store_recovery {

// The web view names a database's folder by the upper-case SHA-256 of its name.
std::string database_folder_name(const std::string& database);

// Why a main file is damaged, judged from its first 100 bytes, its size and whether a non-empty
// write-ahead log stands beside it (which may still complete a file cut during a checkpoint); empty
// when nothing is plainly wrong.
std::string damage_of(const std::string& header, std::uint64_t size, bool live_log);

struct SetAside {
  std::string folder;              // the dated recovery folder
  std::vector<std::string> files;  // what it holds, relative to it ("<origin>/IndexedDB.sqlite3", …)
  std::string reason;              // French, when the start-up check found the damage; else empty
};

class StoreRecovery {
 public:
  // `data_root` is $XDG_DATA_HOME/<identifier>; `database` the workspace database's name.
  void prepare(const std::string& data_root, const std::string& database);

  // What the start-up check set aside, if anything.
  std::optional<SetAside> at_start() const;

  // Moves the workspace database's files aside, as the page asks once it has let its connection go.
  // Answers what was kept (the start-up's set when it already did it); throws a French text on failure.
  SetAside set_aside();

 private:
  mutable std::mutex mutex_;
  std::string root_;
  std::string folder_name_;
  std::optional<SetAside> at_start_;
  bool page_set_aside_ = false;
};

}  // namespace tolvar::store_recovery

#pragma once
// The disk work behind each file-system command, on paths already checked against the scope. Each walks its
// path by handle (beneath.hpp): a link anywhere on the way is refused ("forbidden path: …"), a final link is
// acted on itself where the command says so (stat, exists, remove) and refused elsewhere. Every other failure
// throws FsError with a French text naming the path.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "path_scope.hpp"

namespace shell::fs {

struct FileInfo {
  bool is_file;
  bool is_directory;
  bool is_symlink;
  uint64_t size;
  std::optional<int64_t> mtime_ms;
};

// One entry of a folder, described like stat_path describes a path (a link as the link itself), so a
// listing tells what changed without a stat per entry.
struct DirEntry {
  std::string name;
  FileInfo info;
};

// How a stat describes an entry, for the page.
FileInfo info_of(const struct stat& st);

// No bound on a read: for the host's own reads (the page's are bounded by its calls' budget).
inline constexpr uint64_t kNoReadLimit = UINT64_MAX;

// The whole content of an open file, refused unless it is a regular file (`shown` names it in errors), and
// refused by its size, before any byte is read, when it holds more than `max_bytes`.
std::string read_open_file(int fd, const std::string& shown, uint64_t max_bytes = kNoReadLimit);

// True when something (a dangling link included) is there.
bool path_exists(const ResolvedPath& path);

void make_dir(const ResolvedPath& path, bool recursive);

// The folder's entries sorted by name, each described without following links (kind, size, modification
// time). Names that are not valid
// UTF-8 cannot reach the page and are left out.
std::vector<DirEntry> read_dir(const ResolvedPath& path);

// The bytes of a regular file; anything else (a folder, a FIFO, a device) is refused without blocking.
std::string read_regular_file(const ResolvedPath& path, uint64_t max_bytes = kNoReadLimit);

// A regular file's text, refused when it is not valid UTF-8 (never decoded lossily).
std::string read_text_file(const ResolvedPath& path, uint64_t max_bytes = kNoReadLimit);

// Writes into a temporary file of the same folder (hidden_names.hpp), flushes it to disk and renames it over
// the target, so the target holds either its old content or the new one, never a part. An existing file keeps its permissions.
// Answers the written file as it was just before it took the name (its size and time, read from the
// temporary file itself: a later stat could describe another program's save instead).
FileInfo write_file_atomic(const ResolvedPath& path, std::string_view bytes);

// What a guarded write expects at its path at the moment it replaces it.
struct WriteGuard {
  enum class Kind { Anything, Absent, Unchanged };
  Kind kind = Kind::Anything;
  // Unchanged: the regular file must still have this size and modification time (ms)
  uint64_t size = 0;
  int64_t mtime_ms = 0;
  // Unchanged, when given: the file's text must still have this content hash (see text_content_hash), so a
  // save of the same size within the clock's resolution is told apart too
  std::optional<std::string> hash;
};

struct GuardedWrite {
  ResolvedPath path;
  std::string bytes;
  WriteGuard guard;
};

struct GuardedWriteResult {
  enum class Status { Written, Exists, Changed, Failed };
  Status status = Status::Failed;
  FileInfo info{};      // Written: as write_file_atomic answers it
  std::string error;    // Failed: the French text
};

// Writes several files atomically, each only when its guard holds at the moment it would take its name:
// Absent never replaces anything (the name is taken without a window, by a no-replace rename), Unchanged
// replaces only the file of the given size and time. A failed guard writes nothing and leaves the file alone.
// Each folder written into is flushed once, after all its files, instead of once per file.
std::vector<GuardedWriteResult> write_files_guarded(const std::vector<GuardedWrite>& writes);

enum class RemoveOutcome { Removed, Changed, Absent };

// Removes a regular file only when it still has the given size and modification time. The file is first
// moved aside under a hidden name, then checked there: another program's save, landing at the name meanwhile,
// can never be the file removed. A moved file that turns out changed goes back to its name (or, should a new
// file have taken it in between, beside it under a name of its own).
RemoveOutcome remove_file_if_unchanged(const ResolvedPath& path, uint64_t size, int64_t mtime_ms,
                                       const std::optional<std::string>& hash = std::nullopt);

// The page's content hash of a text, over its UTF-16 code units: h = h * 33 + unit from 5381, in 32 bits,
// written "<h unsigned>:<count of units>". Nullopt when the bytes are not UTF-8.
std::optional<std::string> text_content_hash(std::string_view utf8);

// Removes a file, a link (never what it names) or a folder; a folder's content only when recursive, and then
// without ever following a link inside it, and without recursion however deep the tree.
void remove_path(const ResolvedPath& path, bool recursive);

// Describes the path itself: a final link is reported as a link.
FileInfo stat_path(const ResolvedPath& path);

}  // namespace shell::fs

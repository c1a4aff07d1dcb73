#pragma once
// One running copy per profile. The single-instance socket joins the copies that share a machine and a
// session; copies that cannot reach each other's socket (a home on a network file system used from two
// machines, two display sessions, sandboxes) would both run on the same data folder, and each copy's
// storage and mirror would take the other's writes for outside edits. A lock on a file of the profile's
// data folder, held for the process's life, keeps the second copy out. The kernel (or the file server)
// lets the lock go when its holder ends, so there is never a stale lock to clean up.
#include <string>

namespace shell::single_instance {

struct ProfileLock {
  enum class Kind {
    Held,         // this process holds the lock until it ends (`fd` stays open)
    Busy,         // another copy holds it; `holder` says which, when it wrote that down
    Unavailable,  // no lock could be taken or tested (`error` says why): nothing keeps a second copy out
  };
  Kind kind = Kind::Unavailable;
  int fd = -1;
  std::string holder;  // "<host> <pid>" of the copy that holds a busy lock, or empty
  std::string error;
};

// The lock file's name in the profile's data folder.
inline constexpr const char* kProfileLockFile = "instance.lock";

// Creates `dir` when it is missing and takes the lock of kProfileLockFile in it, without waiting.
ProfileLock lock_profile(const std::string& dir);

}  // namespace shell::single_instance

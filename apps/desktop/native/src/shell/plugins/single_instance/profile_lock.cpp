#include "profile_lock.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace shell::single_instance {
namespace {

std::string os_error(const std::string& what) { return what + " : " + std::strerror(errno); }

// Creates every missing folder of `dir`, private to the user like the storage beneath it.
bool make_dirs(const std::string& dir) {
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at != dir.size() && dir[at] != '/') continue;
    const std::string part = dir.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An open-file-description lock: unlike a process-wide POSIX lock, no other descriptor of the same file
// closed elsewhere in the process lets it go. Kernels without them get the process-wide kind.
int try_lock(int fd, int& err) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  int r = ::fcntl(fd, F_OFD_SETLK, &fl);
  if (r != 0 && errno == EINVAL) r = ::fcntl(fd, F_SETLK, &fl);
  err = r == 0 ? 0 : errno;
  return r;
}

std::string read_holder(int fd) {
  char buf[512];
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return {};
  std::string text(buf, static_cast<size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
  return text;
}

void write_holder(int fd) {
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  const std::string text = std::string(host) + " " + std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, text.data(), text.size(), 0);
  ::fsync(fd);
}

}  // namespace

ProfileLock lock_profile(const std::string& dir) {
  ProfileLock out;
  if (!make_dirs(dir)) {
    out.error = os_error("impossible de créer le dossier de données " + dir);
    return out;
  }
  const std::string path = dir + "/" + kProfileLockFile;
  // Close-on-exec: the helpers the program starts must not keep the profile when it ends.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    out.error = os_error("impossible d'ouvrir " + path);
    return out;
  }
  int err = 0;
  if (try_lock(fd, err) == 0) {
    write_holder(fd);
    out.kind = ProfileLock::Kind::Held;
    out.fd = fd;
    return out;
  }
  if (err == EAGAIN || err == EACCES) {
    out.kind = ProfileLock::Kind::Busy;
    out.holder = read_holder(fd);
  } else {
    errno = err;
    out.error = os_error("impossible de verrouiller " + path);
  }
  ::close(fd);
  return out;
}

}  // namespace shell::single_instance

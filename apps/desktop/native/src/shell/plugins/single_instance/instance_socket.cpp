#include "instance_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace shell::single_instance {
namespace {

using Clock = std::chrono::steady_clock;

socklen_t make_address(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // Abstract namespace: the name starts with a NUL byte and is not NUL-terminated.
  const size_t n = std::min(name.size(), sizeof addr.sun_path - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

std::string os_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Remaining time before `deadline`, for poll(); at least 0.
int millis_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, millis_until(deadline));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

enum class SendResult { Acknowledged, NoAnswer, PeerGone };

// Sends the whole message on a non-blocking socket, then waits for the ack.
SendResult send_and_wait(int fd, const std::string& bytes, Clock::time_point deadline) {
  size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n > 0) {
      off += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(fd, POLLOUT, deadline)) return SendResult::NoAnswer;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return SendResult::PeerGone;
    }
  }
  for (;;) {
    char ack = 0;
    const ssize_t n = ::recv(fd, &ack, 1, 0);
    if (n == 1) return SendResult::Acknowledged;
    if (n == 0) return SendResult::PeerGone;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return SendResult::PeerGone;
    if (!wait_for(fd, POLLIN, deadline)) return SendResult::NoAnswer;
  }
}

}  // namespace

std::string socket_name(std::string_view identifier, uid_t uid) {
  std::string name = "shell-single-instance/";
  // Keep within sun_path; an overly long identifier is replaced by its hash.
  if (identifier.size() > 64) {
    uint64_t h = 1469598103934665603ull;
    for (const char c : identifier) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    name += hex;
  } else {
    name += identifier;
  }
  name += '/';
  name += std::to_string(uid);
  return name;
}

bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == ::geteuid();
}

Acquired acquire_or_forward(const std::string& name, const LaunchMessage& message,
                            std::chrono::milliseconds timeout) {
  sockaddr_un addr;
  const socklen_t addr_len = make_address(name, addr);
  const auto deadline = Clock::now() + timeout;
  const std::string bytes = encode(message);

  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return {Acquired::Kind::Unavailable, -1, os_error("socket")};
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), addr_len) == 0) {
      if (::listen(fd, 64) == 0) return {Acquired::Kind::Primary, fd, {}};
      Acquired failed{Acquired::Kind::Unavailable, -1, os_error("listen")};
      ::close(fd);
      return failed;
    }
    if (errno != EADDRINUSE) {
      Acquired failed{Acquired::Kind::Unavailable, -1, os_error("bind")};
      ::close(fd);
      return failed;
    }

    // Someone holds the name: hand the launch over to it.
    // A full listen queue (EAGAIN) or a holder not yet listening
    // (ECONNREFUSED) is retried below.
    const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), addr_len);
    if (rc == 0) {
      if (!peer_is_same_user(fd)) {
        ::close(fd);
        return {Acquired::Kind::Unavailable, -1, "the instance lock is held by another user"};
      }
      const SendResult sent = send_and_wait(fd, bytes, deadline);
      ::close(fd);
      if (sent == SendResult::Acknowledged) return {Acquired::Kind::Forwarded, -1, {}};
      if (sent == SendResult::NoAnswer) {
        return {Acquired::Kind::Forwarded, -1, "the running instance did not answer in time"};
      }
      // The holder died while we talked to it: its name is free again, try once more.
    } else {
      ::close(fd);
    }
    // Bound but not yet listening, or just gone: retry until the deadline.
    if (Clock::now() >= deadline) {
      return {Acquired::Kind::Unavailable, -1, "the running instance could not be reached"};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int accept_same_user(int listen_fd) {
  for (;;) {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return -1;
    }
    if (peer_is_same_user(fd)) return fd;
    ::close(fd);
  }
}

PeerReader::~PeerReader() {
  if (fd_ >= 0) ::close(fd_);
}

PeerReader::Status PeerReader::pump() {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      if (decoder_.feed(std::string_view(buf, static_cast<size_t>(n))) == MessageDecoder::Status::Invalid) {
        return Status::Failed;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Everything sent so far is in; done when it formed a whole message.
      return decoder_.feed({}) == MessageDecoder::Status::Done ? Status::Done : Status::NeedMore;
    }
    // End of stream or error: only a complete message counts.
    return decoder_.feed({}) == MessageDecoder::Status::Done ? Status::Done : Status::Failed;
  }
}

void PeerReader::ack() {
  const char ok = 1;
  (void)::send(fd_, &ok, 1, MSG_NOSIGNAL);
}

}  // namespace shell::single_instance

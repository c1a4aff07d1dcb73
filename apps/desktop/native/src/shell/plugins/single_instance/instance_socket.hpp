#pragma once
// The single-instance lock: an abstract Unix socket per application and user.
// Whoever binds the name is the running instance; a later launch connects to
// it instead, hands over its LaunchMessage and ends. The kernel drops the name
// when the holder dies, so there is never a stale lock to clean up. Both ends
// check the other's user id (SO_PEERCRED), since abstract names are visible to
// every user of the machine's network namespace.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

#include "launch_message.hpp"

namespace shell::single_instance {

// The abstract socket name (without its leading NUL) for an application
// identifier and a user id.
std::string socket_name(std::string_view identifier, uid_t uid);

struct Acquired {
  enum class Kind {
    Primary,      // we hold the lock; `listen_fd` is a non-blocking listening socket
    Forwarded,    // a running instance of ours took the message; this launch is done
    Unavailable,  // no lock and no usable peer (error says why): run on our own
  };
  Kind kind = Kind::Unavailable;
  int listen_fd = -1;
  std::string error;
};

// Takes the lock, or forwards `message` to the instance holding it and waits
// (at most `timeout`) for its acknowledgement.
Acquired acquire_or_forward(const std::string& name, const LaunchMessage& message,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5));

// True when the process at the other end of the connected socket `fd` runs as
// our own effective user.
bool peer_is_same_user(int fd);

// Accepts one pending connection from `listen_fd` as a non-blocking socket.
// Connections from other users are closed at once. -1 when none is pending.
int accept_same_user(int listen_fd);

// Reads one LaunchMessage from an accepted non-blocking connection as bytes
// arrive, then acknowledges it with a single byte.
class PeerReader {
 public:
  enum class Status { NeedMore, Done, Failed };

  explicit PeerReader(int fd) : fd_(fd) {}
  PeerReader(const PeerReader&) = delete;
  PeerReader& operator=(const PeerReader&) = delete;
  ~PeerReader();

  // Reads what is available. On Done the message is complete; call ack() once
  // it has been handled so the later launch can end.
  Status pump();
  LaunchMessage take() { return decoder_.take(); }
  void ack();
  int fd() const { return fd_; }

 private:
  int fd_;
  MessageDecoder decoder_;
};

}  // namespace shell::single_instance

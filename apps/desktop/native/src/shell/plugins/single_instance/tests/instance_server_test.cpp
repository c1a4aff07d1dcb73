/*
 * Runs an InstanceServer on a main context of its own and sends it launches from other threads,
 * mixed with peers that break the protocol over raw sockets. The context advances only while the
 * test thread turns it, which is what lets the test check the thread that each launch is handled
 * on.
 */
#include "instance_server.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <random>
#include <thread>

using namespace shell::single_instance;
using namespace std::chrono_literals;

namespace {

int raw_connect(const std::string& name) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, name.data(), name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The name is in the abstract namespace: sun_path[0] stays zero and the name starts at byte 1.
  // The length must stop at the last name byte, since zeros after it would count as part of the
  // name; "abc" gives 2 + 1 + 3 = 6.
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Turns the loop until `done` holds or a few seconds pass.
template <class Pred>
bool spin(GMainContext* ctx, Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(ctx, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// recv returns 0 only once the peer has closed; with nothing to read yet it returns -1 at once, so
// the loop can go on turning.
bool peer_closed(int fd) {
  char c;
  return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

TEST(InstanceServer, HandsLaunchesToTheLoopThreadInOrderDespiteBadPeers) {
  const std::string name = socket_name("test.server." + std::to_string(std::random_device{}()), ::getuid());
  GMainContext* ctx = g_main_context_new();
  Acquired primary = acquire_or_forward(name, {"/", {"app"}});
  ASSERT_EQ(primary.kind, Acquired::Kind::Primary);

  std::vector<LaunchMessage> got;
  std::vector<std::thread::id> threads;
  {
    InstanceServer server(
        primary.listen_fd,
        [&](LaunchMessage m) {
          threads.push_back(std::this_thread::get_id());
          got.push_back(m);
          // Thrown after the launch is recorded: its sender must still count as forwarded, and the
          // launch after it must still arrive.
          if (m.cwd == "/throws") throw std::runtime_error("handler failed");
        },
        ctx, 300);

    // A peer that stalls half-way and one that sends garbage must neither
    // block the others nor reach the handler.
    const int stalled = raw_connect(name);
    ASSERT_GE(stalled, 0);
    // The four magic bytes and one of the four bytes of the string count: a valid beginning that
    // never becomes a message.
    ASSERT_EQ(::send(stalled, "TLI1\x02", 5, 0), 5);
    const int garbage = raw_connect(name);
    ASSERT_GE(garbage, 0);
    ASSERT_EQ(::send(garbage, "GET / HTTP/1.0\r\n\r\n", 18, 0), 18);

    const std::vector<LaunchMessage> launches = {
        {"/a", {"app", "one.md"}}, {"/throws", {"app"}}, {"/b", {"app", "two.md"}}};
    for (const auto& m : launches) {
      // The sender waits for an answer, so it needs a thread of its own while this one turns the
      // loop. Each launch finishes before the next starts, which makes the expected order certain.
      auto later = std::async(std::launch::async, [&] { return acquire_or_forward(name, m); });
      ASSERT_TRUE(spin(ctx, [&] { return later.wait_for(0s) == std::future_status::ready; }));
      EXPECT_EQ(later.get().kind, Acquired::Kind::Forwarded);
    }
    EXPECT_EQ(got, launches);
    for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());

    EXPECT_TRUE(spin(ctx, [&] { return peer_closed(garbage); }));
    EXPECT_TRUE(spin(ctx, [&] { return peer_closed(stalled); }));  // after the peer timeout
    ::close(stalled);
    ::close(garbage);
  }
  // The server is gone and with it the lock.
  Acquired next = acquire_or_forward(name, {"/", {"app"}});
  EXPECT_EQ(next.kind, Acquired::Kind::Primary);
  ::close(next.listen_fd);
  // Still the three launches: neither bad peer reached the handler.
  EXPECT_EQ(got.size(), 3u);
  g_main_context_unref(ctx);
}

}  // namespace

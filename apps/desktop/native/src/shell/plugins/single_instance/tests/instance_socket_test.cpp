/*
 * Checks the launch message format on its own, then the socket lock that carries it, with
 * serve_one standing in for the running instance. A sender blocks until it is answered or its time
 * is up, so tests that need an answer send from another thread and serve from their own. The last
 * test forks processes under another user id to check that both sides refuse strangers.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <random>

#include "instance_socket.hpp"
#include "launch_message.hpp"

using namespace shell::single_instance;
using Kind = Acquired::Kind;

namespace {

std::string unique_name() {
  return socket_name("test.instance." + std::to_string(::getpid()) + "." + std::to_string(std::random_device{}()),
                     ::getuid());
}

// Holds what a text-based format would lose: a byte that is not UTF-8, an empty argument and a
// zero byte inside one. The explicit length 3 keeps the constructor from stopping at that zero.
const LaunchMessage kSample{"/home/u/d\xE9pôt", {"/usr/bin/app", "-x", "", "notes.md", std::string("a\0b", 3)}};

// Serves one connection on the primary's listening socket, the way the
// running instance's main loop does, and returns what it received.
std::optional<LaunchMessage> serve_one(int listen_fd, bool acknowledge = true) {
  pollfd p{listen_fd, POLLIN, 0};
  // Each wait is bounded to 5 s, so a sender that never comes or stalls gives nullopt, not a hung
  // test.
  if (::poll(&p, 1, 5000) != 1) return std::nullopt;
  const int fd = accept_same_user(listen_fd);
  if (fd < 0) return std::nullopt;
  PeerReader reader(fd);
  for (;;) {
    const auto status = reader.pump();
    if (status == PeerReader::Status::Done) break;
    if (status == PeerReader::Status::Failed) return std::nullopt;
    pollfd c{fd, POLLIN, 0};
    if (::poll(&c, 1, 5000) != 1) return std::nullopt;
  }
  LaunchMessage m = reader.take();
  // Acknowledging is a separate step, so a caller can read a message whose sender has already
  // given up.
  if (acknowledge) reader.ack();
  return m;
}

TEST(LaunchMessage, RoundTripsWholeAndBytewise) {
  // The second case is the smallest message, with an empty directory and no arguments; the third
  // has an argument of 70000 bytes, more than a 16-bit length could express.
  const LaunchMessage cases[] = {kSample, {"", {}}, {"/", {std::string(70000, 'x')}}};
  for (const auto& m : cases) {
    const std::string bytes = encode(m);
    MessageDecoder whole;
    ASSERT_EQ(whole.feed(bytes), MessageDecoder::Status::Done);
    EXPECT_EQ(whole.take(), m);

    MessageDecoder split;
    // Stops one byte short: of 10 bytes, indexes 0 to 8 must each ask for more, and the tenth
    // alone completes the message.
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
      ASSERT_EQ(split.feed(bytes.substr(i, 1)), MessageDecoder::Status::NeedMore) << "at byte " << i;
    }
    ASSERT_EQ(split.feed(bytes.substr(bytes.size() - 1)), MessageDecoder::Status::Done);
    EXPECT_EQ(split.take(), m);
  }
}

TEST(LaunchMessage, RejectsMalformedInput) {
  // Lowest byte first, as in the message format: 1 becomes 01 00 00 00.
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  const std::string good = encode(kSample);
  // Refusal must come as early as possible: "TX" fails after two bytes without waiting for the
  // full magic, and an oversized length fails before any of its string has arrived. A count of 0
  // is invalid because the working directory is itself one of the strings.
  struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"wrong magic", "XLI1" + good.substr(4)},
      {"wrong magic, short", "TX"},
      {"no strings", "TLI1" + u32(0)},
      {"too many strings", "TLI1" + u32(kMaxStrings + 1)},
      {"string longer than the limit", "TLI1" + u32(1) + u32(kMaxMessageBytes + 1)},
      {"bytes after the message", good + "x"},
  };
  for (const auto& c : cases) {
    MessageDecoder d;
    EXPECT_EQ(d.feed(c.bytes), MessageDecoder::Status::Invalid) << c.what;
  }
  MessageDecoder after_done;
  ASSERT_EQ(after_done.feed(good), MessageDecoder::Status::Done);
  EXPECT_EQ(after_done.feed("x"), MessageDecoder::Status::Invalid);
}

TEST(SocketName, DependsOnIdentifierAndUser) {
  EXPECT_NE(socket_name("fr.tolvar.notes", 1000), socket_name("fr.tolvar.notes", 1001));
  EXPECT_NE(socket_name("fr.tolvar.notes", 1000), socket_name("fr.tolvar.other", 1000));
  const std::string longer = socket_name(std::string(300, 'a'), 4294967294u);
  // sun_path has 108 bytes, and the leading zero of an abstract name takes one, which leaves 107.
  EXPECT_LE(longer.size(), 107u);
  // The two identifiers differ only in their 300th character, so merely cutting a long name short
  // would make them collide.
  EXPECT_NE(longer, socket_name(std::string(299, 'a') + "b", 4294967294u));
}

TEST(InstanceSocket, LaterLaunchForwardsToTheHolderAndTheLockDiesWithIt) {
  const std::string name = unique_name();
  Acquired first = acquire_or_forward(name, {"/", {"app"}});
  ASSERT_EQ(first.kind, Kind::Primary) << first.error;

  // Two later launches, one after the other, arrive in order.
  for (const std::string file : {"one.md", "two.md"}) {
    LaunchMessage sent{"/tmp", {"/usr/bin/app", file}};
    auto later = std::async(std::launch::async, [&] { return acquire_or_forward(name, sent); });
    EXPECT_EQ(serve_one(first.listen_fd), sent);
    const Acquired result = later.get();
    EXPECT_EQ(result.kind, Kind::Forwarded);
    EXPECT_EQ(result.error, "");
  }

  // The holder goes away: the next launch takes the lock itself.
  ::close(first.listen_fd);
  Acquired next = acquire_or_forward(name, {"/", {"app"}});
  EXPECT_EQ(next.kind, Kind::Primary) << next.error;
  ::close(next.listen_fd);
}

TEST(InstanceSocket, HolderThatNeverAnswersStillEndsTheLaterLaunch) {
  const std::string name = unique_name();
  Acquired first = acquire_or_forward(name, {"/", {"app"}});
  ASSERT_EQ(first.kind, Kind::Primary);
  // The listening socket is open but nobody accepts, so the connection waits in its queue. The
  // result is Forwarded with an error text, on which claim_or_hand_over prints the text and still
  // exits with 0.
  const Acquired later = acquire_or_forward(name, kSample, std::chrono::milliseconds(200));
  EXPECT_EQ(later.kind, Kind::Forwarded);
  EXPECT_NE(later.error, "");
  // The message waits in the socket and is still read once the holder serves it.
  EXPECT_EQ(serve_one(first.listen_fd, false), kSample);
  ::close(first.listen_fd);
}

// Runs `body` in a child process switched to another user; returns its exit code.
template <class Fn>
int as_other_user(Fn body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group goes first: once the user id is no longer root's, the process may not change its
    // group ids.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // 99 stands for a child that did not exit normally, apart from 90 for a failed switch and from
  // the codes of `body`.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(InstanceSocket, PeersOfAnotherUserAreRefusedBothWays) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching users needs root";
  const std::string name = unique_name();

  // Another user squats our name: we neither forward to it nor wait on it.
  int ready[2], done[2];
  // `ready` tells the parent that the squatter has tried the name; `done` keeps the squatter
  // alive, and with it the name, until the parent has made its checks.
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t squatter = ::fork();
  if (squatter == 0) {
    if (::setresuid(65534, 65534, 65534) != 0) ::_exit(90);
    Acquired a = acquire_or_forward(name, {"/", {"x"}});
    char c = a.kind == Kind::Primary ? 'P' : 'N';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'P');
  const Acquired ours = acquire_or_forward(name, kSample, std::chrono::milliseconds(500));
  EXPECT_EQ(ours.kind, Kind::Unavailable);
  EXPECT_EQ(ours.error, "the instance lock is held by another user");
  (void)!::write(done[1], "x", 1);
  ::waitpid(squatter, nullptr, 0);

  // We hold the name: another user's message is never accepted.
  Acquired primary = acquire_or_forward(name, {"/", {"app"}});
  ASSERT_EQ(primary.kind, Kind::Primary);
  auto refused = std::async(std::launch::async, [&] {
    return as_other_user([&] {
      const Acquired a = acquire_or_forward(name, kSample, std::chrono::milliseconds(300));
      // 0 is the good result, so a failed switch (90) or a crash (99) fails the final check as
      // well.
      return a.kind == Kind::Forwarded ? 1 : 0;
    });
  });
  pollfd p{primary.listen_fd, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  EXPECT_EQ(accept_same_user(primary.listen_fd), -1);
  // The child keeps retrying until its deadline; drain those attempts too.
  std::future_status st;
  // Each wait of 20 ms ends in another accept, so that no attempt of the child is left unanswered
  // while it runs.
  while ((st = refused.wait_for(std::chrono::milliseconds(20))) != std::future_status::ready) {
    EXPECT_EQ(accept_same_user(primary.listen_fd), -1);
  }
  EXPECT_EQ(refused.get(), 0);
  ::close(primary.listen_fd);
}

}  // namespace

/*
 * Plays a holder and a later launch against each other through claim_or_hand_over, with a forked
 * child as the later launch. The parent must claim the lock before it forks, then turn the default
 * main loop itself while it polls for the child's end, since the server delivers launches on that
 * loop.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "single_instance.hpp"

using namespace shell::single_instance;
using namespace std::chrono_literals;

namespace {

// A later launch (a forked process) must end with status 0 inside
// claim_or_hand_over, and the holder must get its arguments and directory as
// text on its main loop.
TEST(ClaimOrHandOver, LaterLaunchExitsZeroAndTheHolderGetsItsLaunch) {
  ::unsetenv("SHELL_SINGLE_INSTANCE_TEST_SUFFIX");
  EXPECT_EQ(lock_name("app.test"), socket_name("app.test", ::getuid()) + "/pid-" + std::to_string(::getpid()));
  // Set before the fork, so that the child inherits it and works out the same lock name, while
  // other runs get another.
  const std::string suffix = "claim-" + std::to_string(std::random_device{}());
  ::setenv("SHELL_SINGLE_INSTANCE_TEST_SUFFIX", suffix.c_str(), 1);
  EXPECT_EQ(lock_name("app.test"), socket_name("app.test", ::getuid()) + "/" + suffix);

  std::vector<std::pair<std::vector<std::string>, std::string>> got;
  auto server = claim_or_hand_over("app.test", {"/usr/bin/app"},
                                   [&](std::vector<std::string> args, std::string cwd) {
                                     got.emplace_back(std::move(args), std::move(cwd));
                                   });
  ASSERT_NE(server, nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir("/tmp") != 0) ::_exit(3);
    claim_or_hand_over("app.test", {"/usr/bin/app", "r\xE9sum\xE9.md"}, [](auto, auto) {});
    ::_exit(2);  // reached only if the launch was not handed over
  }
  int status = -1;
  // If the child outlives the deadline, status stays -1, which WIFEXITED reads as false, so the
  // test fails instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  ASSERT_EQ(got.size(), 1u);
  // A lone E9 byte is not UTF-8, so each one arrives as EF BF BD, the replacement character
  // U+FFFD.
  EXPECT_EQ(got[0].first, (std::vector<std::string>{"/usr/bin/app", "r\xEF\xBF\xBDsum\xEF\xBF\xBD.md"}));
  EXPECT_EQ(got[0].second, "/tmp");
}

}  // namespace

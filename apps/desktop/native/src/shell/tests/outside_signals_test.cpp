// SIGUSR1/SIGUSR2: a thread of the process keeps the handler that was there before; a sender from outside
// asks for the way out on the main loop.
#include <glib.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "shell/process/outside_signals.hpp"

namespace {

using namespace std::chrono_literals;

TEST(OutsideSignals, TheSenderDecides) {
  const pid_t self = 1000, other = 2000;
  struct Case {
    const char* what;
    int code;
    pid_t pid;
    bool outside;
  };
  for (const Case& c : {Case{"a thread of ours (pthread_kill)", SI_TKILL, self, false},
                        Case{"kill from another process", SI_USER, other, true},
                        Case{"kill from ourselves", SI_USER, self, true},
                        Case{"sigqueue from another process", SI_QUEUE, other, true},
                        Case{"tgkill from another process", SI_TKILL, other, true}})
    EXPECT_EQ(shell::sent_from_outside(c.code, c.pid, self), c.outside) << c.what;
}

std::atomic<int> engine_calls{0};
void engine_handler(int, siginfo_t*, void*) { ++engine_calls; }

template <class F>
bool pump_until(F done) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(OutsideSignals, TheEnginesOwnSignalStillReachesItsHandlerAndAnOutsideOneAsksForTheWayOut) {
  struct sigaction engine {};
  engine.sa_sigaction = engine_handler;
  engine.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&engine.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &engine, nullptr), 0);
  int asked = 0;
  shell::route_outside_signals({SIGUSR1, SIGUSR2}, [&] { ++asked; });

  pthread_kill(pthread_self(), SIGUSR1);  // as the engine suspends a thread
  EXPECT_EQ(engine_calls, 1);
  // A signal a thread sends itself is handled before pthread_kill returns: had it asked for the way out,
  // the main loop would have that now.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(asked, 0) << "the engine's signal is no way out";

  for (int sig : {SIGUSR1, SIGUSR2}) {
    const int before = asked;
    kill(getpid(), sig);  // as `kill -USR1` does; it would end the process by default
    ASSERT_TRUE(pump_until([&] { return asked == before + 1; })) << sig;
  }
  EXPECT_EQ(engine_calls, 1) << "an outside signal never reaches the engine's handler";
}

}  // namespace

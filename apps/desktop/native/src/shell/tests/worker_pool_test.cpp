#include "shell/worker_pool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Every task waits until all of them run at once: a pool that made a blocking task wait behind another
// (or behind the workers of spawn()) would never let them all in.
TEST(SpawnBlocking, EveryTaskRunsAtOnceWhateverTheOthersAreWaitingFor) {
  const unsigned n = 3 * std::max(2u, std::thread::hardware_concurrency()) + 1;
  // Static: tasks still waking after the test must find them alive.
  static std::mutex m;
  static std::condition_variable cv;
  static unsigned started = 0, finished = 0;
  // Occupy every worker of the ordinary pool too: blocking tasks must not depend on them.
  static bool release_workers = false;
  for (unsigned i = 0; i < 2 * n; ++i)
    shell::async::spawn([] {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return release_workers; });
    });
  for (unsigned round = 0; round < 2; ++round) {  // the second round reuses the idle threads
    started = finished = 0;
    for (unsigned i = 0; i < n; ++i)
      shell::async::spawn_blocking([n] {
        std::unique_lock lock(m);
        ++started;
        cv.notify_all();
        cv.wait(lock, [&] { return started == n; });
        ++finished;
        cv.notify_all();
      });
    std::unique_lock lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return finished == n; }))
        << "round " << round << ": " << started << " of " << n << " tasks started";
  }
  std::lock_guard lock(m);
  release_workers = true;
  cv.notify_all();
}

}  // namespace

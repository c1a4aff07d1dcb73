#include "child_processes.hpp"

#include <signal.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace tolvar::claude_code {
namespace {

std::mutex mutex;
std::set<pid_t>& children() {
  static auto* set = new std::set<pid_t>();  // never destroyed: tasks may still untrack during exit
  return *set;
}
bool stopping = false;

}  // namespace

bool track_child(pid_t pid) {
  std::lock_guard lock(mutex);
  if (stopping) return false;
  children().insert(pid);
  return true;
}

void untrack_child(pid_t pid) {
  std::lock_guard lock(mutex);
  children().erase(pid);
}

void stop_all_children(int grace_ms) {
  // Signals go out under the lock: a tracked child has not been reaped, so its id is still its own.
  {
    std::lock_guard lock(mutex);
    stopping = true;
    for (pid_t g : children()) kill(-g, SIGTERM);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (children().empty()) return;
      if (std::chrono::steady_clock::now() >= deadline) {
        for (pid_t g : children()) kill(-g, SIGKILL);
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace tolvar::claude_code

#pragma once
// What to do when a window's page process ends while the program runs (a crash, the memory limit, a kill):
// the page is loaded again, which costs nothing that was stored. A page that ends again and again soon
// after loading would loop for ever, so past a few ends in a short time it is not reloaded any more.
#include <cstdint>
#include <deque>

namespace shell {

class PageRestarts {
 public:
  explicit PageRestarts(unsigned max_reloads = 3, uint64_t period_ms = 120000)
      : max_reloads_(max_reloads), period_ms_(period_ms) {}

  // The page process ended at `now_ms` (a monotonic clock): true to load the page again, false when it
  // already ended max_reloads times within the last period_ms.
  bool reload_after_end(uint64_t now_ms);

 private:
  unsigned max_reloads_;
  uint64_t period_ms_;
  std::deque<uint64_t> recent_;  // the ends within the period, oldest first
};

}  // namespace shell

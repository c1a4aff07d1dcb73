/*
 * Counts recent reloads in a sliding window; a refused end is not recorded, so refusals never
 * lengthen the wait.
 */
#include "shell/page/page_restarts.hpp"

namespace shell {

bool PageRestarts::reload_after_end(uint64_t now_ms) {
  while (!recent_.empty() && now_ms - recent_.front() >= period_ms_) recent_.pop_front();
  if (recent_.size() >= max_reloads_) return false;
  recent_.push_back(now_ms);
  return true;
}

}  // namespace shell

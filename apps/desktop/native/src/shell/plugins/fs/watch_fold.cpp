#include "watch_fold.hpp"

namespace shell::fs {

WatchFold::Take WatchFold::take(int64_t now_us) {
  if (folding_) {
    ++folded_;
    return Take::held;
  }
  if (in_window_ == 0 || now_us - window_start_ >= limits_.window_us) {
    window_start_ = now_us;
    in_window_ = 0;
  }
  if (++in_window_ <= limits_.burst) return Take::send;
  folding_ = true;
  folded_ = 1;
  return Take::fold;
}

// Every folded change is followed by a rescan sent after it: the listener looks again once it happened.
WatchFold::Tick WatchFold::tick(int64_t now_us) {
  if (!folding_) return {};
  if (folded_ > 0) {
    folded_ = 0;
    return {true, true};
  }
  // A quiet tick: changes go one by one again, counted afresh.
  folding_ = false;
  window_start_ = now_us;
  in_window_ = 0;
  return {};
}

}  // namespace shell::fs

#pragma once
// When one watch's changes go to its listener one by one, and when a flood of them goes as one "rescan"
// instead (what the kernel's own overflow reports: changes were lost, look again). A program writing a
// hundred thousand files makes three changes of each; every one of them, sent on, is work for the
// window's main thread and the page's, while the page's listener (the Markdown mirror) only ever makes
// one more pass over the folder, whatever the change. Pure: times are given, nothing is sent from here.
#include <cstddef>
#include <cstdint>

namespace shell::fs {

class WatchFold {
 public:
  struct Limits {
    // Changes sent one by one within `window_us`; the next ones are folded.
    size_t burst = 1000;
    int64_t window_us = 1'000'000;
    // While folding, how often the folded changes go as one rescan; a tick with none folded ends it.
    int64_t tick_us = 250'000;
  };

  enum class Take {
    send,  // send this change as it is
    fold,  // folding starts with this change: tick every `tick_us` from now on
    held,  // folded into the next rescan
  };

  struct Tick {
    bool rescan = false;   // send one rescan for the changes folded since the last tick
    bool folding = false;  // keep ticking
  };

  WatchFold() = default;
  explicit WatchFold(Limits limits) : limits_(limits) {}

  Take take(int64_t now_us);
  Tick tick(int64_t now_us);

  const Limits& limits() const { return limits_; }
  bool folding() const { return folding_; }

 private:
  Limits limits_;
  bool folding_ = false;
  int64_t window_start_ = 0;
  size_t in_window_ = 0;
  size_t folded_ = 0;
};

}  // namespace shell::fs

#include "shell/plugins/fs/watch_fold.hpp"

#include <gtest/gtest.h>

namespace shell::fs {
namespace {

using Take = WatchFold::Take;
constexpr int64_t kMs = 1000;

WatchFold small() { return WatchFold({.burst = 3, .window_us = 1000 * kMs, .tick_us = 250 * kMs}); }

TEST(WatchFold, AFloodIsFoldedIntoOneRescanPerTickEachAfterTheChangesItStandsFor) {
  WatchFold fold = small();
  EXPECT_EQ(fold.take(0), Take::send);
  EXPECT_EQ(fold.take(1 * kMs), Take::send);
  EXPECT_EQ(fold.take(2 * kMs), Take::send);
  EXPECT_EQ(fold.take(3 * kMs), Take::fold);
  EXPECT_EQ(fold.take(4 * kMs), Take::held);
  EXPECT_EQ(fold.take(5 * kMs), Take::held);

  WatchFold::Tick t = fold.tick(253 * kMs);
  EXPECT_TRUE(t.rescan);
  EXPECT_TRUE(t.folding);
  // One more change while folding: one more rescan, at the next tick.
  EXPECT_EQ(fold.take(300 * kMs), Take::held);
  t = fold.tick(503 * kMs);
  EXPECT_TRUE(t.rescan);
  EXPECT_TRUE(t.folding);

  // A tick with nothing folded since the last one ends the folding, with no rescan of its own.
  t = fold.tick(753 * kMs);
  EXPECT_FALSE(t.rescan);
  EXPECT_FALSE(t.folding);
  EXPECT_FALSE(fold.folding());
  // Changes go one by one again, counted afresh: the window the flood began in is over.
  EXPECT_EQ(fold.take(800 * kMs), Take::send);
  EXPECT_EQ(fold.take(801 * kMs), Take::send);
  EXPECT_EQ(fold.take(802 * kMs), Take::send);
  EXPECT_EQ(fold.take(803 * kMs), Take::fold);
}

TEST(WatchFold, ChangesSpreadOverTimeAreNeverFolded) {
  WatchFold fold = small();
  // Three a second, for a minute: within the burst in every window.
  for (int64_t s = 0; s < 60; ++s)
    for (int64_t i = 0; i < 3; ++i) EXPECT_EQ(fold.take(s * 1000 * kMs + i * 300 * kMs), Take::send);
  EXPECT_FALSE(fold.folding());
  EXPECT_FALSE(fold.tick(61 * 1000 * kMs).rescan);
}

}  // namespace
}  // namespace shell::fs

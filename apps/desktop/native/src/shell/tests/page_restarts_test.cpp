/*
 * Feeds times at which a page ended to PageRestarts, which allows 3 reloads within 120000 ms, and
 * compares its answers.
 */
#include "shell/page/page_restarts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(PageRestarts, ReloadsUntilThePageEndsTooOftenInAShortTime) {
  struct Case {
    const char* name;
    std::vector<uint64_t> ends_at;  // ms
    std::vector<bool> reloads;
  };
  // In the fourth row the end at 119999 is refused because 0, 50000 and 100000 still count. At
  // 120000 the first has left the period, and the refused end takes no place, so only two count.
  const std::vector<Case> cases = {
      {"one end", {1000}, {true}},
      {"a page that ends at once, every time", {0, 10, 20, 30, 40}, {true, true, true, false, false}},
      {"ends far apart are each reloaded", {0, 120000, 240000, 360000, 480000}, {true, true, true, true, true}},
      {"the oldest end leaves the period", {0, 50000, 100000, 119999, 120000}, {true, true, true, false, true}},
      {"given up, the page is reloaded again once the period is quiet", {0, 1, 2, 3, 200000}, {true, true, true, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shell::PageRestarts restarts(3, 120000);
    std::vector<bool> got;
    for (uint64_t t : c.ends_at) got.push_back(restarts.reload_after_end(t));
    EXPECT_EQ(got, c.reloads);
  }
}

}  // namespace

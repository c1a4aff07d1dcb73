#include "shell/quit_sequence.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The windows, their pages and the main loop's timers, recorded instead of done.
struct Host {
  std::map<std::string, bool> open;  // label -> its page listens for the flush event
  std::vector<std::string> log;
  std::vector<std::pair<unsigned, std::function<void()>>> timers;

  shell::QuitSequence::Hooks hooks() {
    shell::QuitSequence::Hooks h;
    h.windows = [this] {
      std::vector<std::string> labels;
      for (auto& [label, _] : open) labels.push_back(label);
      return labels;
    };
    h.listens_for_flush = [this](const std::string& l) { return open.at(l); };
    h.ask_flush = [this](const std::string& l) { log.push_back("flush " + l); };
    h.close_view = [this](const std::string& l) { log.push_back("close " + l); };
    h.destroy_window = [this](const std::string& l) {
      if (open.erase(l)) log.push_back("destroy " + l);
    };
    h.after = [this](unsigned ms, std::function<void()> fn) { timers.emplace_back(ms, std::move(fn)); };
    return h;
  }
  void fire(size_t i) { timers.at(i).second(); }
};

using Stage = shell::QuitSequence::Stage;
using Log = std::vector<std::string>;

TEST(QuitSequence, ClosesTheViewsOnlyOnceEveryListeningPageHasAnswered) {
  Host host{{{"main", true}, {"aux", true}}};
  shell::QuitSequence quit(host.hooks(), 5000, 2000);
  quit.request();
  quit.request();  // a second signal, or a second click on the close button
  EXPECT_EQ(host.log, (Log{"flush aux", "flush main"}));
  quit.flushed("main");
  quit.flushed("main");  // answered twice: still waiting for the other page
  EXPECT_EQ(quit.stage(), Stage::Flushing);
  quit.flushed("aux");
  EXPECT_EQ(host.log, (Log{"flush aux", "flush main", "close aux", "close main"}));
  quit.view_closed("main");
  quit.view_closed("aux");
  EXPECT_EQ(host.log.back(), "destroy aux");
  EXPECT_TRUE(host.open.empty());
  // The flush bound firing late closes nothing a second time.
  host.fire(0);
  EXPECT_EQ(host.log.size(), 6u);
}

TEST(QuitSequence, APageThatDoesNotListenIsNotWaitedFor) {
  Host host{{{"main", false}}};
  shell::QuitSequence quit(host.hooks());
  quit.request();
  EXPECT_EQ(host.log, (Log{"close main"}));
  EXPECT_EQ(quit.stage(), Stage::Closing);
}

TEST(QuitSequence, EveryWaitIsBounded) {
  Host host{{{"main", true}}};
  shell::QuitSequence quit(host.hooks(), 5000, 2000);
  quit.request();
  ASSERT_EQ(host.timers.size(), 1u);
  EXPECT_EQ(host.timers[0].first, 5000u);
  host.fire(0);  // the page never answered
  EXPECT_EQ(host.log, (Log{"flush main", "close main"}));
  ASSERT_EQ(host.timers.size(), 2u);
  EXPECT_EQ(host.timers[1].first, 2000u);
  host.fire(1);  // the view never emitted "close"
  EXPECT_EQ(host.log.back(), "destroy main");
  // A late answer after the bound changes nothing.
  quit.flushed("main");
  EXPECT_EQ(host.log.size(), 3u);
}

TEST(QuitSequence, AViewClosedByItsPageTakesTheSameWayOut) {
  Host host{{{"main", true}}};
  shell::QuitSequence quit(host.hooks());
  quit.view_closed("main");  // window.close() from the page, before any close request
  EXPECT_EQ(host.log, (Log{"flush main"}));
  EXPECT_EQ(host.open.size(), 1u);
  quit.view_closed("main");  // again while its page is storing: still not destroyed
  EXPECT_EQ(host.open.size(), 1u);
  quit.flushed("main");
  quit.view_closed("main");
  EXPECT_EQ(host.log, (Log{"flush main", "close main", "destroy main"}));
}

}  // namespace

#include "shell/process/quit_sequence.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The windows, their pages, a clock and the main loop's timers, recorded instead of done.
struct Host {
  std::map<std::string, bool> open;  // label -> its page listens for the flush event
  std::vector<std::string> log;
  uint64_t clock = 0;
  std::multimap<uint64_t, std::function<void()>> timers;  // due time -> callback

  shell::QuitSequence::Hooks hooks() {
    shell::QuitSequence::Hooks h;
    h.windows = [this] {
      std::vector<std::string> labels;
      for (auto& [label, _] : open) labels.push_back(label);
      return labels;
    };
    h.listens_for_flush = [this](const std::string& l) { return open.at(l); };
    h.hide_window = [this](const std::string& l) { log.push_back("hide " + l); };
    h.ask_flush = [this](const std::string& l) { log.push_back("flush " + l); };
    h.close_view = [this](const std::string& l) { log.push_back("close " + l); };
    h.destroy_window = [this](const std::string& l) {
      if (open.erase(l)) log.push_back("destroy " + l);
    };
    h.after = [this](unsigned ms, std::function<void()> fn) { timers.emplace(clock + ms, std::move(fn)); };
    h.now_ms = [this] { return clock; };
    return h;
  }
  // Moves the clock on, firing every timer that falls due on the way, in order.
  void advance(uint64_t ms) {
    const uint64_t end = clock + ms;
    while (!timers.empty() && timers.begin()->first <= end) {
      auto node = timers.extract(timers.begin());
      clock = node.key();
      node.mapped()();
    }
    clock = end;
  }
};

using Stage = shell::QuitSequence::Stage;
using Log = std::vector<std::string>;
constexpr const char* kFlushed = shell::kFlushedEvent;
constexpr const char* kProgress = shell::kFlushProgressEvent;
constexpr const char* kEdited = shell::kEditedAfterFlushEvent;

TEST(QuitSequence, HidesAtOnceAndClosesTheViewsOnlyOnceEveryListeningPageHasAnswered) {
  Host host{{{"main", true}, {"aux", true}}};
  shell::QuitSequence quit(host.hooks(), 20000, 2000);
  quit.request();
  quit.request();  // a second signal, or a second click on the close button
  EXPECT_EQ(host.log, (Log{"hide aux", "hide main", "flush aux", "flush main"}));
  quit.heard("main", kFlushed);
  quit.heard("main", kFlushed);  // answered twice: still waiting for the other page
  quit.heard("main", "some-other-event");
  EXPECT_EQ(quit.stage(), Stage::Flushing);
  quit.heard("aux", kFlushed);
  EXPECT_EQ(host.log, (Log{"hide aux", "hide main", "flush aux", "flush main", "close aux", "close main"}));
  // Each view's close asks its page for one last store; the window goes once it answered.
  quit.view_closed("main");
  quit.view_closed("aux");
  EXPECT_EQ(Log(host.log.end() - 2, host.log.end()), (Log{"flush main", "flush aux"}));
  EXPECT_EQ(host.open.size(), 2u);
  quit.heard("aux", kFlushed);
  quit.view_closed("aux");  // a second "close" changes nothing
  quit.heard("main", kFlushed);
  EXPECT_EQ(Log(host.log.end() - 2, host.log.end()), (Log{"destroy aux", "destroy main"}));
  EXPECT_TRUE(host.open.empty());
  // The bounds firing late close nothing a second time.
  host.advance(60000);
  EXPECT_EQ(host.log.size(), 10u);
}

// An edit can reach the page after its answer and up to the view's close, its message to the host
// coming after "close": the store asked on "close" takes it, whatever the page says.
TEST(QuitSequence, TheViewsCloseAsksForALastStoreBoundedLikeTheFirst) {
  struct Case {
    const char* name;
    std::vector<std::string> after_close;  // what the page sends once asked its last store
    uint64_t wait_ms;                      // then time passes
    bool destroyed;
  };
  const std::vector<Case> cases = {
      {"answers at once", {kFlushed}, 0, true},
      {"late edit's message, then the answer", {kEdited, kFlushed}, 0, true},
      {"no answer yet, within the stall bound", {}, 19999, false},
      {"writing slowly, with progress", {kProgress}, 19999, false},
      {"never answers", {}, 20000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host{{{"main", true}}};
    shell::QuitSequence quit(host.hooks(), 20000, 2000);
    quit.request();
    quit.heard("main", kFlushed);
    quit.view_closed("main");
    EXPECT_EQ(host.log, (Log{"hide main", "flush main", "close main", "flush main"}));
    for (const auto& event : c.after_close) quit.heard("main", event);
    host.advance(c.wait_ms);
    EXPECT_EQ(host.open.empty(), c.destroyed);
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "flush main"), 2);
  }
}

TEST(QuitSequence, APageThatDoesNotListenIsNotWaitedFor) {
  Host host{{{"main", false}}};
  shell::QuitSequence quit(host.hooks());
  quit.request();
  EXPECT_EQ(host.log, (Log{"hide main", "close main"}));
  EXPECT_EQ(quit.stage(), Stage::Closing);
}

// The wait for the page ends on a lack of progress, however long the page keeps writing.
TEST(QuitSequence, ThePagesWaitIsBoundedByALackOfProgressNotByItsLength) {
  struct Case {
    const char* name;
    std::vector<uint64_t> progress_at;  // ms after the request at which the page reports a completed write
    uint64_t closed_at;                 // ms after the request at which the view is asked to close
  };
  const std::vector<Case> cases = {
      {"silent page", {}, 20000},
      {"one write, then silence", {5000}, 25000},
      {"writing steadily for a minute", {10000, 20000, 30000, 40000, 50000, 60000}, 80000},
      {"a gap just under the bound", {19999, 39998}, 59998},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host{{{"main", true}}};
    shell::QuitSequence quit(host.hooks(), 20000, 2000);
    quit.request();
    uint64_t closed = 0;
    for (uint64_t at : c.progress_at) {
      host.advance(at - host.clock);
      EXPECT_EQ(quit.stage(), Stage::Flushing) << "gave up before the progress at " << at;
      quit.heard("main", kProgress);
    }
    while (quit.stage() == Stage::Flushing && host.clock < 200000) host.advance(1);
    closed = host.clock;
    EXPECT_EQ(closed, c.closed_at);
    EXPECT_EQ(host.log.back(), "close main");
    // The view never emitted "close": the window goes with the close bound.
    host.advance(2000);
    EXPECT_EQ(host.log.back(), "destroy main");
    // A late answer after the bounds changes nothing.
    quit.heard("main", kFlushed);
    EXPECT_EQ(host.log.back(), "destroy main");
  }
}

TEST(QuitSequence, AnEditAfterTheAnswerIsStoredBeforeTheWindowGoes) {
  struct Case {
    const char* name;
    bool close_signal_during_second_store;  // else it comes only once the second store has answered
    Log tail;                               // the host's last steps, from the second answer on
    long stores;                            // the page's stores asked in all
  };
  const std::vector<Case> cases = {
      {"the view's close signal comes while the page stores again", true, {"destroy main"}, 2},
      {"the view's close signal comes after: one last store", false, {"close main", "flush main", "destroy main"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host{{{"main", true}}};
    shell::QuitSequence quit(host.hooks(), 20000, 2000);
    quit.request();
    quit.heard("main", kFlushed);
    ASSERT_EQ(host.log.back(), "close main");
    quit.heard("main", kEdited);  // keys that were still on their way to the page
    EXPECT_EQ(host.log.back(), "flush main");
    quit.heard("main", kEdited);  // more keys while it stores: the same store takes them
    if (c.close_signal_during_second_store) quit.view_closed("main");
    host.advance(19000);  // the close bound passes: the store is still waited for
    quit.heard("main", kProgress);
    host.advance(19000);
    EXPECT_EQ(host.open.count("main"), 1u);
    const size_t before = host.log.size();
    quit.heard("main", kFlushed);
    if (!c.close_signal_during_second_store) {
      quit.view_closed("main");
      quit.heard("main", kFlushed);
    }
    EXPECT_EQ(Log(host.log.begin() + before, host.log.end()), c.tail);
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "flush main"), c.stores);
  }
}

TEST(QuitSequence, ASecondStoreThatStallsIsBoundedToo) {
  Host host{{{"main", true}}};
  shell::QuitSequence quit(host.hooks(), 20000, 2000);
  quit.request();
  quit.heard("main", kFlushed);
  host.advance(2000);  // the view never emitted "close"; the close bound destroys it...
  EXPECT_EQ(host.log.back(), "destroy main");

  Host second{{{"main", true}}};
  shell::QuitSequence again(second.hooks(), 20000, 2000);
  again.request();
  again.heard("main", kFlushed);
  again.heard("main", kEdited);  // ...unless its page stores again: then the stall bound holds
  second.advance(2000);
  EXPECT_EQ(second.open.count("main"), 1u);
  second.advance(17999);
  EXPECT_EQ(second.open.count("main"), 1u);
  second.advance(1);
  EXPECT_EQ(second.log.back(), "destroy main");
}

TEST(QuitSequence, APageWhoseProcessEndedIsNotWaitedFor) {
  Host host{{{"main", true}, {"aux", true}}};
  shell::QuitSequence quit(host.hooks(), 20000, 2000);
  quit.page_gone("main");  // before any request: nothing happens
  EXPECT_EQ(quit.stage(), Stage::Running);
  quit.request();
  quit.heard("aux", kFlushed);
  EXPECT_EQ(quit.stage(), Stage::Flushing);
  quit.page_gone("main");
  EXPECT_EQ(quit.stage(), Stage::Closing);
  EXPECT_EQ(host.log.back(), "close main");
}

TEST(QuitSequence, AViewClosedByItsPageTakesTheSameWayOut) {
  Host host{{{"main", true}}};
  shell::QuitSequence quit(host.hooks());
  quit.view_closed("main");  // window.close() from the page, before any close request
  EXPECT_EQ(host.log, (Log{"hide main", "flush main"}));
  EXPECT_EQ(host.open.size(), 1u);
  quit.view_closed("main");  // again while its page is storing: still not destroyed
  EXPECT_EQ(host.open.size(), 1u);
  quit.heard("main", kFlushed);
  quit.view_closed("main");
  quit.heard("main", kFlushed);
  EXPECT_EQ(host.log, (Log{"hide main", "flush main", "close main", "flush main", "destroy main"}));
}

}  // namespace

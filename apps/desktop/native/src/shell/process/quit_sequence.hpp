#pragma once
// The program's one way out, whatever asked for it (a window's close button, SIGTERM, SIGINT, SIGHUP):
//   1. every window is hidden at once (what is left to do is no longer the user's wait), and every page
//      that listens for kFlushEvent is asked to store what it holds; it answers kFlushedEvent once its
//      writes have committed. Meanwhile it reports kFlushProgressEvent as writes complete: the wait is
//      bounded by a lack of progress (stall_ms without any sign from the pages), not by its total length,
//      so a busy machine's slow writes are waited for while a hung page cannot hold us;
//   2. an edit that reaches a page after it answered (keys still queued for it when the window went)
//      makes it send kEditedAfterFlushEvent: that page is asked to store again before its window goes;
//   3. each view is closed the way a browser tab is; on the view's "close" signal its page is asked to
//      store once more (whatever reached it up to then), and its window is destroyed once it answered
//      (a view that never emits "close" is destroyed after close_ms; the store is bounded as in 1);
//   4. the last window's destruction ends the main loop; App::run then releases the web context and waits
//      for WebKit's helper processes.
// Kept apart from GTK behind Hooks so the order and the bounds can be tested without a display.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace shell {

inline constexpr const char* kFlushEvent = "tolvar://flush";
inline constexpr const char* kFlushedEvent = "tolvar://flushed";
inline constexpr const char* kFlushProgressEvent = "tolvar://flush-progress";
inline constexpr const char* kEditedAfterFlushEvent = "tolvar://edited-after-flush";

class QuitSequence {
 public:
  struct Hooks {
    std::function<std::vector<std::string>()> windows;         // labels of the windows still open
    std::function<bool(const std::string&)> listens_for_flush;  // its current page listens for kFlushEvent
    std::function<void(const std::string&)> hide_window;
    std::function<void(const std::string&)> ask_flush;          // send kFlushEvent to that window's page
    std::function<void(const std::string&)> close_view;         // webkit_web_view_try_close
    std::function<void(const std::string&)> destroy_window;
    std::function<void(unsigned ms, std::function<void()>)> after;  // one-shot timer on the main loop
    std::function<uint64_t()> now_ms;                               // a monotonic clock
  };
  enum class Stage { Running, Flushing, Closing };

  explicit QuitSequence(Hooks hooks, unsigned stall_ms = 20000, unsigned close_ms = 3000);

  // A close request or a signal. Requests after the first change nothing: the way out is already taken.
  void request();
  // An event the page of that window emitted; the way out's own (see above) are acted on, others ignored.
  void heard(const std::string& label, const std::string& event);
  // That window's view emitted "close". Outside the way out (the page called window.close()), it starts it.
  void view_closed(const std::string& label);
  // That window's page process ended: nothing more will come from it.
  void page_gone(const std::string& label);

  Stage stage() const { return stage_; }

 private:
  void flushed(const std::string& label);
  void edited_after_flush(const std::string& label);
  void ask(const std::string& label);
  void close_all();
  void arm_stall_bound(unsigned ms);
  void stall_check();

  Hooks hooks_;
  unsigned stall_ms_;
  unsigned close_ms_;
  Stage stage_ = Stage::Running;
  std::set<std::string> awaiting_;     // asked to store, not answered yet
  std::set<std::string> view_closed_;  // "close" seen while its page was still storing
  std::set<std::string> closing_asked_;  // asked its last store on the view's "close"
  uint64_t last_sign_ = 0;             // when a page last showed progress
  bool stall_armed_ = false;
};

}  // namespace shell

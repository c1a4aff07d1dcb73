#pragma once
// The program's one way out, whatever asked for it (a window's close button, SIGTERM, SIGINT, SIGHUP):
//   1. every page that listens for kFlushEvent is asked to store what it holds, and answers with
//      kFlushedEvent once its writes have committed (bounded by flush_ms: a hung page cannot hold us);
//   2. each view is closed the way a browser tab is (its unload handlers run), and its window is
//      destroyed on the view's "close" signal (bounded by close_ms);
//   3. the last window's destruction ends the main loop; App::run then releases the web context and waits
//      for WebKit's helper processes.
// Kept apart from GTK behind Hooks so the order and the bounds can be tested without a display.
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace shell {

inline constexpr const char* kFlushEvent = "tolvar://flush";
inline constexpr const char* kFlushedEvent = "tolvar://flushed";

class QuitSequence {
 public:
  struct Hooks {
    std::function<std::vector<std::string>()> windows;         // labels of the windows still open
    std::function<bool(const std::string&)> listens_for_flush;  // its current page listens for kFlushEvent
    std::function<void(const std::string&)> ask_flush;          // send kFlushEvent to that window's page
    std::function<void(const std::string&)> close_view;         // webkit_web_view_try_close
    std::function<void(const std::string&)> destroy_window;
    std::function<void(unsigned ms, std::function<void()>)> after;  // one-shot timer on the main loop
  };
  enum class Stage { Running, Flushing, Closing };

  explicit QuitSequence(Hooks hooks, unsigned flush_ms = 5000, unsigned close_ms = 3000);

  // A close request or a signal. Requests after the first change nothing: the way out is already taken.
  void request();
  // The page of that window answered kFlushedEvent.
  void flushed(const std::string& label);
  // That window's view emitted "close". Outside the way out (the page called window.close()), it starts it.
  void view_closed(const std::string& label);

  Stage stage() const { return stage_; }

 private:
  void close_all();

  Hooks hooks_;
  unsigned flush_ms_;
  unsigned close_ms_;
  Stage stage_ = Stage::Running;
  std::set<std::string> awaiting_;
};

}  // namespace shell

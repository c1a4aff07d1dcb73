#include "shell/process/quit_sequence.hpp"

namespace shell {

QuitSequence::QuitSequence(Hooks hooks, unsigned stall_ms, unsigned close_ms)
    : hooks_(std::move(hooks)), stall_ms_(stall_ms), close_ms_(close_ms) {}

void QuitSequence::request() {
  if (stage_ != Stage::Running) return;
  stage_ = Stage::Flushing;
  const auto labels = hooks_.windows();
  // Whatever is left is ours to wait for, not the user's: the window goes from the screen at once.
  for (const auto& label : labels) hooks_.hide_window(label);
  // A page still loading (or not ours) has no listener: nothing of it can be waited for.
  std::vector<std::string> listening;
  for (const auto& label : labels)
    if (hooks_.listens_for_flush(label)) listening.push_back(label);
  if (listening.empty()) {
    close_all();
    return;
  }
  for (const auto& label : listening) ask(label);
}

void QuitSequence::heard(const std::string& label, const std::string& event) {
  if (stage_ == Stage::Running) return;
  if (event == kFlushedEvent) {
    flushed(label);
  } else if (event == kFlushProgressEvent) {
    if (awaiting_.count(label)) last_sign_ = hooks_.now_ms();
  } else if (event == kEditedAfterFlushEvent) {
    edited_after_flush(label);
  }
}

void QuitSequence::ask(const std::string& label) {
  awaiting_.insert(label);
  last_sign_ = hooks_.now_ms();
  hooks_.ask_flush(label);
  if (!stall_armed_) arm_stall_bound(stall_ms_);
}

void QuitSequence::flushed(const std::string& label) {
  if (awaiting_.erase(label) == 0) return;
  last_sign_ = hooks_.now_ms();
  if (stage_ == Stage::Flushing) {
    if (awaiting_.empty()) close_all();
    return;
  }
  // A second store, after the views were asked to close: this window may go now.
  if (view_closed_.erase(label)) {
    hooks_.destroy_window(label);
    return;
  }
  hooks_.close_view(label);
  hooks_.after(close_ms_, [this, label] {
    if (!awaiting_.count(label)) hooks_.destroy_window(label);
  });
}

void QuitSequence::edited_after_flush(const std::string& label) {
  if (awaiting_.count(label)) return;  // still storing: that store takes the edit too
  for (const auto& open : hooks_.windows())
    if (open == label) {
      ask(label);
      return;
    }
}

void QuitSequence::view_closed(const std::string& label) {
  if (stage_ == Stage::Running) {
    request();
    return;
  }
  if (stage_ != Stage::Closing) return;
  if (awaiting_.count(label)) {
    view_closed_.insert(label);  // its page is storing again: later
    return;
  }
  // Keys still queued for the page when its window went reach it up to the view's close; the message
  // saying so can come after "close". One last store, asked now, comes after all of them.
  if (!closing_asked_.count(label) && hooks_.listens_for_flush(label)) {
    closing_asked_.insert(label);
    view_closed_.insert(label);
    ask(label);
    return;
  }
  hooks_.destroy_window(label);
}

void QuitSequence::page_gone(const std::string& label) {
  if (stage_ == Stage::Running) return;
  view_closed_.erase(label);
  if (awaiting_.count(label)) flushed(label);
}

void QuitSequence::close_all() {
  stage_ = Stage::Closing;
  for (const auto& label : hooks_.windows())
    if (!awaiting_.count(label)) hooks_.close_view(label);
  // A view whose page keeps it open (an unload handler that never returns) is destroyed with its window.
  hooks_.after(close_ms_, [this] {
    for (const auto& label : hooks_.windows())
      if (!awaiting_.count(label)) hooks_.destroy_window(label);
  });
}

void QuitSequence::arm_stall_bound(unsigned ms) {
  stall_armed_ = true;
  hooks_.after(ms, [this] { stall_check(); });
}

// Ends the wait only once no page has shown progress for stall_ms; a page still writing is waited for.
void QuitSequence::stall_check() {
  stall_armed_ = false;
  if (awaiting_.empty()) return;
  const uint64_t quiet = hooks_.now_ms() - last_sign_;
  if (quiet < stall_ms_) {
    arm_stall_bound(static_cast<unsigned>(stall_ms_ - quiet));
    return;
  }
  const std::set<std::string> stalled = std::move(awaiting_);
  awaiting_.clear();
  view_closed_.clear();
  if (stage_ == Stage::Flushing) {
    close_all();
    return;
  }
  for (const auto& label : stalled) hooks_.destroy_window(label);
}

}  // namespace shell

#include "shell/quit_sequence.hpp"

namespace shell {

QuitSequence::QuitSequence(Hooks hooks, unsigned flush_ms, unsigned close_ms)
    : hooks_(std::move(hooks)), flush_ms_(flush_ms), close_ms_(close_ms) {}

void QuitSequence::request() {
  if (stage_ != Stage::Running) return;
  stage_ = Stage::Flushing;
  // A page still loading (or not ours) has no listener: nothing of it can be waited for.
  for (const auto& label : hooks_.windows())
    if (hooks_.listens_for_flush(label)) awaiting_.insert(label);
  if (awaiting_.empty()) {
    close_all();
    return;
  }
  for (const auto& label : std::set<std::string>(awaiting_)) hooks_.ask_flush(label);
  hooks_.after(flush_ms_, [this] {
    if (stage_ == Stage::Flushing) close_all();
  });
}

void QuitSequence::flushed(const std::string& label) {
  if (stage_ != Stage::Flushing || awaiting_.erase(label) == 0) return;
  if (awaiting_.empty()) close_all();
}

void QuitSequence::view_closed(const std::string& label) {
  if (stage_ == Stage::Running) {
    request();
    return;
  }
  if (stage_ == Stage::Closing) hooks_.destroy_window(label);
}

void QuitSequence::close_all() {
  stage_ = Stage::Closing;
  awaiting_.clear();
  for (const auto& label : hooks_.windows()) hooks_.close_view(label);
  // A view whose page keeps it open (an unload handler that never returns) is destroyed with its window.
  hooks_.after(close_ms_, [this] {
    for (const auto& label : hooks_.windows()) hooks_.destroy_window(label);
  });
}

}  // namespace shell

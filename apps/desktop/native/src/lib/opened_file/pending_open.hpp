#pragma once
// The file named at start-up, waiting for the page to take it.
#include <exception>
#include <system_error>
#include <mutex>
#include <optional>
#include <utility>

#include "opened_file.hpp"

namespace tolvar {

// A mutex-guarded optional file. If a holder of the lock ever fails half-way
// (an exception escapes while it is held) the slot is marked poisoned and from
// then on counts as empty: nothing is stored into it and nothing comes out, so
// a half-written value never reaches the page. A mutex that cannot be locked
// counts the same.
class PendingOpen {
 public:
  PendingOpen() = default;
  PendingOpen(const PendingOpen&) = delete;
  PendingOpen& operator=(const PendingOpen&) = delete;

  // Replaces whatever was held. False (and the file dropped) when poisoned.
  bool put(OpenedFile file) {
    return with_lock([&](std::optional<OpenedFile>& slot) { slot = std::move(file); });
  }

  // Takes the held file out, leaving the slot empty. None when empty or poisoned
  // (a poisoned slot keeps whatever it held).
  std::optional<OpenedFile> take() {
    std::optional<OpenedFile> out;
    with_lock([&](std::optional<OpenedFile>& slot) { out = std::exchange(slot, std::nullopt); });
    return out;
  }

  // Runs `fn` on the slot under the lock. False, without running it, when the
  // slot is poisoned or the lock unusable; an exception from `fn` poisons the
  // slot and is passed on.
  template <class Fn>
  bool with_lock(Fn&& fn) {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    try {
      lock.lock();
    } catch (const std::system_error&) {
      return false;
    }
    if (poisoned_) return false;
    try {
      fn(slot_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
    return true;
  }

  bool poisoned() {
    std::lock_guard<std::mutex> lock(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  std::optional<OpenedFile> slot_;
};

}  // namespace tolvar

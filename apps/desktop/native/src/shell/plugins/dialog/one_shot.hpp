#pragma once
// A channel for exactly one value, from any thread to any thread: the dialog's answer travels from the main
// loop to the thread that waits for it. When the sending end goes away without sending (the dialog was never
// run), the waiting end wakes with ChannelClosed instead of waiting forever.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace shell::dialog {

class ChannelClosed : public std::runtime_error {
 public:
  ChannelClosed() : std::runtime_error("receiving on a closed channel") {}
};

namespace detail {
template <class T>
struct Slot {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<T> value;
  bool closed = false;
};
}  // namespace detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::Slot<T>> slot) : slot_(std::move(slot)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    close();
    slot_ = std::move(other.slot_);
    return *this;
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() { close(); }

  // Only the first send counts; the sender is spent afterwards.
  void send(T value) {
    if (!slot_) return;
    {
      std::lock_guard lock(slot_->mutex);
      slot_->value = std::move(value);
    }
    slot_->ready.notify_all();
    slot_.reset();
  }

 private:
  void close() {
    if (!slot_) return;
    {
      std::lock_guard lock(slot_->mutex);
      slot_->closed = true;
    }
    slot_->ready.notify_all();
    slot_.reset();
  }
  std::shared_ptr<detail::Slot<T>> slot_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::Slot<T>> slot) : slot_(std::move(slot)) {}

  // Blocks until the value arrives; throws ChannelClosed when the sender went away without one.
  T recv() {
    std::unique_lock lock(slot_->mutex);
    slot_->ready.wait(lock, [this] { return slot_->value.has_value() || slot_->closed; });
    if (!slot_->value) throw ChannelClosed();
    return std::move(*slot_->value);
  }

 private:
  std::shared_ptr<detail::Slot<T>> slot_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> one_shot() {
  auto slot = std::make_shared<detail::Slot<T>>();
  return {Sender<T>(slot), Receiver<T>(slot)};
}

}  // namespace shell::dialog

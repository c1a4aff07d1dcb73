#pragma once
// Channel messages and events waiting for one page, handed over in batches of bounded size, the next
// only once the page has run the one before. A burst of tens of thousands of messages (a folder watch
// while a large batch of files is written) would otherwise become one script that holds the page's main
// thread for a second, with every call's answer waiting behind it. Main thread only; no I/O.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

class PageOutbox {
 public:
  // A batch takes items until it holds `max_items` or about `max_bytes` (one item is always taken whole).
  // Each item is a call of a listener of the page's (a folder watch's runs the mirror's scheduling), all
  // of a batch's in one task: five hundred keep that task within a few milliseconds on a busy machine.
  explicit PageOutbox(size_t max_items = 500, size_t max_bytes = 128 * 1024)
      : max_items_(max_items), max_bytes_(max_bytes) {}

  // Queues one JS array item; answers whether a batch should be scheduled now (none is on its way).
  bool push(std::string item);
  // The next batch's items joined by commas, or nothing when the queue is empty or the page is still
  // running the batch before; it is then on its way until delivered().
  std::optional<std::string> take();
  // The page ran the batch on its way; answers whether another one waits.
  bool delivered();
  // A new page: nothing queued or on its way any more.
  void clear();

  size_t queued() const { return items_.size(); }
  bool sending() const { return sending_; }

 private:
  size_t max_items_;
  size_t max_bytes_;
  std::deque<std::string> items_;
  bool sending_ = false;
  bool scheduled_ = false;
};

// The script that hands one batch to the page's `deliver` (a function path such as "window.X.__deliver"):
// the batch goes as one JSON string literal, which the page reads with JSON.parse. As code, its thousand
// object literals would each be compiled, every path among them made an identifier of the engine's: far
// slower than reading the same text as data, and all of it in the task that runs the script.
std::string delivery_script(std::string_view guard, std::string_view deliver, std::string_view batch);

}  // namespace shell

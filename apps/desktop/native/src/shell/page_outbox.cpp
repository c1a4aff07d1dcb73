/*
 * Queues items and hands them out as comma-joined batches, one in flight at a time. A true result
 * from push or delivered asks the caller to arrange one take; a batch taken stays in flight until
 * delivered or clear.
 */
#include "shell/page_outbox.hpp"

namespace shell {

bool PageOutbox::push(std::string item) {
  items_.push_back(std::move(item));
  if (sending_ || scheduled_) return false;
  scheduled_ = true;
  return true;
}

std::optional<std::string> PageOutbox::take() {
  scheduled_ = false;
  if (sending_ || items_.empty()) return std::nullopt;
  std::string batch;
  size_t n = 0;
  // The first item goes whatever its size, so one above the byte limit cannot block the queue.
  while (!items_.empty() && n < max_items_ && (n == 0 || batch.size() + items_.front().size() < max_bytes_)) {
    if (n++) batch += ',';
    batch += items_.front();
    items_.pop_front();
  }
  sending_ = true;
  return batch;
}

bool PageOutbox::delivered() {
  sending_ = false;
  if (items_.empty() || scheduled_) return false;
  scheduled_ = true;
  return true;
}

void PageOutbox::clear() {
  items_.clear();
  sending_ = false;
  scheduled_ = false;
}

}  // namespace shell

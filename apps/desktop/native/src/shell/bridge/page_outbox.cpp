/*
 * Paces script batches with two flags: push() or delivered() answers true once and sets
 * scheduled_, take() turns that into sending_, and delivered() frees the way for the next batch.
 * clear() resets both.
 */
#include "shell/bridge/page_outbox.hpp"

#include <nlohmann/json.hpp>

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
  // The size test leaves out the joining commas, and n == 0 lets an item over max_bytes_ go alone;
  // otherwise it would block the queue.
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

std::string delivery_script(std::string_view guard, std::string_view deliver, std::string_view batch) {
  std::string list;
  list.reserve(batch.size() + 2);
  list.append("[").append(batch).append("]");
  // A name that is not valid UTF-8 reaches the page with replacement characters, as it did as code.
  std::string literal = nlohmann::json(std::move(list)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string script;
  // The four extra bytes are the "&&" and the two parentheses.
  script.reserve(guard.size() + deliver.size() + literal.size() + 4);
  script.append(guard).append("&&").append(deliver).append("(").append(literal).append(")");
  return script;
}

void PageOutbox::clear() {
  items_.clear();
  sending_ = false;
  scheduled_ = false;
}

}  // namespace shell

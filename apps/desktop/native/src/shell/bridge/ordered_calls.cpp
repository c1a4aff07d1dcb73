/*
 * Settles calls by ticket in a sorted map: reserve() adds an empty entry, ready() or cancel()
 * fills or marks it, and both then run drain(), which empties the map from its lowest ticket up to
 * the first unsettled one.
 */
#include "shell/bridge/ordered_calls.hpp"

namespace shell::bridge {

uint64_t OrderedCalls::reserve() {
  uint64_t ticket = next_++;
  line_.emplace(ticket, Place{});
  return ticket;
}

void OrderedCalls::ready(uint64_t ticket, Invocation call) {
  auto it = line_.find(ticket);
  if (it == line_.end()) return;
  it->second.call = std::move(call);
  drain();
}

void OrderedCalls::cancel(uint64_t ticket) {
  auto it = line_.find(ticket);
  if (it == line_.end()) return;
  it->second.cancelled = true;
  drain();
}

void OrderedCalls::drain() {
  // A dispatch may make another call ready (a handler answering at once); the outer loop serves it.
  if (draining_) return;
  draining_ = true;
  while (!line_.empty()) {
    auto head = line_.begin();
    if (!head->second.call && !head->second.cancelled) break;
    uint64_t ticket = head->first;
    // Taken out before the dispatch, since a handler that calls ready() or reserve() changes the
    // map meanwhile.
    std::optional<Invocation> call = std::move(head->second.call);
    line_.erase(head);
    if (!call) continue;
    try {
      dispatch_(ticket, *call);
    } catch (const std::exception& e) {
      call->responder.reject(e.what());
    }
  }
  draining_ = false;
}

}  // namespace shell::bridge

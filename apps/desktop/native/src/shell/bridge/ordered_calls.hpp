#pragma once
// One page's calls that keep their order: each takes its place in line when its first message arrives,
// its arguments may then be parsed anywhere and in any order, and the calls are handed on strictly in
// the order of their places. A call that will not come (refused, its transfer dropped, its arguments not
// JSON) gives its place up, so the line moves on. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "shell/invocation.hpp"

namespace shell::bridge {

class OrderedCalls {
 public:
  using Dispatch = std::function<void(uint64_t ticket, Invocation&)>;
  explicit OrderedCalls(Dispatch dispatch) : dispatch_(std::move(dispatch)) {}

  // A place at the end of the line (never 0).
  uint64_t reserve();
  // The call of `ticket` is ready: it is dispatched as soon as every call before it was.
  void ready(uint64_t ticket, Invocation call);
  // The call of `ticket` will not come.
  void cancel(uint64_t ticket);

  size_t waiting() const { return line_.size(); }

 private:
  void drain();

  Dispatch dispatch_;
  uint64_t next_ = 1;
  // Ticket -> the call once ready; an entry without a call still holds the line.
  struct Place {
    std::optional<Invocation> call;
    bool cancelled = false;
  };
  std::map<uint64_t, Place> line_;
  bool draining_ = false;
};

}  // namespace shell::bridge

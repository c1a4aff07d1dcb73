#pragma once
// A reply whose value is cut into the pieces the page parses one at a time (list_pieces.hpp,
// text_pieces.hpp).
#include <string>
#include <utility>
#include <vector>

namespace shell::bridge {

struct ValuePieces {
  // The reply without its value ({"ok":true} and whatever followed the value, such as "channels").
  std::string rest;
  // Each piece as [begin, end) of the reply.
  std::vector<std::pair<size_t, size_t>> pieces;
};

}  // namespace shell::bridge

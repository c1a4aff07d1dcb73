#include "shell/bridge/list_pieces.hpp"

#include <cstring>

namespace shell::bridge {
namespace {

constexpr char kListReply[] = "{\"ok\":true,\"value\":[";

// Where the list opened just before `from` closes, calling `comma` at each comma between its own items;
// npos when the text ends first.
template <class Comma>
size_t list_end(const std::string& s, size_t from, Comma comma) {
  size_t depth = 0;
  for (size_t i = from; i < s.size(); ++i) {
    switch (s[i]) {
      case '"':
        // To the string's closing quote, over escaped characters.
        for (++i; i < s.size() && s[i] != '"'; ++i)
          if (s[i] == '\\') ++i;
        if (i >= s.size()) return std::string::npos;
        break;
      case '[':
      case '{': ++depth; break;
      case ']':
      case '}':
        if (depth == 0) return s[i] == ']' ? i : std::string::npos;
        --depth;
        break;
      case ',':
        if (depth == 0) comma(i);
        break;
      default: break;
    }
  }
  return std::string::npos;
}

}  // namespace

std::optional<ValuePieces> list_pieces(const std::string& reply, size_t piece_bytes) {
  const size_t open = sizeof kListReply - 1;
  if (reply.compare(0, open, kListReply) != 0) return std::nullopt;
  ValuePieces out;
  // Each item ends at a comma or at the list's end; a piece goes on up to the last item that fits.
  size_t start = open, fits = std::string::npos;
  const auto item_end = [&](size_t stop) {
    if (stop - start > piece_bytes && fits != std::string::npos) {
      out.pieces.emplace_back(start, fits);
      start = fits + 1;
    }
    fits = stop;
  };
  size_t end = list_end(reply, open, item_end);
  if (end == std::string::npos) return std::nullopt;
  item_end(end);
  if (end > start) out.pieces.emplace_back(start, end);
  if (out.pieces.empty()) return std::nullopt;
  out.rest = "{\"ok\":true" + reply.substr(end + 1);
  return out;
}

}  // namespace shell::bridge

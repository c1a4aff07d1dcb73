#include "shell/bridge/text_pieces.hpp"

#include <string_view>

namespace shell::bridge {
namespace {

constexpr char kTextReply[] = "{\"ok\":true,\"value\":\"";

// "\uD8xx" to "\uDBxx": the first half of a surrogate pair, which stays with its second half.
bool high_surrogate_escape(const std::string& s, size_t i) {
  return s.size() > i + 6 && (s[i + 2] == 'd' || s[i + 2] == 'D') &&
         std::string_view("89abAB").find(s[i + 3]) != std::string_view::npos &&
         s.compare(i + 6, 2, "\\u") == 0;
}

// The bytes of the character or escape that starts at `i`: "\uXXXX" is six (twelve for a surrogate pair,
// which no reader takes apart), another escape two, a UTF-8 character as its first byte says.
size_t token_bytes(const std::string& s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == '\\' && i + 1 < s.size() && s[i + 1] == 'u') return high_surrogate_escape(s, i) ? 12 : 6;
  if (c == '\\') return 2;
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::optional<ValuePieces> text_pieces(const std::string& reply, size_t piece_bytes) {
  const size_t open = sizeof kTextReply - 1;
  if (reply.compare(0, open, kTextReply) != 0) return std::nullopt;
  ValuePieces out;
  size_t start = open, i = open;
  while (i < reply.size() && reply[i] != '"') {
    const size_t next = i + token_bytes(reply, i);
    if (next > reply.size()) return std::nullopt;
    if (next - start > piece_bytes && i > start) {
      out.pieces.emplace_back(start, i);
      start = i;
    }
    i = next;
  }
  if (i >= reply.size()) return std::nullopt;
  if (i > start) out.pieces.emplace_back(start, i);
  out.rest = "{\"ok\":true" + reply.substr(i + 1);
  return out;
}

}  // namespace shell::bridge

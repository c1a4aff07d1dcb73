#include "utf8_chunker.hpp"

#include "shell/text/utf8.hpp"

namespace tolvar::claude_code {

size_t incomplete_tail_length(std::string_view s) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  for (size_t k = 1; k <= 3 && k <= s.size(); ++k) {
    const size_t i = s.size() - k;
    const unsigned char b0 = byte(i);
    if (b0 >= 0x80 && b0 <= 0xBF) continue;  // a continuation byte: look further back for its lead
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      need = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      return 0;  // ASCII or a byte that starts nothing
    }
    if (need <= k) return 0;  // the character is complete (or too long: ill-formed, not incomplete)
    for (size_t j = 1; j < k; ++j) {
      const unsigned char b = byte(i + j);
      if (b < (j == 1 ? lo : 0x80) || b > (j == 1 ? hi : 0xBF)) return 0;
    }
    return k;
  }
  return 0;
}

std::string Utf8Chunker::push(std::string_view bytes) {
  pending_.append(bytes);
  const size_t ready = pending_.size() - incomplete_tail_length(pending_);
  std::string_view head(pending_.data(), ready);
  std::string text = shell::is_valid_utf8(head) ? std::string(head) : shell::utf8_lossy(head);
  pending_.erase(0, ready);
  return text;
}

}  // namespace tolvar::claude_code

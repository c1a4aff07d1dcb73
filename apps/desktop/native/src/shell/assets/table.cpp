/*
 * Looks up embedded files by a two-step hash and decompresses them on request. get goes through
 * find and returns a fresh copy of the file, while for_each hands out the stored bytes still
 * compressed.
 */
#include "shell/assets/table.hpp"

#include <brotli/decode.h>

namespace shell::assets {

const Entry* EmbeddedAssets::find(std::string_view key) const {
  const size_t n = table_.entries.size();
  if (n == 0) return nullptr;
  uint32_t seed = table_.seeds[key_hash(key, 0) % table_.seeds.size()];
  const Entry& e = table_.entries[key_hash(key, seed) % n];
  // A key outside the table also lands on some slot, so this comparison is what tells a miss from
  // a hit.
  return e.key == key ? &e : nullptr;
}

std::optional<std::string> EmbeddedAssets::get(std::string_view key) const {
  const Entry* e = find(key);
  if (!e) return std::nullopt;
  std::string out(e->raw_size, '\0');
  size_t out_size = out.size();
  // out_size goes in as the buffer's capacity and comes back as the bytes written; a length other
  // than raw_size is treated as a miss.
  if (BrotliDecoderDecompress(e->size, reinterpret_cast<const uint8_t*>(e->data), &out_size, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      out_size != e->raw_size)
    return std::nullopt;
  return out;
}

void EmbeddedAssets::for_each(const std::function<void(std::string_view, std::span<const uint8_t>)>& fn) const {
  for (const Entry& e : table_.entries) fn(e.key, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(e.data), e.size));
}

std::vector<std::string_view> EmbeddedAssets::csp_hashes(std::string_view html_key) const {
  std::vector<std::string_view> out(table_.script_hashes.begin(), table_.script_hashes.end());
  (void)html_key;  // the built page carries no inline script or style
  return out;
}

}  // namespace shell::assets

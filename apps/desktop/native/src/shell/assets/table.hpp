#pragma once
// The asset table as generated code lays it out (see shell_add_asset_table in CMakeLists.txt), and the
// Assets implementation over it. Everything here lives in the program's read-only data; an entry is
// decompressed only when asked for.
#include <cstdint>
#include <span>
#include <string_view>

#include "shell/context.hpp"

namespace shell::assets {

struct Entry {
  std::string_view key;        // "/index.html"
  const char* data;            // Brotli stream
  uint32_t size;               // compressed size
  uint32_t raw_size;           // decompressed size
};

// A minimal perfect hash: entry i sits at slot hash(key, seeds[hash(key, 0) % seeds.size()]) % entries.size().
struct Table {
  std::span<const Entry> entries;
  std::span<const uint32_t> seeds;
  std::span<const std::string_view> script_hashes;  // "'sha256-…'" of every ".js" entry, in key order
};

// Seeded 64-bit FNV-1a with a final mix; the generator and the lookup must agree on it.
constexpr uint64_t key_hash(std::string_view key, uint64_t seed) {
  uint64_t h = 0xcbf29ce484222325ull ^ (seed * 0x9e3779b97f4a7c15ull);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

class EmbeddedAssets final : public Assets {
 public:
  explicit constexpr EmbeddedAssets(Table table) : table_(table) {}
  std::optional<std::string> get(std::string_view key) const override;
  void for_each(const std::function<void(std::string_view, std::span<const uint8_t>)>& fn) const override;
  std::vector<std::string_view> csp_hashes(std::string_view html_key) const override;
  // The entry stored under exactly `key`, or null: two hashes and one comparison.
  const Entry* find(std::string_view key) const;
  size_t size() const { return table_.entries.size(); }

 private:
  Table table_;
};

}  // namespace shell::assets

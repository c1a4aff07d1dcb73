#pragma once
// JSON text that arrived in pieces, parsed as one text without joining them first: a call of 190 MB would
// otherwise be held twice while it is joined. The value is built under a bound on the memory it takes,
// counted as it is built: a text of small containers ("[{},{},…]") takes some forty times its length once
// parsed, so the text's own bound says little about the value's.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/invocation.hpp"

namespace shell::bridge {

// The value would take more than its bound; the part built so far is freed when this is thrown.
struct ParsedTooLarge : std::length_error {
  ParsedTooLarge() : std::length_error("parsed value over its bound") {}
};

// What the value built so far takes in memory, by the size of each part as the JSON library stores it.
// An estimate from below: the spare room of growing lists is not counted.
class ParsedSize {
 public:
  explicit ParsedSize(size_t bound) : bound_(bound) {}
  void value() { add(kValue); }
  void string(size_t length) { add(kValue + kString + heap(length)); }
  void object() { add(kValue + kObject); }
  void array() { add(kValue + kArray); }
  void key(size_t length) { add(kMember + heap(length)); }
  size_t bytes() const { return bytes_; }

  static constexpr size_t kValue = sizeof(Json);
  static constexpr size_t kAlloc = 16;  // the allocator's own header and rounding for each block
  static constexpr size_t kString = sizeof(std::string) + kAlloc;
  static constexpr size_t kObject = sizeof(Json::object_t) + kAlloc;
  static constexpr size_t kArray = sizeof(Json::array_t) + kAlloc;
  static constexpr size_t kMember = 32 + sizeof(std::string) + kAlloc;  // a tree node's links and its key

 private:
  // Text past the short-string room lives in a block of its own.
  static size_t heap(size_t length) { return length < 16 ? 0 : length + 1 + kAlloc; }
  void add(size_t n) {
    bytes_ += n;
    if (bytes_ > bound_) throw ParsedTooLarge();
  }
  size_t bound_;
  size_t bytes_ = 0;
};

// Throws Json::parse_error when the joined text is not one JSON value, ParsedTooLarge when the value
// would take more than `bound` bytes.
Json parse_pieces(const std::vector<std::string>& pieces, size_t bound = SIZE_MAX);
Json parse_text(const std::string& text, size_t bound = SIZE_MAX);

}  // namespace shell::bridge

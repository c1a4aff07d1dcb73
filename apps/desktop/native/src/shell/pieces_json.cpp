/*
 * Lets the JSON parser read a list of strings as one run of characters, through a forward iterator
 * holding a piece index and an offset. The iterator only points at the pieces, so they must stay
 * unchanged during the parse.
 */
#include "shell/pieces_json.hpp"

#include <iterator>

namespace shell::bridge {
namespace {

// The characters of every piece in turn; empty pieces are stepped over.
class PiecesIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  PiecesIterator(const std::vector<std::string>* pieces, size_t piece) : pieces_(pieces), piece_(piece) { skip_empty(); }

  reference operator*() const { return (*pieces_)[piece_][at_]; }
  PiecesIterator& operator++() {
    // Leaving a piece resets the offset, so the position after the last character equals the end
    // iterator. For "ab", "", "c" it goes (0,0), (0,1), (2,0), (3,0).
    if (++at_ == (*pieces_)[piece_].size()) {
      ++piece_;
      at_ = 0;
      skip_empty();
    }
    return *this;
  }
  PiecesIterator operator++(int) {
    PiecesIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const PiecesIterator& other) const { return piece_ == other.piece_ && at_ == other.at_; }
  bool operator!=(const PiecesIterator& other) const { return !(*this == other); }

 private:
  void skip_empty() {
    while (piece_ < pieces_->size() && (*pieces_)[piece_].empty()) ++piece_;
  }
  const std::vector<std::string>* pieces_;
  size_t piece_;
  size_t at_ = 0;
};

}  // namespace

Json parse_pieces(const std::vector<std::string>& pieces) {
  return Json::parse(PiecesIterator(&pieces, 0), PiecesIterator(&pieces, pieces.size()));
}

}  // namespace shell::bridge

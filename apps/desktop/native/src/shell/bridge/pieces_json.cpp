/*
 * Feeds JSON text to the library's SAX parser, with an iterator that walks several strings as one
 * and a builder that charges each part to a ParsedSize before the library's DOM builder stores it.
 * Both parse functions share parse_bounded(), so text in one string or in pieces is counted and
 * refused in the same way.
 */
#include "shell/bridge/pieces_json.hpp"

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
    // With pieces "[1", "" and "2]", the step past '1' lands on '2' in the third piece, so the
    // parser reads [12].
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
  // Iterators are compared by position alone, which holds only for two over the same vector.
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

// The library's own builder, each part counted before it is made.
class BoundedBuilder {
 public:
  BoundedBuilder(Json& out, size_t bound) : dom_(out, true), size_(bound) {}

  // The comma makes the count run first: when it passes the bound it throws, and the library's
  // builder never stores the part.
  bool null() { return size_.value(), dom_.null(); }
  bool boolean(bool v) { return size_.value(), dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return size_.value(), dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return size_.value(), dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& text) {
    return size_.value(), dom_.number_float(v, text);
  }
  bool string(Json::string_t& v) { return size_.string(v.size()), dom_.string(v); }
  bool binary(Json::binary_t& v) { return size_.string(v.size()), dom_.binary(v); }
  bool start_object(std::size_t n) { return size_.object(), dom_.start_object(n); }
  bool key(Json::string_t& v) { return size_.key(v.size()), dom_.key(v); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t n) { return size_.array(), dom_.start_array(n); }
  bool end_array() { return dom_.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
    return dom_.parse_error(at, token, e);
  }

 private:
  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  ParsedSize size_;
};

template <class Iterator>
Json parse_bounded(Iterator first, Iterator last, size_t bound) {
  Json out;
  BoundedBuilder builder(out, bound);
  // The returned flag can be ignored: dom_ was built with exceptions allowed, so bad text throws
  // from parse_error().
  Json::sax_parse(first, last, &builder);
  return out;
}

}  // namespace

Json parse_pieces(const std::vector<std::string>& pieces, size_t bound) {
  // The end is piece size() at offset 0, where skip_empty() also leaves an iterator whose last
  // pieces are empty.
  return parse_bounded(PiecesIterator(&pieces, 0), PiecesIterator(&pieces, pieces.size()), bound);
}

Json parse_text(const std::string& text, size_t bound) { return parse_bounded(text.begin(), text.end(), bound); }

}  // namespace shell::bridge

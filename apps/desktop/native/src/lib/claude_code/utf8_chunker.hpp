#pragma once
// Turns the bytes of a pipe, read in arbitrary pieces, into pieces of text that each hold whole UTF-8
// characters: a character split between two reads waits for its end, so the page never sees half of one.
#include <string>
#include <string_view>

namespace tolvar::claude_code {

// How many bytes at the end of `bytes` are the start of a character whose remaining bytes have not
// arrived yet (0 to 3); 0 when the end is a whole character or not the start of a valid one.
size_t incomplete_tail_length(std::string_view bytes);

class Utf8Chunker {
 public:
  // Appends `bytes` and returns the text that is ready: everything but an incomplete character at the end.
  // Ill-formed bytes are each replaced by U+FFFD, so one stray byte never holds back the rest of the output.
  std::string push(std::string_view bytes);
  // Bytes held back for the next push (an incomplete character); dropped when the output ends.
  const std::string& pending() const { return pending_; }

 private:
  std::string pending_;
};

}  // namespace tolvar::claude_code

#pragma once
// Large answers of one page, handed over in pieces the page asks for one by one: turning megabytes of JSON
// text into one JavaScript value would hold the window for as long. Each answer waits at most the idle
// limit for its next request. Main thread only; no I/O.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/bridge/transfer_table.hpp"

namespace shell::bridge {

// The page's refusal when an answer it asks for is unknown or was dropped.
std::string answer_unknown(const Limits& limits);
// The call's answer when the page has too much in flight to take a large one.
std::string answer_too_large(const Limits& limits);

// A large answer cut into the pieces the page will ask for.
struct AnswerCut {
  std::string text;
  std::vector<std::pair<size_t, size_t>> pieces;  // [begin, end) of each
  // For a reply whose value is a list cut between its items, or a text cut inside its string: the reply
  // without its value.
  std::optional<std::string> rest;
  // The pieces are of a text value, each the inside of a JSON string.
  bool text_value = false;
};

// `text` (UTF-8) in pieces of at most `piece_bytes`, never inside a character; a reply whose value is a
// list is cut between its items (list_pieces.hpp), one whose value is a text inside its string
// (text_pieces.hpp). Pure: the bridge runs it on a worker, since scanning
// and copying megabytes (fresh memory the system faults in page by page) would hold the window.
AnswerCut cut_answer(std::string text, size_t piece_bytes);

class AnswerTable {
 public:
  struct Held {
    uint64_t id;
    size_t pieces;
    std::optional<std::string> rest;  // as in AnswerCut
    bool text_value = false;
  };
  // Keeps the answer until its pieces are taken.
  Held hold(AnswerCut cut, Clock::time_point now);
  // Piece `at` of answer `id`; the answer goes with its last piece. Sets `freed` to the bytes let go.
  std::optional<std::string> take(uint64_t id, size_t at, Clock::time_point now, size_t& freed);
  // Drops the answers not asked for within `idle`; answers the bytes let go.
  size_t expire(Clock::time_point now, Clock::duration idle);

  size_t count() const { return answers_.size(); }

 private:
  struct Answer {
    std::string text;
    std::vector<std::pair<size_t, size_t>> pieces;
    Clock::time_point last;
  };
  uint64_t next_ = 1;
  std::map<uint64_t, Answer> answers_;
};

}  // namespace shell::bridge

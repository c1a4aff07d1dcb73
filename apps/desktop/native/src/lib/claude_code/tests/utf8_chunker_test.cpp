/*
 * Feeds byte pieces to a Utf8Chunker and checks the text each push returns. One chunker serves all
 * the pieces of a case, so bytes held back from one piece can be completed, or proved ill-formed,
 * by the next.
 */
#include "utf8_chunker.hpp"

#include <gtest/gtest.h>

namespace tolvar::claude_code {
namespace {

using Strings = std::vector<std::string>;

Strings push_all(const Strings& pieces, std::string* left = nullptr) {
  Utf8Chunker chunker;
  Strings out;
  // Empty results are kept too, so the expected lists show at which push a text comes out.
  for (const auto& p : pieces) out.push_back(chunker.push(p));
  if (left) *left = chunker.pending();
  return out;
}

TEST(Utf8Chunker, ACharacterSplitBetweenReadsWaitsForItsEnd) {
  // Literals such as "\xA9" "cd" are split because a hex escape swallows the hex digits that
  // follow it, and c and d are hex digits.
  struct Case {
    const char* name;
    Strings pieces, expected;
    std::string left;
  } cases[] = {
      {"two bytes", {"ab\xC3", "\xA9" "cd"}, {"ab", "\xC3\xA9" "cd"}, ""},
      {"three bytes after one", {"x\xE2", "\x82\xAC!"}, {"x", "\xE2\x82\xAC!"}, ""},
      {"three bytes after two", {"\xE2\x82", "\xAC"}, {"", "\xE2\x82\xAC"}, ""},
      {"four bytes over three reads", {"\xF0\x9F", "\x98", "\x80 ok"}, {"", "", "\xF0\x9F\x98\x80 ok"}, ""},
      {"left at the end", {"fin\xF0\x9F\x98"}, {"fin"}, "\xF0\x9F\x98"},
      {"whole text", {"déjà vu"}, {"déjà vu"}, ""},
  };
  for (const auto& c : cases) {
    std::string left;
    EXPECT_EQ(push_all(c.pieces, &left), c.expected) << c.name;
    EXPECT_EQ(left, c.left) << c.name;
  }
}

TEST(Utf8Chunker, IllFormedBytesBecomeReplacementCharactersAndNeverStopTheOutput) {
  const std::string fffd = "\xEF\xBF\xBD";
  // After ED a second byte may not exceed 9F, so ED A0 can't become a character: nothing is held
  // back and each byte gives its own U+FFFD. E2 82 could still be completed, so it waits; the "x"
  // then settles it, and the two bytes give a single U+FFFD.
  struct Case {
    const char* name;
    Strings pieces, expected;
  } cases[] = {
      {"stray byte", {"a\xFF", "b"}, {"a" + fffd, "b"}},
      {"lone continuation byte", {"\x80z"}, {fffd + "z"}},
      {"overlong lead at the end", {"a\xC0"}, {"a" + fffd}},
      {"surrogate start at the end", {"a\xED\xA0"}, {"a" + fffd + fffd}},
      {"truncated then ASCII", {"\xE2\x82", "x"}, {"", fffd + "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(push_all(c.pieces), c.expected) << c.name;
}

}  // namespace
}  // namespace tolvar::claude_code

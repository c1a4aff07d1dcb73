/*
 * Checks how queued items are joined with commas into bounded batches, and how a batch is wrapped
 * in the script that hands it to the page. A push that returns true means a take has to be
 * scheduled. After a take the box stays busy until delivered() is called, whose result says
 * whether another take is due.
 */
#include "shell/bridge/page_outbox.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace shell {
namespace {

std::vector<std::string> batches_of(PageOutbox& box) {
  std::vector<std::string> out;
  while (auto batch = box.take()) {
    out.push_back(*batch);
    // Without this the next take() would return nullopt, the loop would end after one batch and
    // the remaining items would stay queued.
    box.delivered();
  }
  return out;
}

TEST(PageOutbox, BatchesAreBoundedByItemsAndBytesAndKeepEveryItemWholeAndInOrder) {
  struct Case {
    const char* what;
    size_t max_items, max_bytes;
    std::vector<std::string> items;
    std::vector<std::string> batches;
  };
  // With a bound of 8 bytes, "aaa,bbb" is 7 and fits, while a third item of three letters would
  // pass the bound, so "ccc" opens the next batch.
  const std::vector<Case> cases = {
      {"by count", 2, 1000, {"1", "2", "3", "4", "5"}, {"1,2", "3,4", "5"}},
      {"by bytes", 100, 8, {"aaa", "bbb", "ccc", "d"}, {"aaa,bbb", "ccc,d"}},
      {"an item over the bound goes alone", 100, 4, {"a", "0123456789", "b"}, {"a", "0123456789", "b"}},
  };
  for (const auto& c : cases) {
    PageOutbox box(c.max_items, c.max_bytes);
    for (const auto& item : c.items) box.push(item);
    EXPECT_EQ(batches_of(box), c.batches) << c.what;
    EXPECT_EQ(box.queued(), 0u) << c.what;
  }
}

TEST(PageOutbox, TheNextBatchGoesOnlyOnceThePageRanTheOneBefore) {
  PageOutbox box(2, 1000);
  EXPECT_TRUE(box.push("1")) << "the first item schedules a batch";
  EXPECT_FALSE(box.push("2")) << "one is scheduled already";
  EXPECT_EQ(box.take(), "1,2");
  EXPECT_FALSE(box.push("3")) << "the page is still running the batch";
  EXPECT_FALSE(box.push("4"));
  EXPECT_FALSE(box.push("5"));
  EXPECT_EQ(box.take(), std::nullopt) << "nothing goes while a batch is on its way";
  EXPECT_TRUE(box.delivered()) << "the waiting items are scheduled once it was run";
  EXPECT_EQ(box.take(), "3,4");
  EXPECT_TRUE(box.delivered());
  EXPECT_EQ(box.take(), "5");
  EXPECT_FALSE(box.delivered()) << "nothing more waits";
  EXPECT_TRUE(box.push("6"));
  EXPECT_EQ(box.take(), "6");
  // A new page: what was queued for the old one is gone, and nothing counts as on its way any more.
  box.push("7");
  // "6" was taken but never reported as delivered, so clear() has to end that wait as well as drop
  // "7"; otherwise push("8") would return false and no batch would be scheduled.
  box.clear();
  EXPECT_EQ(box.queued(), 0u);
  EXPECT_FALSE(box.sending());
  EXPECT_TRUE(box.push("8"));
  EXPECT_EQ(box.take(), "8");
}

TEST(DeliveryScript, TheBatchGoesAsOneStringOfItsJsonWhateverItHolds) {
  struct Case {
    const char* what;
    std::string batch;
    std::string text;  // what the page's JSON.parse is handed
  };
  // The text is the batch inside one more pair of brackets, which makes the comma-joined items a
  // JSON array. The lone byte FF comes out as EF BF BD, the UTF-8 replacement character.
  const std::vector<Case> cases = {
      {"plain items", R"([0,3,{"kind":"create","paths":["a.md"]}],[1,"ev",null,[2]])",
       R"([[0,3,{"kind":"create","paths":["a.md"]}],[1,"ev",null,[2]]])"},
      {"quotes, backslashes and a closing parenthesis", R"x([0,1,"\")\\"])x", R"x([[0,1,"\")\\"]])x"},
      {"line breaks and separators", "[0,1,\"\\n\xE2\x80\xA8\"]", "[[0,1,\"\\n\xE2\x80\xA8\"]]"},
      {"a name that is not UTF-8", "[0,1,\"a\xFF\"]", "[[0,1,\"a\xEF\xBF\xBD\"]]"},
  };
  const std::string head = "window.G&&window.G.__deliver(";
  for (const auto& c : cases) {
    std::string script = delivery_script("window.G", "window.G.__deliver", c.batch);
    ASSERT_EQ(script.rfind(head, 0), 0u) << c.what;
    ASSERT_EQ(script.back(), ')') << c.what;
    // Cuts off the head and the final parenthesis, leaving only the string literal.
    std::string argument = script.substr(head.size(), script.size() - head.size() - 1);
    nlohmann::json literal = nlohmann::json::parse(argument);
    ASSERT_TRUE(literal.is_string()) << c.what << ": " << argument;
    EXPECT_EQ(literal.get<std::string>(), c.text) << c.what;
    // A raw line break would end the literal in the page's script.
    EXPECT_EQ(argument.find('\n'), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace shell

/*
 * Drives the command from end to end as a page would, with small shell scripts standing in for the
 * tool. invoke() builds the call and returns at once with a shared PageSide that the channel and
 * responder callbacks fill in. wait_for_answer() must then run the main context, since the answer
 * is delivered through it, before a test looks at the result.
 */
#include "claude_code_prompt.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "fake_cli.hpp"

namespace tolvar::claude_code {
namespace {

using testing::FakeCliDir;

// What the page would see of one call: the channel's messages, then the answer (delivered on the main
// thread, here the test's own main context).
struct PageSide {
  // Guards the fields below: the callbacks that fill them need not run on the thread that polls in
  // wait_for_answer().
  std::mutex mutex;
  std::vector<std::string> messages;  // JSON texts
  // Number of messages already received when the answer came, which shows that no piece of output
  // arrived after it.
  size_t messages_at_answer = 0;
  bool answered = false, ok = false;
  std::string answer;
};

// The callbacks share ownership of the page, so a late message or answer still has somewhere to go
// if the test has stopped waiting.
std::shared_ptr<PageSide> invoke(shell::Json args, std::function<void()> on_message = {}) {
  auto page = std::make_shared<PageSide>();
  shell::Invocation call;
  call.key = call.command = "claude_code_prompt";
  call.args = std::move(args);
  call.channel_marker = "__tolvarChannel__";
  call.bind_channel = [page, on_message](uint64_t id) {
    return shell::Channel(id, [page, on_message](uint64_t, std::string json) {
      {
        std::lock_guard lock(page->mutex);
        page->messages.push_back(std::move(json));
      }
      // Called after the lock is released, so the hook may take its time or look at the page
      // without a deadlock.
      if (on_message) on_message();
    });
  };
  call.responder = shell::Responder([page](bool ok, std::string text) {
    std::lock_guard lock(page->mutex);
    page->answered = true;
    page->ok = ok;
    page->answer = std::move(text);
    page->messages_at_answer = page->messages.size();
  });
  claude_code_prompt(call);
  return page;
}

// Dispatches everything ready on the main context, checks for the answer, then sleeps 5 ms, for at
// most 20 seconds. A timeout is a fatal failure, but ASSERT returns from this helper only.
void wait_for_answer(PageSide& page) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    {
      std::lock_guard lock(page.mutex);
      if (page.answered) return;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no answer";
    g_usleep(5000);
  }
}

shell::Json args(const std::string& bin, const std::string& prompt = "Bonjour") {
  return {{"system", ""}, {"prompt", prompt}, {"model", ""}, {"bin", bin}, {"onChunk", {{"__tolvarChannel__", 7u}}}};
}

// Proves streaming by making the tool depend on it: the script prints its first piece, then waits
// for a file that the message hook creates. If output were held back until exit, neither side
// would move and the wait would time out. The blanks around the path also exercise the trimming.
TEST(ClaudeCodePrompt, StreamsTheOutputOnTheChannelThenAnswersNull) {
  FakeCliDir dir;
  // The tool echoes its input only once the first piece has reached the page.
  const std::string bin =
      dir.script("claude", R"(printf 'un '; while [ ! -e "$(dirname "$0")/got" ]; do sleep 0.01; done; cat)");
  auto page = invoke(args("  " + bin + "  ", "« deux »"), [&dir] { dir.file("got", ""); });
  wait_for_answer(*page);
  EXPECT_TRUE(page->ok) << page->answer;
  EXPECT_EQ(page->answer, "null");
  EXPECT_EQ(page->messages, (std::vector<std::string>{"\"un \"", "\"« deux »\""}));
  EXPECT_EQ(page->messages_at_answer, 2u);
}

TEST(ClaudeCodePrompt, AFailingToolRejectsAfterItsOutput) {
  FakeCliDir dir;
  auto page = invoke(args(dir.script("claude", "printf 'début'; echo 'quota épuisé' >&2; exit 1")));
  wait_for_answer(*page);
  EXPECT_FALSE(page->ok);
  // echo ends its line with a line break; the expected text has none because the error text is
  // trimmed.
  EXPECT_EQ(page->answer, "quota épuisé");
  EXPECT_EQ(page->messages, (std::vector<std::string>{"\"début\""}));
}

TEST(ClaudeCodePrompt, ABadCallIsRejectedBeforeTheToolRuns) {
  FakeCliDir dir;
  const std::string bin = dir.script("claude", "touch \"$(dirname \"$0\")/ran\"");
  // Each case either removes one key or replaces one value; an empty name skips that step. An
  // empty error means that only the mention of `onChunk` is checked, not the full wording.
  struct Case {
    std::string drop, wrong_key;
    shell::Json wrong_value;
    std::string error;
  } cases[] = {
      {"bin", "", nullptr,
       "invalid args `bin` for command `claude_code_prompt`: command claude_code_prompt missing required key bin"},
      {"", "model", 3,
       "invalid args `model` for command `claude_code_prompt`: invalid type: integer `3`, expected a string"},
      {"", "onChunk", "canal", ""},
  };
  for (const auto& c : cases) {
    shell::Json a = args(bin);
    if (!c.drop.empty()) a.erase(c.drop);
    if (!c.wrong_key.empty()) a[c.wrong_key] = c.wrong_value;
    auto page = invoke(a);
    wait_for_answer(*page);
    EXPECT_FALSE(page->ok);
    if (!c.error.empty()) EXPECT_EQ(page->answer, c.error);
    else EXPECT_NE(page->answer.find("`onChunk`"), std::string::npos) << page->answer;
  }
  // The script would leave this file beside itself, so its absence after the loop covers all the
  // cases.
  EXPECT_EQ(dir.read("ran"), std::nullopt);
}

}  // namespace
}  // namespace tolvar::claude_code

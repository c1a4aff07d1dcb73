#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "shell/plugins/dialog/dialog_plugin.hpp"
#include "shell/plugins/dialog/one_shot.hpp"
#include "shell/worker_pool.hpp"

using namespace shell::dialog;

TEST(OneShot, ValueSentFromAnotherThreadWakesTheWaitingOne) {
  auto [sender, receiver] = one_shot<std::string>();
  std::thread t([s = std::move(sender)]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s.send("/tmp/a.pdf");
    s.send("ignored");  // spent after the first
  });
  EXPECT_EQ(receiver.recv(), "/tmp/a.pdf");
  t.join();
}

TEST(OneShot, SenderGoneWithoutSendingClosesTheChannel) {
  auto [sender, receiver] = one_shot<int>();
  std::thread t([s = std::move(sender)] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
  t.join();
  try {
    receiver.recv();
    FAIL() << "recv answered on a closed channel";
  } catch (const ChannelClosed& e) {
    EXPECT_STREQ(e.what(), "receiving on a closed channel");
  }
}

TEST(OneShot, AValueSentBeforeTheSenderGoesIsStillReceived) {
  auto [sender, receiver] = one_shot<std::optional<int>>();
  { auto s = std::move(sender); s.send(std::nullopt); }
  EXPECT_EQ(receiver.recv(), std::nullopt);  // "cancelled" is an answer, not a closed channel
}

TEST(SaveFile, BeforeThePluginIsSetUpTheDialogCannotRun) {
  Receiver<std::optional<SavePath>> r = save_file({"note.pdf", {{"PDF", {"pdf"}}}});
  EXPECT_THROW(r.recv(), ChannelClosed);
}

// A wait for the user must never hold up another call's: each blocking task gets a thread of its own.
TEST(SpawnBlocking, TasksNeverWaitForOneAnother) {
  constexpr int kTasks = 24;  // more than the worker pool's threads on any test machine
  std::vector<Sender<int>> senders;
  std::vector<std::future<int>> results;
  for (int i = 0; i < kTasks; ++i) {
    auto [s, r] = one_shot<int>();
    senders.push_back(std::move(s));
    auto done = std::make_shared<std::promise<int>>();
    results.push_back(done->get_future());
    shell::async::spawn_blocking([r = std::move(r), done]() mutable { done->set_value(r.recv()); });
  }
  // Answer the last first: with any task queued behind a waiting one, this would never finish.
  for (int i = kTasks - 1; i >= 0; --i) {
    senders[i].send(i);
    ASSERT_EQ(results[i].wait_for(std::chrono::seconds(10)), std::future_status::ready) << i;
    EXPECT_EQ(results[i].get(), i);
  }
}

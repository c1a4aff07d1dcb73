// Quitting the program ends the tools still running, with whatever they started, and lets no new one start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "child_processes.hpp"
#include "fake_cli.hpp"
#include "run_claude_cli.hpp"

namespace tolvar::claude_code {
namespace {

using testing::CliRun;
using testing::FakeCliDir;
using testing::run_cli;

// Gone, or a zombie waiting for a parent that is not this test.
bool process_ended(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), {});
  if (content.empty()) return true;
  auto close = content.rfind(')');
  return close != std::string::npos && content.size() > close + 2 && content[close + 2] == 'Z';
}

// Waits for `done`, for at most a minute: a loaded machine can take seconds to start or reap a process;
// the bound only ends a wait that would never end.
template <class Done>
bool wait_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string wait_for_file(const FakeCliDir& dir, const std::string& name) {
  std::optional<std::string> got;
  const bool written = wait_until([&] {
    got = dir.read(name);
    return got && !got->empty() && got->back() == '\n';
  });
  if (written) return got->substr(0, got->size() - 1);
  ADD_FAILURE() << name << " never written";
  return "";
}

// First: the test after it leaves this process quitting.
TEST(ClaudeCodeQuit, AToolDiesWithTheProgramEvenWhenTheProgramIsKilled) {
  FakeCliDir dir;
  const std::string bin = dir.script("claude", "echo $$ > \"$(dirname \"$0\")/pid\"; exec sleep 60");
  pid_t host = fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    run_cli({bin});
    _exit(0);
  }
  const std::string tool = wait_for_file(dir, "pid");
  ASSERT_FALSE(process_ended(tool));
  kill(host, SIGKILL);
  int status;
  waitpid(host, &status, 0);
  EXPECT_TRUE(wait_until([&] { return process_ended(tool); }));
}

TEST(ClaudeCodeQuit, StopAllEndsRunningToolsAndTheirChildrenThenRefusesNewOnes) {
  FakeCliDir dir;
  // One tool that ends on SIGTERM, having started a child of its own; one that ignores SIGTERM.
  const std::string polite = dir.script(
      "polite", "printf 'en cours'; sleep 60 & echo $! > \"$(dirname \"$0\")/grandchild.tmp\"; "
                "mv \"$(dirname \"$0\")/grandchild.tmp\" \"$(dirname \"$0\")/grandchild\"; wait");
  const std::string stubborn = dir.script(
      "stubborn", "trap '' TERM; echo $$ > \"$(dirname \"$0\")/stubborn\"; while :; do sleep 0.05; done");
  CliRun polite_run, stubborn_run;
  std::thread a([&] { polite_run = run_cli({polite}); });
  std::thread b([&] { stubborn_run = run_cli({stubborn}); });
  const std::string grandchild = wait_for_file(dir, "grandchild");
  const std::string stubborn_pid = wait_for_file(dir, "stubborn");

  stop_all_children(300);
  a.join();
  b.join();

  EXPECT_EQ(polite_run.error, "Claude Code s'est arrêté (code 143).");
  EXPECT_EQ(polite_run.joined(), "en cours");
  EXPECT_EQ(stubborn_run.error, "Claude Code s'est arrêté (code 137).");
  EXPECT_TRUE(wait_until([&] { return process_ended(grandchild); }));
  EXPECT_TRUE(process_ended(stubborn_pid));

  // A call that starts while the program quits ends its tool at once.
  const std::string late = dir.script("late", "echo $$ > \"$(dirname \"$0\")/late\"; sleep 60");
  auto late_run = run_cli({late});
  EXPECT_EQ(late_run.error, "Claude Code s'est arrêté (code 137).");
}

}  // namespace
}  // namespace tolvar::claude_code

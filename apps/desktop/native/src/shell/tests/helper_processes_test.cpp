#include "shell/process/helper_processes.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

// A child of this test named `name` that lives until its end of the pipe is closed.
struct Child {
  pid_t pid = -1;
  int keep_alive = -1;
  explicit Child(const char* name) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid = fork();
    if (pid == 0) {
      // Only its own pipe: another child's keep-alive end held here would keep that one alive.
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != fds[0]) close(fd);
      prctl(PR_SET_NAME, name);
      char c;
      while (read(fds[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(fds[0]);
    keep_alive = fds[1];
  }
  void end() {
    if (keep_alive >= 0) close(keep_alive);
    keep_alive = -1;
  }
  ~Child() {
    end();
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

bool listed(pid_t pid) {
  auto all = shell::live_helpers();
  return std::find(all.begin(), all.end(), pid) != all.end();
}

TEST(HelperProcesses, OnlyWebKitsOwnChildrenAreWaitedFor) {
  EXPECT_TRUE(shell::is_webkit_helper("WebKitNetworkPr"));
  EXPECT_TRUE(shell::is_webkit_helper("WebKitWebProces"));
  EXPECT_TRUE(shell::is_webkit_helper("bwrap"));
  EXPECT_FALSE(shell::is_webkit_helper("firefox-esr"));
  EXPECT_FALSE(shell::is_webkit_helper("claude"));

  Child helper("WebKitNetworkPr");
  Child browser("firefox-esr");  // opened from a link: it may outlive the program
  // The child names itself right after the fork: wait for that, generously.
  for (int i = 0; i < 1000 && !listed(helper.pid); ++i) usleep(10 * 1000);
  EXPECT_TRUE(listed(helper.pid));
  EXPECT_FALSE(listed(browser.pid));
  // Still running at the bound: the wait gives up and says so.
  EXPECT_FALSE(shell::wait_for_helpers(std::chrono::milliseconds(100)));

  helper.end();
  EXPECT_TRUE(shell::wait_for_helpers(std::chrono::seconds(30)));
  // Ended but not reaped yet counts as ended.
  EXPECT_FALSE(listed(helper.pid));
}

}  // namespace

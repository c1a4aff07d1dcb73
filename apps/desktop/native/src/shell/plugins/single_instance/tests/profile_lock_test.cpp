// The profile's lock: one holder at a time, across processes and within one, let go when its holder ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "profile_lock.hpp"

using namespace shell::single_instance;

namespace {

class ProfileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
    char tmpl[] = "/tmp/profile-lock-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { (void)!std::system(("rm -rf '" + root_ + "'").c_str()); }
  std::string root_;
};

// What a process started with fork() finds when it tries the lock: 0 held, 1 busy, 2 unavailable.
int kind_in_child(const std::string& dir) {
  const pid_t child = ::fork();
  // The exit code is the enum's numeric value, so the order of ProfileLock::Kind matters here.
  // _exit keeps the child from running the test program's exit handlers.
  if (child == 0) ::_exit(static_cast<int>(lock_profile(dir).kind));
  int status = -1;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ProfileLockTest, OneHolderAtATimeAndTheLockGoesWithItsHolder) {
  const std::string dir = root_ + "/share/app.test";  // missing folders are made
  ProfileLock first = lock_profile(dir);
  ASSERT_EQ(first.kind, ProfileLock::Kind::Held) << first.error;
  struct stat st;
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_EQ(kind_in_child(dir), static_cast<int>(ProfileLock::Kind::Busy)) << "another process";
  // Each open makes a new file description, and F_OFD_SETLK locks conflict between descriptions
  // even within one process. The process-wide kind would grant this second lock.
  ProfileLock again = lock_profile(dir);
  EXPECT_EQ(again.kind, ProfileLock::Kind::Busy) << "a second open within the holder's own process";
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(again.holder, std::string(host) + " " + std::to_string(::getpid()));

  ::close(first.fd);  // as the holder's end does
  // The earlier child inherited a copy of first.fd, but it has ended and been waited for, so the
  // close above dropped the last copy and the lock with it. This child's own lock likewise ends
  // with it, which leaves the file free for `after`.
  EXPECT_EQ(kind_in_child(dir), static_cast<int>(ProfileLock::Kind::Held));
  ProfileLock after = lock_profile(dir);
  EXPECT_EQ(after.kind, ProfileLock::Kind::Held);
  ::close(after.fd);
}

TEST_F(ProfileLockTest, ThePassedDescriptorIsClosedOnExec) {
  ProfileLock lock = lock_profile(root_ + "/p");
  ASSERT_EQ(lock.kind, ProfileLock::Kind::Held);
  EXPECT_TRUE(::fcntl(lock.fd, F_GETFD) & FD_CLOEXEC) << "a helper the program starts would keep the profile";
  ::close(lock.fd);
}

TEST_F(ProfileLockTest, AFolderThatCannotBeMadeIsUnavailableAndSaysWhy) {
  std::ofstream(root_ + "/file") << "x";
  // make_dirs passes over "file", since mkdir says EEXIST, then fails with ENOTDIR on the folder
  // beneath it. No descriptor was opened, so fd keeps its -1.
  ProfileLock lock = lock_profile(root_ + "/file/app.test");
  EXPECT_EQ(lock.kind, ProfileLock::Kind::Unavailable);
  EXPECT_EQ(lock.fd, -1);
  EXPECT_NE(lock.error.find(root_ + "/file/app.test"), std::string::npos) << lock.error;
}

}  // namespace

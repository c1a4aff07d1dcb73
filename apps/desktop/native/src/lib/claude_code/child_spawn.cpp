#include "child_spawn.hpp"

#include <errno.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace tolvar::claude_code {
namespace {

// The paths to try, computed before fork(): after it, only async-signal-safe calls are allowed.
std::vector<std::string> exec_paths(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "/bin:/usr/bin";
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = path.find(':', start);
    std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    out.push_back((dir.empty() ? std::string(".") : dir) + "/" + program);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

[[noreturn]] void child_fail(int report_fd, int err) {
  while (write(report_fd, &err, sizeof err) < 0 && errno == EINTR) {
  }
  _exit(127);
}

// In the child, between fork() and exec: async-signal-safe calls only.
[[noreturn]] void child_main(const std::vector<char*>& paths, char* const* argv, int in_fd, int out_fd, int err_fd,
                             int report_fd, pid_t parent) {
  setpgid(0, 0);
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fail(report_fd, errno);
  if (getppid() != parent) _exit(127);  // the host died before the line above took effect
  if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) child_fail(report_fd, errno);
  // Every other descriptor closes at exec (the report pipe too, which tells the host the exec worked).
  if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    long max = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (max > 0 ? max : 1024); ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  // execvp's rules for the search: go on past missing entries, remember a refusal, stop at anything else.
  int err = ENOENT;
  bool refused = false;
  for (char* path : paths) {
    execve(path, argv, environ);
    err = errno;
    if (err == EACCES) {
      refused = true;
      continue;
    }
    if (err == ENOENT || err == ENOTDIR || err == ESTALE || err == ENODEV || err == ETIMEDOUT) continue;
    break;
  }
  child_fail(report_fd, refused && (err == ENOENT || err == ENOTDIR) ? EACCES : err);
}

}  // namespace

int spawn_child(const std::string& program, const std::vector<std::string>& args, int in_fd, int out_fd,
                int err_fd, pid_t& pid) {
  std::vector<std::string> path_strings = exec_paths(program);
  std::vector<char*> paths;
  for (auto& p : path_strings) paths.push_back(p.data());
  std::vector<std::string> arg_strings;
  arg_strings.push_back(program);
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : arg_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;

  // No signal handler of the host may run in the child before exec; the mask is restored on both sides.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    child_main(paths, argv.data(), in_fd, out_fd, err_fd, report[1], parent);
  }
  const int fork_err = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return fork_err;
  }

  int child_err = 0;
  ssize_t n;
  while ((n = read(report[0], &child_err, sizeof child_err)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof child_err)) {
    // The program never started: reap the child that tried.
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return child_err;
  }
  pid = child;
  return 0;
}

}  // namespace tolvar::claude_code

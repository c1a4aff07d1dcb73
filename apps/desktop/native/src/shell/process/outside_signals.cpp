/*
 * Sorts the routed signals by sender: one this process raised on its own thread goes on to the
 * handler installed before, any other becomes a byte in a pipe. The main loop watches that pipe
 * and runs the callback, so the callback itself is free of the limits of a signal handler.
 */
#include "shell/process/outside_signals.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace shell {
namespace {

struct sigaction previous[NSIG];
int wake_fd[2] = {-1, -1};

void on_signal(int sig, siginfo_t* info, void* context) {
  if (info && !sent_from_outside(info->si_code, info->si_pid, getpid())) {
    const struct sigaction& before = previous[sig];
    if (before.sa_flags & SA_SIGINFO) {
      if (before.sa_sigaction) before.sa_sigaction(sig, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
      before.sa_handler(sig);
    }
    return;
  }
  // Only async-signal-safe work here: one byte to the main loop.
  const int saved = errno;
  const char byte = static_cast<char>(sig);
  (void)!write(wake_fd[1], &byte, 1);
  // The interrupted code may be about to read errno, which the write can change.
  errno = saved;
}

}  // namespace

// A thread-directed signal carries SI_TKILL; a plain kill() carries SI_USER, so it counts as
// outside even when this process sends it to itself.
bool sent_from_outside(int code, pid_t sender, pid_t self) { return !(code == SI_TKILL && sender == self); }

void route_outside_signals(std::initializer_list<int> signals, std::function<void()> on_outside) {
  // Non-blocking at both ends: a full pipe cannot hold up the handler, and the reading loop stops
  // once the pipe is empty.
  if (pipe2(wake_fd, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_unix_fd_add(
      wake_fd[0], G_IO_IN,
      +[](gint fd, GIOCondition, gpointer data) -> gboolean {
        char bytes[64];
        while (read(fd, bytes, sizeof bytes) > 0) (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_CONTINUE;
      },
      new std::function<void()>(std::move(on_outside)));
  for (int sig : signals) {
    struct sigaction mine {};
    mine.sa_sigaction = on_signal;
    sigemptyset(&mine.sa_mask);
    mine.sa_flags = SA_SIGINFO | SA_RESTART;
    sigaction(sig, &mine, &previous[sig]);
    // The engine's handler may run on its own signal stack.
    if (previous[sig].sa_flags & SA_ONSTACK) {
      mine.sa_flags |= SA_ONSTACK;
      sigaction(sig, &mine, nullptr);
    }
  }
}

}  // namespace shell

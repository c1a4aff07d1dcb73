#include "run_claude_cli.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "child_processes.hpp"
#include "child_spawn.hpp"
#include "claude_request.hpp"
#include "shell/text/utf8.hpp"
#include "utf8_chunker.hpp"

namespace tolvar::claude_code {
namespace {

constexpr size_t kReadSize = 4096;

std::string os_error(int err) { return std::generic_category().message(err); }

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      close();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Fd() { close(); }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

// A close-on-exec pipe whose ends sit above the standard descriptors, so that dup2() onto 0-2 in the child
// always makes a fresh, inheritable copy, and no other call's child can inherit this one's ends.
bool make_pipe(Fd& read_end, Fd& write_end, int& err) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    err = errno;
    return false;
  }
  for (int& fd : fds) {
    if (fd > 2) continue;
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int saved = errno;
    ::close(fd);
    fd = high;
    if (high < 0) err = saved;
  }
  read_end = Fd(fds[0]);
  write_end = Fd(fds[1]);
  return read_end.open() && write_end.open();
}

struct Child {
  pid_t pid = -1;
  Fd in, out, err;  // the host's ends: the tool's standard input, output and error
};

// Starts `program` with `args` and three new pipes, with the host's environment and working directory.
// Returns the error number on failure.
int start_child(const std::string& program, const std::vector<std::string>& args, Child& child) {
  Fd in_r, in_w, out_r, out_w, err_r, err_w;
  int err = 0;
  if (!make_pipe(in_r, in_w, err) || !make_pipe(out_r, out_w, err) || !make_pipe(err_r, err_w, err)) return err;

  pid_t pid = -1;
  err = spawn_child(program, args, in_r.get(), out_w.get(), err_w.get(), pid);
  if (err != 0) return err;

  child.pid = pid;
  child.in = std::move(in_w);
  child.out = std::move(out_r);
  child.err = std::move(err_r);
  return 0;
}

// Writing to a tool that stopped reading raises SIGPIPE on this thread; it must fail with EPIPE instead of
// ending the whole program. The signal is synchronous, so blocking it here covers exactly these writes.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~SigpipeBlocked() {
    // Take back a SIGPIPE this thread caused before unblocking, so it is never delivered.
    timespec zero{0, 0};
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) && !sigismember(&old_, SIGPIPE)) sigtimedwait(&set_, nullptr, &zero);
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t set_, old_;
};

// The exit code as the tool's status gives it; a tool ended by a signal counts as 128 + the signal, as in
// the shells.
int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string stderr_text(std::string bytes) {
  // Cut at the kept size, a character cut in two loses its first half too.
  bytes.resize(bytes.size() - incomplete_tail_length(bytes));
  if (!shell::is_valid_utf8(bytes)) return {};
  return std::string(trim(bytes));
}

// Waits for the child to exit and reaps it. It is waited for without being reaped first: while it is still
// tracked its id cannot be reused, so quitting can never signal a stranger. Returns 0 and the status, or
// the error number.
int reap(pid_t pid, int& status) {
  siginfo_t info{};
  int rc;
  while ((rc = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT)) < 0 && errno == EINTR) {
  }
  int err = rc < 0 ? errno : 0;
  untrack_child(pid);
  pid_t reaped;
  while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (err == 0 && reaped < 0) err = errno;
  return err;
}

// Ends a child that nobody will read from any more, and reaps it so no zombie is left.
void abandon(Child& child) {
  kill(-child.pid, SIGKILL);
  int status;
  reap(child.pid, status);
}

}  // namespace

std::optional<std::string> run_claude_cli(const std::vector<std::string>& candidates, std::string_view model,
                                          std::string_view system, std::string_view prompt,
                                          const ChunkSink& send_chunk) {
  const std::vector<std::string> args = claude_arguments(model);
  Child child;
  std::string failure;
  bool started = false;
  for (const auto& program : candidates) {
    int err = start_child(program, args, child);
    if (err == 0) {
      started = true;
      break;
    }
    failure = "« " + program + " » : " + os_error(err);
  }
  if (!started)
    return "Claude Code n'est pas installé ou absent du PATH (" + failure +
           "). Installez-le (npm i -g @anthropic-ai/claude-code) ou indiquez son chemin complet dans Réglages "
           "→ Intelligence artificielle.";
  if (!track_child(child.pid)) {
    // The program is quitting: the tool must not outlive it.
    abandon(child);
    return "Claude Code s'est arrêté (code " + std::to_string(128 + SIGKILL) + ").";
  }

  // One loop serves the three pipes, so a long request, a chatty standard error and the output never wait
  // on one another: the tool can write while its input is still being fed.
  SigpipeBlocked no_sigpipe;
  const std::string input = claude_stdin_text(system, prompt);
  size_t written = 0;
  if (input.empty() || fcntl(child.in.get(), F_SETFL, O_NONBLOCK) != 0) child.in.close();
  std::string err_bytes;
  Utf8Chunker chunker;
  char buf[kReadSize];

  while (child.out.open() || child.err.open()) {
    pollfd fds[3];
    nfds_t n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (child.out.open()) fds[out_i = n++] = {child.out.get(), POLLIN, 0};
    if (child.err.open()) fds[err_i = n++] = {child.err.get(), POLLIN, 0};
    if (child.in.open()) fds[in_i = n++] = {child.in.get(), POLLOUT, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      abandon(child);
      return "Lecture de Claude Code impossible : " + os_error(e);
    }

    if (in_i >= 0 && fds[in_i].revents) {
      ssize_t w = write(child.in.get(), input.data() + written, input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      // A failed write (the tool stopped reading) is not the request's failure: its output still counts.
      bool failed = w < 0 && errno != EAGAIN && errno != EINTR;
      if (failed || written == input.size()) child.in.close();  // the tool sees the end of its input
    }
    if (err_i >= 0 && fds[err_i].revents) {
      ssize_t r = read(child.err.get(), buf, sizeof buf);
      if (r > 0) {
        if (err_bytes.size() < kStderrKept)
          err_bytes.append(buf, std::min(static_cast<size_t>(r), kStderrKept - err_bytes.size()));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        child.err.close();
      }
    }
    if (out_i >= 0 && fds[out_i].revents) {
      ssize_t r = read(child.out.get(), buf, sizeof buf);
      if (r > 0) {
        std::string text = chunker.push(std::string_view(buf, static_cast<size_t>(r)));
        if (!text.empty()) {
          // A page that went away cannot take the text; reading goes on so the tool never blocks.
          try {
            send_chunk(std::move(text));
          } catch (...) {
          }
        }
      } else if (r == 0) {
        child.out.close();  // an incomplete character still pending is dropped
      } else if (errno != EINTR && errno != EAGAIN) {
        int e = errno;
        abandon(child);
        return "Lecture de Claude Code impossible : " + os_error(e);
      }
    }
  }
  child.in.close();

  int status = 0;
  if (int err = reap(child.pid, status); err != 0) return os_error(err);

  int code = exit_code(status);
  if (code == 0) return std::nullopt;
  std::string text = stderr_text(std::move(err_bytes));
  if (!text.empty()) return text;
  return "Claude Code s'est arrêté (code " + std::to_string(code) + ").";
}

}  // namespace tolvar::claude_code

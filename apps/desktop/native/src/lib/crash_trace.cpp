#include "crash_trace.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <initializer_list>

namespace tolvar {
namespace {

void on_fatal(int sig) {
  // Only async-signal-safe calls: write(2) and backtrace_symbols_fd, whose library install_crash_trace
  // loaded beforehand.
  const char* head = "tolvar-notes: fatal signal ";
  (void)!write(STDERR_FILENO, head, std::strlen(head));
  char digits[4] = {char('0' + sig / 10 % 10), char('0' + sig % 10), '\n', 0};
  (void)!write(STDERR_FILENO, digits, 3);
  void* frames[64];
  int n = backtrace(frames, 64);
  backtrace_symbols_fd(frames, n, STDERR_FILENO);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

void install_crash_trace() {
  void* warm[1];
  backtrace(warm, 1);  // loads libgcc now rather than inside the handler
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(sig, on_fatal);
}

}  // namespace tolvar

/*
 * Finds this process's WebKit helper children by scanning /proc, and waits a bounded time for them
 * to end. The wait keeps turning the default main context between scans, so work queued there
 * still runs.
 */
#include "shell/process/helper_processes.hpp"

#include <dirent.h>
#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace shell {

bool is_webkit_helper(std::string_view name) {
  // The kernel cuts names in stat to 15 characters, so longer WebKit names are matched by prefix;
  // "xdg-dbus-proxy" has 14 and fits whole.
  return name.substr(0, 6) == "WebKit" || name == "bwrap" || name == "xdg-dbus-proxy";
}

std::vector<pid_t> live_helpers() {
  std::vector<pid_t> out;
  const pid_t self = getpid();
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
    std::string stat;
    // A process may end between the listing and this read, and is then skipped.
    if (!std::getline(in, stat)) continue;
    // "pid (name) state ppid …": the name may hold spaces and parentheses, so read after the last ')'.
    size_t open = stat.find('(');
    size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    if (!is_webkit_helper(std::string_view(stat).substr(open + 1, close - open - 1))) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long ppid = 0;
    // Only direct children count, and a zombie counts as ended even before it is reaped.
    if (!(rest >> state >> ppid) || ppid != self || state == 'Z' || state == 'X') continue;
    out.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return out;
}

bool wait_for_helpers(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  GMainContext* context = g_main_context_default();
  for (;;) {
    while (g_main_context_iteration(context, FALSE)) {
    }
    // Checked before the deadline, so even a bound of zero gets one full scan.
    if (live_helpers().empty()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    g_usleep(20 * 1000);
  }
}

}  // namespace shell

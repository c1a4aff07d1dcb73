#include "single_instance.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <glib.h>

#include <cerrno>

namespace shell::single_instance {
namespace {

std::string current_dir() {
  std::string buf(4096, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

std::string to_text_lossy(const std::string& bytes) {
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string text(valid);
  g_free(valid);
  return text;
}

}  // namespace

std::string lock_name(const std::string& identifier) {
  std::string name = socket_name(identifier, ::getuid());
#ifdef SHELL_SINGLE_INSTANCE_TEST_HOOKS
  // Test runs must never hand over to another test's instance (or to the
  // user's own): without a suffix the lock is private to this process.
  const char* suffix = std::getenv("SHELL_SINGLE_INSTANCE_TEST_SUFFIX");
  name += '/';
  name += suffix && *suffix ? std::string(suffix) : "pid-" + std::to_string(::getpid());
#endif
  return name;
}

std::unique_ptr<InstanceServer> claim_or_hand_over(const std::string& identifier,
                                                   const std::vector<std::string>& args,
                                                   LaterLaunch on_later_launch) {
  const LaunchMessage message{current_dir(), args};

  Acquired lock = acquire_or_forward(lock_name(identifier), message);
  switch (lock.kind) {
    case Acquired::Kind::Forwarded:
      // _Exit: nothing of this process is worth tearing down, and other
      // threads may already be running.
      if (!lock.error.empty()) std::fprintf(stderr, "single instance: %s\n", lock.error.c_str());
      std::fflush(nullptr);
      std::_Exit(0);
    case Acquired::Kind::Unavailable:
      std::fprintf(stderr, "single instance: %s; running on its own\n", lock.error.c_str());
      return nullptr;
    case Acquired::Kind::Primary:
      break;
  }
  return std::make_unique<InstanceServer>(
      lock.listen_fd, [cb = std::move(on_later_launch)](LaunchMessage m) {
        std::vector<std::string> args;
        args.reserve(m.args.size());
        for (const std::string& a : m.args) args.push_back(to_text_lossy(a));
        cb(std::move(args), to_text_lossy(m.cwd));
      });
}

}  // namespace shell::single_instance

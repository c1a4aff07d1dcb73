/*
 * Tries a fixed list of environment variables through a lookup supplied by the caller; the
 * overload without arguments plugs in the process environment.
 */
#include "os_username.hpp"

#include <glib.h>

#include <cstdlib>

namespace tolvar {

std::string os_username(const std::function<std::optional<std::string>(const char*)>& getenv) {
  for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
    std::optional<std::string> v = getenv(name);
    if (v && g_utf8_validate(v->data(), static_cast<gssize>(v->size()), nullptr)) return *v;
  }
  return "";
}

std::string os_username() {
  return os_username([](const char* name) -> std::optional<std::string> {
    // An unset variable gives a null pointer, from which no std::string may be built.
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  });
}

}  // namespace tolvar

#pragma once
#include <functional>
#include <optional>
#include <string>

namespace tolvar {

// The first of USER, USERNAME and LOGNAME that is set and valid UTF-8, unchanged (a set but empty USER wins
// over the others); the empty string when none qualifies. `getenv` is the environment lookup (tests pass
// their own).
std::string os_username(const std::function<std::optional<std::string>(const char*)>& getenv);
std::string os_username();

}  // namespace tolvar

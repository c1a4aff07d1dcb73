#pragma once
// Failures of the file-system plug-in. The text travels unchanged to the page as the call's rejection.
#include <stdexcept>
#include <string>

namespace shell::fs {

class FsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The refusal for a path outside the scope; the page matches on this exact prefix.
[[noreturn]] void throw_forbidden(const std::string& path);

// "<action> « <path> » : <reason>", the reason being a French wording of errno.
[[noreturn]] void throw_errno(const char* action, const std::string& path, int err);

// A French description of an errno value (falls back to strerror for rare ones).
std::string describe_errno(int err);

}  // namespace shell::fs

#pragma once
// The capabilities compiled into the program: which plug-in commands ("plugin:<area>|<command>") a window's
// local page may invoke, and the scopes of plug-ins that take one. Built at compile time by
// shell_add_capability_set() from JSON capability files; nothing is read at run time.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell::capabilities {

struct ScopePattern {
  std::string_view plugin;  // "fs"
  std::string_view path;    // "$DOCUMENT/Notes/**"
};

struct Capability {
  std::string_view identifier;
  std::span<const std::string_view> windows;   // window label patterns ("*" and "?" allowed)
  std::span<const std::string_view> commands;  // sorted, unique
  std::span<const ScopePattern> allow;
  std::span<const ScopePattern> deny;
};

struct PluginScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

class CapabilitySet {
 public:
  explicit CapabilitySet(std::span<const Capability> capabilities) : capabilities_(capabilities) {}

  // Whether a call of `key` may run. Capabilities apply to the application's own local page only: a call from
  // any other origin (a remote page, a frame of another site) is never allowed.
  bool allows(std::string_view key, std::string_view window_label, bool local_origin) const;

  // The union of the scopes granted to a plug-in for that window's local page.
  PluginScope scope(std::string_view plugin, std::string_view window_label) const;

  // Every key the window's local page may invoke, sorted.
  std::vector<std::string> permitted(std::string_view window_label) const;

  std::span<const Capability> all() const { return capabilities_; }

 private:
  std::span<const Capability> capabilities_;
};

// The refusal text of a plug-in command outside every capability.
std::string not_allowed_message(std::string_view key);

// The program's set, defined by the source that shell_add_capability_set() generates.
const CapabilitySet& compiled_capability_set();

}  // namespace shell::capabilities

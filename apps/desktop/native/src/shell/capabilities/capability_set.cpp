/*
 * Answers each question by walking the capabilities and keeping those whose window patterns match
 * the label; one matching grant is enough. Key lookup is a binary search, so it relies on the
 * command lists being sorted.
 */
#include "capability_set.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <set>

namespace shell::capabilities {

namespace {

// The views are copied because fnmatch needs null-terminated strings. A capability without window
// patterns applies to no window.
bool applies_to(const Capability& c, std::string_view label) {
  const std::string l(label);
  return std::any_of(c.windows.begin(), c.windows.end(),
                     [&](std::string_view w) { return fnmatch(std::string(w).c_str(), l.c_str(), 0) == 0; });
}

}  // namespace

bool CapabilitySet::allows(std::string_view key, std::string_view window_label, bool local_origin) const {
  if (!local_origin) return false;
  for (const auto& c : capabilities_)
    if (applies_to(c, window_label) && std::binary_search(c.commands.begin(), c.commands.end(), key)) return true;
  return false;
}

// Denied paths are not taken out of `allow`: weighing the two lists is left to the caller.
PluginScope CapabilitySet::scope(std::string_view plugin, std::string_view window_label) const {
  PluginScope out;
  for (const auto& c : capabilities_) {
    if (!applies_to(c, window_label)) continue;
    for (const auto& p : c.allow)
      if (p.plugin == plugin) out.allow.emplace_back(p.path);
    for (const auto& p : c.deny)
      if (p.plugin == plugin) out.deny.emplace_back(p.path);
  }
  return out;
}

std::vector<std::string> CapabilitySet::permitted(std::string_view window_label) const {
  // The set merges keys granted by several capabilities and sorts them.
  std::set<std::string> keys;
  for (const auto& c : capabilities_)
    if (applies_to(c, window_label)) keys.insert(c.commands.begin(), c.commands.end());
  return {keys.begin(), keys.end()};
}

std::string not_allowed_message(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

}  // namespace shell::capabilities

/*
 * Checks the compiled capability set through its public queries: single keys, the full list for a
 * window, and plug-in scopes. The expected values depend on the capability files built into the
 * test, so the two change together.
 */
#include <gtest/gtest.h>

#include "shell/capabilities/capability_set.hpp"

namespace shell::capabilities {
namespace {

TEST(CapabilitySet, KeysByWindowLabelForTheLocalPageOnly) {
  const CapabilitySet& set = compiled_capability_set();
  // Most refused rows differ from an allowed one in a single respect, such as the window, the
  // origin or one letter of the key.
  struct Case {
    const char* key;
    const char* window;
    bool local;
    bool allowed;
  } cases[] = {
      {"plugin:files|read", "editor-1", true, true},
      {"plugin:files|write", "editor-1", true, true},   // through an include
      {"plugin:files|list", "editor-1", true, true},    // through an include of an include
      {"plugin:files|open", "editor-1", true, false},   // granted to another window only
      {"plugin:files|open", "editor-main", true, true}, // two capabilities apply to this label
      {"plugin:files|open", "viewer", true, true},
      {"plugin:files|write", "viewer", true, false},
      {"plugin:files|read", "viewer", false, false},    // never for a page of another origin
      {"plugin:files|read", "main", true, false},       // no capability for this window
      {"plugin:files|Read", "editor-1", true, false},   // exact keys
      {"plugin:files|rea", "editor-1", true, false},
      {"files|read", "editor-1", true, false},
  };
  // EXPECT lets the remaining rows run after a failure, and the message names the row.
  for (const auto& c : cases)
    EXPECT_EQ(c.allowed, set.allows(c.key, c.window, c.local)) << c.key << " from " << c.window;

  // Compares whole vectors, so a duplicate or an unsorted key fails as well.
  EXPECT_EQ((std::vector<std::string>{"plugin:files|list", "plugin:files|open", "plugin:files|read",
                                      "plugin:files|write"}),
            set.permitted("editor-main"));
  EXPECT_EQ("Command plugin:files|open not allowed by ACL", not_allowed_message("plugin:files|open"));
}

// "editor-main" gets the patterns of two capabilities, "viewer" only "$HOME/B".
TEST(CapabilitySet, ScopesAreJoinedOverTheWindowsCapabilities) {
  const CapabilitySet& set = compiled_capability_set();
  PluginScope both = set.scope("files", "editor-main");
  EXPECT_EQ((std::vector<std::string>{"$DOCUMENT/A/**", "$HOME/B"}), both.allow);
  // The denied path lies inside an allowed one: both lists come back as granted.
  EXPECT_EQ((std::vector<std::string>{"$DOCUMENT/A/secret"}), both.deny);
  PluginScope viewer = set.scope("files", "viewer");
  EXPECT_EQ((std::vector<std::string>{"$HOME/B"}), viewer.allow);
  EXPECT_TRUE(viewer.deny.empty());
  // An unknown plug-in has an empty scope, not an error.
  EXPECT_TRUE(set.scope("other", "viewer").allow.empty());
}

}  // namespace
}  // namespace shell::capabilities

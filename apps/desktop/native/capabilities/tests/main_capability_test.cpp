/*
 * Pins down what the compiled capability set lets a page do, so that a widened or narrowed grant
 * fails a test. The set is read through three views: permitted() for the full list of a window,
 * allows() for the decision on one command, and scope() for the paths open to a plugin. The
 * handwritten list from golden() is the expected side of the first two. The tests share no mutable
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/capabilities/capability_set.hpp"

namespace shell::capabilities {
namespace {

// Every command the main window's page may invoke, written out by hand: a change to the capability file or to
// a permission set of the shell shows up here.
std::vector<std::string> golden() {
  // Grouped by plugin for reading, not in sorted order: the fs group comes last and shell_version
  // follows supports_multiple_windows. A new entry can go anywhere in its group, but the total
  // expected by the test below has to move with it.
  std::vector<std::string> keys = {
      // app (8)
      "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|register_listener",
      "plugin:app|remove_listener", "plugin:app|supports_multiple_windows", "plugin:app|shell_version",
      "plugin:app|version",
      // event (4)
      "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
      // image (5)
      "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba",
      "plugin:image|size",
      // menu (22)
      "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
      "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new",
      "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at",
      "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp",
      "plugin:menu|set_as_window_menu", "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
      "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
      // path (8)
      "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
      "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
      // resources (1)
      "plugin:resources|close",
      // tray (12)
      "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
      "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
      "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
      "plugin:tray|set_tooltip", "plugin:tray|set_visible",
      // webview (4)
      "plugin:webview|collect_garbage", "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools",
      "plugin:webview|webview_position", "plugin:webview|webview_size",
      // window (28)
      "plugin:window|activity_name", "plugin:window|available_monitors", "plugin:window|current_monitor",
      "plugin:window|cursor_position", "plugin:window|get_all_windows", "plugin:window|inner_position",
      "plugin:window|inner_size", "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
      "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled",
      "plugin:window|is_focused", "plugin:window|is_fullscreen", "plugin:window|is_maximizable",
      "plugin:window|is_maximized", "plugin:window|is_minimizable", "plugin:window|is_minimized",
      "plugin:window|is_resizable", "plugin:window|is_visible", "plugin:window|monitor_from_point",
      "plugin:window|outer_position", "plugin:window|outer_size", "plugin:window|primary_monitor",
      "plugin:window|scale_factor", "plugin:window|scene_identifier", "plugin:window|theme", "plugin:window|title",
      // fs (13)
      "plugin:fs|exists", "plugin:fs|mkdir", "plugin:fs|read_dir", "plugin:fs|read_text_file", "plugin:fs|remove",
      "plugin:fs|remove_if_unchanged", "plugin:fs|stat", "plugin:fs|sweep_leftovers", "plugin:fs|unwatch",
      "plugin:fs|watch",
      "plugin:fs|write_file", "plugin:fs|write_text_file", "plugin:fs|write_text_files",
  };
  // The comparison with permitted("main") depends on order, so the groups are brought into plain
  // string order here. Sorting keeps duplicates, so a key entered twice still shows up as a
  // difference.
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Compares the whole list first, then asks allows() about each key under three conditions,
// changing one at a time: the right window and origin, a foreign origin, another window. A grant
// therefore has to depend on all three of command, window and origin.
TEST(MainCapability, GrantsExactlyTheGoldenListToTheMainWindow) {
  const CapabilitySet& set = compiled_capability_set();
  // A second capability could grant commands to some other window without changing the list for
  // "main", so the number of capabilities is fixed too. ASSERT ends the test here, before the
  // comparisons that assume a single one.
  ASSERT_EQ(1u, set.all().size());
  // Checks the handwritten list alone, without the compiled set: an entry lost or doubled while
  // editing is reported as a wrong count.
  EXPECT_EQ(106u, golden().size());
  // Equality works in both directions: a command granted but not listed fails just as one listed
  // but not granted.
  EXPECT_EQ(golden(), set.permitted("main"));
  for (const auto& key : golden()) {
    EXPECT_TRUE(set.allows(key, "main", true)) << key;
    EXPECT_FALSE(set.allows(key, "main", false)) << key << " from a page of another origin";
    EXPECT_FALSE(set.allows(key, "other", true)) << key << " from another window";
  }
}

// Window and origin are the accepted ones, so a refusal can only come from the command itself. The
// samples cover ungranted commands of plugins that are partly granted (fs|read_file beside the
// granted fs|read_text_file), plugins with no grant at all (dialog, shell) and a command without a
// plugin prefix.
TEST(MainCapability, RefusesWhatThePageDoesNotNeed) {
  const CapabilitySet& set = compiled_capability_set();
  for (const char* key : {"plugin:fs|read_file", "plugin:fs|copy_file", "plugin:fs|rename", "plugin:fs|truncate",
                          "plugin:fs|open", "plugin:fs|write", "plugin:dialog|save", "plugin:dialog|open",
                          "plugin:window|set_title", "plugin:window|close", "plugin:window|set_size",
                          "plugin:webview|set_webview_size", "plugin:shell|open", "load_credential"})
    EXPECT_FALSE(set.allows(key, "main", true)) << key;
}

// Two patterns are expected, one for the folder itself and one for what lies below it. They are
// compared as written, with $DOCUMENT still unexpanded, and in this order.
TEST(MainCapability, FileScopeIsTheNotesFolderAndBelow) {
  PluginScope scope = compiled_capability_set().scope("fs", "main");
  EXPECT_EQ((std::vector<std::string>{"$DOCUMENT/TolvarNotes", "$DOCUMENT/TolvarNotes/**"}), scope.allow);
  EXPECT_TRUE(scope.deny.empty());
  // The scope belongs to the window as well as to the plugin: another label gets no allowed path.
  EXPECT_TRUE(compiled_capability_set().scope("fs", "other").allow.empty());
}

}  // namespace
}  // namespace shell::capabilities

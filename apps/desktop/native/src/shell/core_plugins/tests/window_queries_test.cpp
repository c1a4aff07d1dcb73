// Runs on its own Xvfb display (1280x800, no window manager).
#include <gtest/gtest.h>

#include "shell/core_plugins/core_commands.hpp"
#include "shell/core_plugins/window_queries.hpp"

namespace shell::core_plugins {
namespace {

using nlohmann::json;

// Gives the X server time to answer, since a single pass could find the queue empty before the
// windows are mapped and sized. Each of the 50 rounds handles what is pending and then sleeps 2
// ms, so the wait is at least about 100 ms.
void settle() {
  for (int i = 0; i < 50; ++i) {
    while (gtk_events_pending()) gtk_main_iteration();
    g_usleep(2000);
  }
}

TEST(WindowQueries, AnswerForTheCallersWindowOrTheOneNamed) {
  // Without a display gtk_init_check answers false instead of ending the program, and the
  // assertion stops the test before a widget is made.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GtkWidget* main = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(main), "Tolvar Notes");
  gtk_window_set_default_size(GTK_WINDOW(main), 640, 480);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(main), view);
  gtk_widget_show_all(main);
  // This window is never shown and holds no web view, which gives the rows for is_visible false
  // and for the missing page.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(other), "Autre");
  gtk_window_set_resizable(GTK_WINDOW(other), FALSE);
  settle();

  // The list is rebuilt on each call from widgets captured by reference, so the registry may be
  // used only while both windows exist.
  WindowRegistry registry{[&] {
    return std::vector<ShellWindow>{{"main", GTK_WINDOW(main), WEBKIT_WEB_VIEW(view)},
                                    {"other", GTK_WINDOW(other), nullptr}};
  }};
  auto run = [&](std::string_view area, std::string_view command, const json& args) -> std::string {
    try {
      auto r = area == "window" ? call_window(command, args, "main", registry)
                                : call_webview(command, args, "main", registry);
      return r ? r->dump() : "not found";
    } catch (const CommandError& e) {
      return e.what();
    }
  };
  // Objects are dumped with sorted keys, hence height before width, and scale_factor is a double,
  // hence 1.0 and not 1.
  struct Case {
    const char* area;
    const char* command;
    json args;
    std::string expected;
  } cases[] = {
      {"window", "title", {}, "\"Tolvar Notes\""},
      {"window", "title", {{"label", "other"}}, "\"Autre\""},
      {"window", "title", {{"label", "ghost"}}, "Fenêtre « ghost » introuvable."},
      {"window", "inner_size", {}, R"({"height":480,"width":640})"},
      {"window", "scale_factor", {}, "1.0"},
      {"window", "is_visible", {}, "true"},
      {"window", "is_visible", {{"label", "other"}}, "false"},
      {"window", "is_resizable", {}, "true"},
      {"window", "is_resizable", {{"label", "other"}}, "false"},
      {"window", "is_decorated", {}, "true"},
      {"window", "is_minimized", {}, "false"},
      {"window", "is_fullscreen", {}, "false"},
      {"window", "get_all_windows", {}, R"(["main","other"])"},
      {"window", "activity_name", {}, "not found"},
      {"window", "set_title", {{"title", "x"}}, "not found"},
      {"window", "monitor_from_point", {{"x", 5000}, {"y", 5}}, "null"},
      {"webview", "webview_size", {}, R"({"height":480,"width":640})"},
      {"webview", "webview_position", {}, R"({"x":0,"y":0})"},
      {"webview", "get_all_webviews", {}, R"([{"label":"main","windowLabel":"main"}])"},
      {"webview", "webview_size", {{"label", "other"}}, "Cette fenêtre n'affiche pas de page."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, run(c.area, c.command, c.args)) << c.area << "|" << c.command;

  json monitors = *call_window("available_monitors", {}, "main", registry);
  ASSERT_EQ(1u, monitors.size());
  // The extra parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ((json{{"width", 1280}, {"height", 800}}), monitors[0]["size"]);
  EXPECT_EQ(monitors[0], *call_window("monitor_from_point", {{"x", 100}, {"y", 100}}, "main", registry));
  EXPECT_EQ(monitors[0], *call_window("current_monitor", {}, "main", registry));
  // GTK keeps its own reference to a toplevel window, so each needs an explicit destroy; the view
  // goes with main, its parent.
  gtk_widget_destroy(other);
  gtk_widget_destroy(main);
}

}  // namespace
}  // namespace shell::core_plugins

// Runs on its own Xvfb display (no window manager): the X server gives the keyboard to whichever window
// asks, and to nobody once the window holding it is gone, so a window that does not take it back stays
// without it.
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <optional>
#include <ostream>
#include <string>

#include "shell/plugins/dialog/save_dialog.hpp"

namespace shell::dialog {
namespace {

// Runs the main loop until `ready` holds; gives up after a generous bound so a fault fails, not hangs.
template <class F>
bool wait_for(F ready) {
  const gint64 until = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!ready()) {
    if (g_get_monotonic_time() > until) return false;
    while (gtk_events_pending()) gtk_main_iteration();
    g_usleep(2000);
  }
  return true;
}

GtkWindow* open_chooser() {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
      found = GTK_WINDOW(l->data);
    }
  }
  g_list_free(all);
  return found;
}

struct Program {
  GtkWindow* window;
  GtkWidget* view;   // stands for the web view
  GtkWidget* other;  // another widget of the window
};

Program open_program() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* view = gtk_entry_new();
  GtkWidget* other = gtk_entry_new();
  gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), other, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  return {GTK_WINDOW(window), view, other};
}

struct Case {
  const char* name;
  gint response;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SaveDialogFocus : public ::testing::TestWithParam<Case> {};

TEST_P(SaveDialogFocus, OpensOverTheWindowAndGivesTheKeyboardBackOnClose) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  Program program = open_program();
  ASSERT_TRUE(wait_for([&] { return gtk_window_is_active(program.window); }));
  gtk_widget_grab_focus(program.view);

  bool answered = false;
  std::optional<SavePath> answer;
  SaveDialogOptions options{"note.pdf", {{"PDF", {"pdf"}}}, "pdf"};
  gchar* folder = g_dir_make_tmp("save-dialog-XXXXXX", nullptr);
  ASSERT_NE(folder, nullptr);
  run_save_dialog(options, {program.window, program.view}, [&](std::optional<SavePath> a) {
    answered = true;
    answer = std::move(a);
  });
  GtkWindow* chooser = nullptr;
  ASSERT_TRUE(wait_for([&] { return (chooser = open_chooser()) != nullptr; }));
  EXPECT_EQ(gtk_window_get_transient_for(chooser), program.window);
  EXPECT_TRUE(gtk_window_get_modal(chooser));
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder);

  // The user works in the dialog: it holds the keyboard, and the web view's focus went elsewhere.
  gtk_window_present(chooser);
  ASSERT_TRUE(wait_for([&] { return gtk_window_is_active(chooser) && !gtk_window_is_active(program.window); }));
  gtk_widget_grab_focus(program.other);

  gtk_dialog_response(GTK_DIALOG(chooser), GetParam().response);
  ASSERT_TRUE(wait_for([&] { return answered; }));
  EXPECT_EQ(answer.has_value(), GetParam().response == GTK_RESPONSE_ACCEPT);
  EXPECT_TRUE(wait_for([&] { return gtk_window_is_active(program.window); }))
      << "the window did not get the keyboard back";
  EXPECT_TRUE(wait_for([&] { return gtk_widget_has_focus(program.view); })) << "the web view is not focused";

  gtk_widget_destroy(GTK_WIDGET(program.window));
  g_rmdir(folder);
  g_free(folder);
}

INSTANTIATE_TEST_SUITE_P(AnyAnswer, SaveDialogFocus,
                         ::testing::Values(Case{"Saved", GTK_RESPONSE_ACCEPT}, Case{"Cancelled", GTK_RESPONSE_CANCEL},
                                           Case{"Closed", GTK_RESPONSE_DELETE_EVENT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaveDialog, WithoutAWindowStillAnswers) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  bool answered = false;
  run_save_dialog({"note.pdf", {}, ""}, {}, [&](std::optional<SavePath> a) {
    answered = true;
    EXPECT_FALSE(a.has_value());
  });
  GtkWindow* chooser = nullptr;
  ASSERT_TRUE(wait_for([&] { return (chooser = open_chooser()) != nullptr; }));
  EXPECT_EQ(gtk_window_get_transient_for(chooser), nullptr);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  EXPECT_TRUE(wait_for([&] { return answered; }));
}

}  // namespace
}  // namespace shell::dialog

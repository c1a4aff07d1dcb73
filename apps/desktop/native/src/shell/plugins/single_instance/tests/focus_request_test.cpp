// Needs an X display; starts its own openbox so focus rules are a real
// window manager's.
#include "focus_request.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace shell::single_instance;
using namespace std::chrono_literals;

extern char** environ;

namespace {

// Handles pending GTK events between checks, because window states change only as those events are
// processed. The condition is tested before the deadline, so one that already holds succeeds at
// once.
template <class Pred>
bool spin_until(Pred done, std::chrono::milliseconds limit = 5000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The condition never holds, so this keeps handling events for the whole 300 ms. It gives an
// unwanted change time to show before a test asserts that nothing happened.
void settle() { spin_until([] { return false; }, 300ms); }

// A window that is not realized yet has no GdkWindow and counts as not iconified.
bool iconified(GtkWindow* w) {
  GdkWindow* s = gtk_widget_get_window(GTK_WIDGET(w));
  return s != nullptr && (gdk_window_get_state(s) & GDK_WINDOW_STATE_ICONIFIED);
}

// One window manager serves the whole suite, while each test gets two fresh windows. When openbox
// cannot be started, wm_ stays 0 and SetUp skips the tests.
class FocusRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (getenv("DISPLAY") == nullptr || access("/usr/bin/openbox", X_OK) != 0) return;
    char* argv[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), nullptr};
    if (posix_spawn(&wm_, "/usr/bin/openbox", nullptr, nullptr, argv, environ) != 0) wm_ = 0;
    // Gives openbox time to take over the display before a window is shown.
    std::this_thread::sleep_for(700ms);
  }
  static void TearDownTestSuite() {
    if (wm_ > 0) {
      kill(wm_, SIGTERM);
      waitpid(wm_, nullptr, 0);
    }
  }
  void SetUp() override {
    if (wm_ <= 0 || !gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "needs DISPLAY and openbox";
    target_ = make_window("target");
    other_ = make_window("other");
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when both pointers are still null.
    if (target_) gtk_widget_destroy(GTK_WIDGET(target_));
    if (other_) gtk_widget_destroy(GTK_WIDGET(other_));
    settle();
  }
  static GtkWindow* make_window(const char* title) {
    GtkWindow* w = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(w, title);
    gtk_window_set_default_size(w, 300, 200);
    return w;
  }
  // Shows both windows with `other_` in front.
  void show_both() {
    gtk_widget_show_all(GTK_WIDGET(target_));
    // Waiting for target_ to become active before other_ is shown fixes the order of the two;
    // shown together, either could end up in front.
    ASSERT_TRUE(spin_until([&] { return gtk_window_is_active(target_); }));
    gtk_widget_show_all(GTK_WIDGET(other_));
    ASSERT_TRUE(spin_until([&] { return gtk_window_is_active(other_); }));
  }

  static inline pid_t wm_ = 0;
  GtkWindow* target_ = nullptr;
  GtkWindow* other_ = nullptr;
};

TEST_F(FocusRequestTest, VisibleWindowBehindComesToTheFront) {
  show_both();
  EXPECT_EQ(request_focus(target_), FocusOutcome::Raised);
  // Activation comes back from the window manager as a later event, so it is waited for; only then
  // can the second request find the window already active.
  EXPECT_TRUE(spin_until([&] { return gtk_window_is_active(target_); }));
  EXPECT_EQ(request_focus(target_), FocusOutcome::AlreadyActive);
}

TEST_F(FocusRequestTest, MinimizedWindowStaysMinimized) {
  show_both();
  gtk_window_iconify(target_);
  // Iconifying is only a request to the window manager, so the state must have arrived before
  // request_focus is tried.
  ASSERT_TRUE(spin_until([&] { return iconified(target_); }));
  EXPECT_EQ(request_focus(target_), FocusOutcome::Minimized);
  settle();
  EXPECT_TRUE(iconified(target_));
  EXPECT_FALSE(gtk_window_is_active(target_));
}

TEST_F(FocusRequestTest, HiddenWindowStaysHidden) {
  show_both();
  gtk_widget_hide(GTK_WIDGET(target_));
  settle();
  EXPECT_EQ(request_focus(target_), FocusOutcome::Hidden);
  settle();
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(target_)));
  // The request must not take the focus away from the window that has it, either.
  EXPECT_TRUE(gtk_window_is_active(other_));
}

}  // namespace

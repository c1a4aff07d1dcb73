#include "dialog_plugin.hpp"

#include <atomic>
#include <memory>

#include <gtk/gtk.h>

#include "shell/app.hpp"

namespace shell::dialog {
namespace {
std::atomic<bool> dialogs_ready{false};
App* the_app = nullptr;  // set once on the main thread before any dialog can run, read there only

DialogOwner owner_of(const std::string& label) {
  if (!the_app) return {};
  GtkWindow* window = the_app->window(label);
  WebKitWebView* view = the_app->web_view(label);
  return {window, view ? GTK_WIDGET(view) : nullptr};
}
}  // namespace

void DialogPlugin::on_setup(App& app) {
  the_app = &app;
  dialogs_ready = true;
}

Receiver<std::optional<SavePath>> save_file(SaveDialogOptions options) {
  auto [sender, receiver] = one_shot<std::optional<SavePath>>();
  if (!dialogs_ready) return std::move(receiver);  // the sender goes here: closed
  // The posted job owns the sender; should it be dropped without running, the channel closes with it.
  auto owned = std::make_shared<Sender<std::optional<SavePath>>>(std::move(sender));
  App::post([options = std::move(options), owned] {
    run_save_dialog(options, owner_of(options.window_label), [owned](std::optional<SavePath> answer) { owned->send(std::move(answer)); });
  });
  return std::move(receiver);
}

}  // namespace shell::dialog

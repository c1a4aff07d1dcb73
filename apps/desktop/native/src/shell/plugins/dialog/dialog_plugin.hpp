#pragma once
// The dialog plug-in: native dialogs for the program's own commands. The page gets no dialog command of its
// own (the capability set grants none); the host shows the dialog when a command of its own needs one.
#include <optional>

#include "shell/plugin.hpp"
#include "shell/plugins/dialog/one_shot.hpp"
#include "shell/plugins/dialog/save_dialog.hpp"

namespace shell::dialog {

class DialogPlugin : public Plugin {
 public:
  std::string_view area() const override { return "dialog"; }
  // Dialogs need GTK, which the shell starts after every plug-in's on_build: from here on they can run.
  void on_setup(App&) override;
};

// Shows the save dialog from the main thread and hands back the user's answer (none when cancelled).
// Any thread. Before the plug-in is set up, or when the main loop never runs the dialog, the receiver
// reports the channel closed.
Receiver<std::optional<SavePath>> save_file(SaveDialogOptions options);

}  // namespace shell::dialog

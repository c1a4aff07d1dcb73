#pragma once
// The system's save dialog (a GTK file chooser). Main thread only; the answer comes back through `done`,
// once, after the user closes the dialog.
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace shell::dialog {

struct FileFilter {
  std::string name;                     // shown in the dialog's type list
  std::vector<std::string> extensions;  // without the dot: "pdf"
};

struct SaveDialogOptions {
  std::string default_name;  // the file name proposed in the name field
  std::vector<FileFilter> filters;
  // Added to a chosen name that does not end with it ("pdf": "rapport" is saved as "rapport.pdf"); the
  // replace prompt then asks about the completed name. Empty: the name is kept as typed.
  std::string default_extension = {};
  // The window the dialog opens over (its label); one that does not exist leaves the dialog on its own.
  std::string window_label = "main";
};

// What the user chose: a local file path, or a URL when the location has no local path (a network share
// mounted by the desktop). The caller decides what a URL may become.
struct SavePath {
  std::string text;
  bool is_url = false;
};

// The window the dialog belongs to. The chooser is transient for and modal over `window`, so the window
// manager keeps it above the window and hands the focus back to the window when it closes; on any answer
// the window is presented again and `focus` (its web view) takes the keyboard focus, so the next keys go
// where the user was. Both may be null: a dialog of no window, as before the window exists.
struct DialogOwner {
  GtkWindow* window = nullptr;
  GtkWidget* focus = nullptr;
};

void run_save_dialog(const SaveDialogOptions& options, DialogOwner owner,
                     std::function<void(std::optional<SavePath>)> done);

}  // namespace shell::dialog

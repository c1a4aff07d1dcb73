#pragma once
// The system's save dialog (a GTK file chooser). Main thread only; the answer comes back through `done`,
// once, after the user closes the dialog. No parent window: it is modal to nothing, so the page stays live.
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
};

// What the user chose: a local file path, or a URL when the location has no local path (a network share
// mounted by the desktop). The caller decides what a URL may become.
struct SavePath {
  std::string text;
  bool is_url = false;
};

void run_save_dialog(const SaveDialogOptions& options, std::function<void(std::optional<SavePath>)> done);

}  // namespace shell::dialog

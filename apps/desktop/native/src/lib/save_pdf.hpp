#pragma once
// save_pdf {defaultName, data}: asks the user where to save a PDF made by the page, then writes it there.
// Answers true once written, false when the dialog was cancelled, else fails with a plain text.
// The dialog runs on the main thread; the wait for the user's answer and the write run on the pool for
// blocking work, so neither the window nor a runtime worker is held while the dialog is open.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/invocation.hpp"
#include "shell/plugins/dialog/dialog_plugin.hpp"

namespace tolvar {

// Shows the save dialog and hands back the receiving end of its answer (the dialog plug-in's save_file;
// tests answer it themselves).
using AskSavePath = std::function<shell::dialog::Receiver<std::optional<shell::dialog::SavePath>>(
    shell::dialog::SaveDialogOptions)>;

inline constexpr const char* kNotAPdf = "Les données reçues ne sont pas un document PDF.";

// The bytes of `data`: a list of integers from 0 to 255. Throws ArgsError with the bridge's argument text.
std::string pdf_bytes_arg(const shell::Invocation& call);

// The dialog's settings: the proposed name as given, one "PDF" filter for ".pdf".
shell::dialog::SaveDialogOptions pdf_save_dialog(std::string default_name);

// The chosen location as a local path; a URL must be a file URL (throws with the conversion's text).
std::string local_save_path(const shell::dialog::SavePath& chosen);

// Replaces (or creates) the file at `path` with exactly `bytes`, through a temporary file in the same
// folder renamed over it: a failure halfway leaves whatever was there before untouched. A symbolic link
// is written through, to the file it names. Throws std::runtime_error with a French text.
void write_file_replacing(const std::string& path, std::string_view bytes);

// The command itself; called on a runtime worker, returns without waiting for the user.
void save_pdf(shell::Invocation& call, const AskSavePath& ask = shell::dialog::save_file);

}  // namespace tolvar

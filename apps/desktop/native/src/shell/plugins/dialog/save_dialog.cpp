#include "save_dialog.hpp"

#include <gtk/gtk.h>

namespace shell::dialog {
namespace {

struct Pending {
  std::function<void(std::optional<SavePath>)> done;
};

std::optional<SavePath> chosen(GtkFileChooser* chooser) {
  if (gchar* file = gtk_file_chooser_get_filename(chooser)) {
    SavePath path{file, false};
    g_free(file);
    return path;
  }
  if (gchar* uri = gtk_file_chooser_get_uri(chooser)) {
    SavePath path{uri, true};
    g_free(uri);
    return path;
  }
  return std::nullopt;
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  std::optional<SavePath> answer;
  if (response == GTK_RESPONSE_ACCEPT) answer = chosen(GTK_FILE_CHOOSER(dialog));
  // Answer first: destroying the dialog must not be able to drop the answer on the floor.
  auto done = std::move(pending->done);
  delete pending;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  done(std::move(answer));
}

}  // namespace

void run_save_dialog(const SaveDialogOptions& options, std::function<void(std::optional<SavePath>)> done) {
  GtkWidget* widget = gtk_file_chooser_dialog_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Annuler",
                                                  GTK_RESPONSE_CANCEL, "_Enregistrer", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(widget);
  gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
  // Replacing a file the user picked asks first, as every desktop program does.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, options.default_name.c_str());
  for (const FileFilter& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // the chooser takes the floating reference
  }
  g_signal_connect(widget, "response", G_CALLBACK(on_response), new Pending{std::move(done)});
  gtk_widget_show(widget);
}

}  // namespace shell::dialog

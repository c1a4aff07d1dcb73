#include "save_dialog.hpp"

#include <gtk/gtk.h>

#include "shell/plugins/dialog/file_extension.hpp"

namespace shell::dialog {
namespace {

struct Pending {
  std::function<void(std::optional<SavePath>)> done;
  std::string extension;
  DialogOwner owner;
};

// The owner may close while the dialog is open: its pointers must not outlive it.
void watch(DialogOwner& owner) {
  if (owner.window) g_object_add_weak_pointer(G_OBJECT(owner.window), reinterpret_cast<gpointer*>(&owner.window));
  if (owner.focus) g_object_add_weak_pointer(G_OBJECT(owner.focus), reinterpret_cast<gpointer*>(&owner.focus));
}

void unwatch(DialogOwner& owner) {
  if (owner.window) g_object_remove_weak_pointer(G_OBJECT(owner.window), reinterpret_cast<gpointer*>(&owner.window));
  if (owner.focus) g_object_remove_weak_pointer(G_OBJECT(owner.focus), reinterpret_cast<gpointer*>(&owner.focus));
}

// A closed dialog leaves the keyboard to nobody unless someone takes it back: the window comes to the
// front again and the web view, where the user was typing, holds the focus.
void give_focus_back(const DialogOwner& owner) {
  if (owner.window && gtk_widget_get_visible(GTK_WIDGET(owner.window))) gtk_window_present(owner.window);
  if (owner.focus && gtk_widget_get_visible(owner.focus)) gtk_widget_grab_focus(owner.focus);
}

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

bool exists(const SavePath& path) {
  GFile* file = path.is_url ? g_file_new_for_uri(path.text.c_str()) : g_file_new_for_path(path.text.c_str());
  const bool found = g_file_query_exists(file, nullptr);
  g_object_unref(file);
  return found;
}

std::string base_name(const std::string& path) {
  gchar* base = g_path_get_basename(path.c_str());
  std::string out(base);
  g_free(base);
  return out;
}

// The chooser's own replace prompt has asked about the name as typed; a file under the completed name
// is asked about here, the same way, before anything is answered.
bool may_replace(GtkWindow* over, const SavePath& path) {
  gchar* shown = path.is_url ? g_uri_unescape_string(base_name(path.text).c_str(), nullptr) : nullptr;
  const std::string name = shown ? shown : base_name(path.text);
  g_free(shown);
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* ask = gtk_message_dialog_new(over, flags, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                          "Un fichier nommé « %s » existe déjà. Voulez-vous le remplacer ?",
                                          name.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(ask), "_Annuler", GTK_RESPONSE_CANCEL, "_Remplacer", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(ask), GTK_RESPONSE_CANCEL);
  const gint answer = gtk_dialog_run(GTK_DIALOG(ask));
  gtk_widget_destroy(ask);
  return answer == GTK_RESPONSE_ACCEPT;
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  std::optional<SavePath> answer;
  if (response == GTK_RESPONSE_ACCEPT) answer = chosen(GTK_FILE_CHOOSER(dialog));
  if (answer && !pending->extension.empty()) {
    SavePath completed{with_extension(answer->text, pending->extension), answer->is_url};
    if (completed.text != answer->text) {
      if (exists(completed) && !may_replace(GTK_WINDOW(dialog), completed)) {
        // Not replaced: the chooser stays open on the completed name, for another name or a cancel.
        g_signal_stop_emission_by_name(dialog, "response");
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), base_name(completed.text).c_str());
        return;
      }
      answer = std::move(completed);
    }
  }
  // Answer first: destroying the dialog must not be able to drop the answer on the floor.
  auto done = std::move(pending->done);
  DialogOwner owner = pending->owner;
  unwatch(pending->owner);
  delete pending;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  done(std::move(answer));
  give_focus_back(owner);
}

}  // namespace

void run_save_dialog(const SaveDialogOptions& options, DialogOwner owner,
                     std::function<void(std::optional<SavePath>)> done) {
  GtkWidget* widget = gtk_file_chooser_dialog_new(nullptr, owner.window, GTK_FILE_CHOOSER_ACTION_SAVE, "_Annuler",
                                                  GTK_RESPONSE_CANCEL, "_Enregistrer", GTK_RESPONSE_ACCEPT, nullptr);
  // Modal over its window only; with no window it is modal to nothing.
  if (owner.window) gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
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
  auto* pending = new Pending{std::move(done), options.default_extension, owner};
  watch(pending->owner);
  g_signal_connect(widget, "response", G_CALLBACK(on_response), pending);
  gtk_widget_show(widget);
}

}  // namespace shell::dialog

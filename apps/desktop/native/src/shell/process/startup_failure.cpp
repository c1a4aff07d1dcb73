#include "shell/process/startup_failure.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace shell {

std::string os_reason(int err) {
  switch (err) {
    case EACCES:
    case EPERM: return "permission refusée";
    case EROFS: return "le disque est en lecture seule";
    case ENOSPC: return "plus de place sur le disque";
    case EDQUOT: return "quota de disque dépassé";
    case ENOTDIR: return "un élément du chemin n'est pas un dossier";
    case ENOENT: return "un élément du chemin n'existe pas";
    case EIO: return "erreur d'entrée-sortie du disque";
    default: return std::strerror(err);
  }
}

void fail_at_start(const StartupFailure& failure, int status) {
  std::fprintf(stderr, "%s\n", failure.log_line.c_str());
  std::fflush(stderr);
  // Either GTK runs already, or it is started here for this one dialog (a failure before the build).
  if (gtk_init_check(nullptr, nullptr)) {
    // A window made before the failure would look usable behind the dialog: it goes first.
    GList* shown = gtk_window_list_toplevels();
    for (GList* w = shown; w; w = w->next) gtk_widget_hide(GTK_WIDGET(w->data));
    g_list_free(shown);
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                               "%s", failure.heading.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", failure.reason.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), failure.title.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace shell

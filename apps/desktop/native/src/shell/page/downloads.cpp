/*
 * Gives each download of a web context its own destination in the user's download folder. The
 * context's signal hooks every new download, and that download's own signal then creates the
 * folder if missing, reserves a free name as an empty file and hands WebKit its URI.
 */
#include "shell/page/downloads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/process/runtime.hpp"

namespace shell::downloads {

std::string downloads_dir() {
  const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (d && *d) return d;
  return std::string(g_get_home_dir()) + "/Downloads";
}

std::string unique_destination(const std::string& dir, const std::string& suggested) {
  std::string name = suggested;
  if (size_t s = name.find_last_of('/'); s != std::string::npos) name = name.substr(s + 1);
  // These names would denote the folder itself or its parent, so a fixed name stands in. "a/.."
  // ends here too, since the folder part is cut first.
  if (name.empty() || name == "." || name == "..") name = "telechargement";
  std::string stem = name, ext;
  // A leading dot starts no extension: ".profile" is next tried as ".profile (1)", while
  // "a.tar.gz" becomes "a.tar (1).gz".
  if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  for (int i = 0;; ++i) {
    std::string candidate = dir + "/" + (i == 0 ? name : stem + " (" + std::to_string(i) + ")" + ext);
    // Reserve the name at once so two downloads started together cannot pick the same one.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    // Only a taken name is worth another number. Any other failure, such as a folder that cannot
    // be written, could repeat for ever, so the name goes back unreserved.
    if (errno != EEXIST) return candidate;
  }
}

}  // namespace shell::downloads

namespace shell {
namespace {

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  std::string dir = downloads::downloads_dir();
  g_mkdir_with_parents(dir.c_str(), 0755);
  std::string path = downloads::unique_destination(dir, suggested ? suggested : "");
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // The reserved empty file is ours to replace.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

void setup_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace shell

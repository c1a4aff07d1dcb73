// Prints how long the file-system plug-in's commands take on a notes folder of 1,000 small notes, as the
// mirror calls them (JSON arguments in, JSON answer out; the bridge's own round trip is not included).
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "shell/plugins/fs/fs_commands.hpp"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

int main() {
  char* tmp = g_dir_make_tmp("tolvar-fs-bench-XXXXXX", nullptr);
  const std::string docs = std::string(tmp) + "/Documents";
  g_free(tmp);
  std::filesystem::create_directories(docs + "/TolvarNotes/dossier");
  shell::fs::FsCommands fs({{"$DOCUMENT/TolvarNotes", "$DOCUMENT/TolvarNotes/**"}, {}}, docs);
  const int n = 1000;
  const std::string text = "# Note\n\n" + std::string(2000, 'x') + "\n";
  auto path = [](int i) { return "TolvarNotes/dossier/note-" + std::to_string(i) + ".md"; };
  auto measure = [&](const char* name, int count, auto&& body) {
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) body(i);
    double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
    std::printf("%-34s %9.1f µs/call  (%d calls)\n", name, us, count);
  };
  measure("write_text_file (2 KB, atomic)", n, [&](int i) {
    fs.call("write_text_file", {{"path", path(i)}, {"text", text}, {"baseDir", "document"}});
  });
  measure("read_text_file (2 KB)", n, [&](int i) { fs.call("read_text_file", {{"path", path(i)}, {"baseDir", "document"}}); });
  measure("stat", n, [&](int i) { fs.call("stat", {{"path", path(i)}, {"baseDir", "document"}}); });
  measure("exists", n, [&](int i) { fs.call("exists", {{"path", path(i)}, {"baseDir", "document"}}); });
  measure("read_dir (1,000 entries)", 20, [&](int) {
    fs.call("read_dir", {{"path", "TolvarNotes/dossier"}, {"baseDir", "document"}});
  });
  measure("refused path (scope check only)", n, [&](int i) {
    try {
      fs.call("stat", {{"path", "Autre/" + std::to_string(i)}, {"baseDir", "document"}});
    } catch (const std::exception&) {
    }
  });
  std::filesystem::remove_all(std::filesystem::path(docs).parent_path());
  return 0;
}

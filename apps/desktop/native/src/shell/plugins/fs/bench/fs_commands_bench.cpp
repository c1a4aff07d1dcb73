// Prints how long the file-system plug-in's commands take on a notes folder of 1,000 small notes, as the
// mirror calls them (JSON arguments in, JSON answer out; the bridge's own round trip is not included), each
// beside the same disk work done in the same run with plain path-based system calls (no scope test, no walk
// by handle), and their ratio.
#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "shell/plugins/fs/fs_commands.hpp"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// The index handed to the body lets each call work on a file of its own. The total is divided by
// the count, which must not be zero: 1,000 calls in 50 ms give 50 µs.
double micros_per_call(int count, const std::function<void(int)>& body) {
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) body(i);
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

void report(const char* name, int count, const std::function<void(int)>& command,
            const std::function<void(int)>& reference) {
  // The reference finishes all its calls before the command starts, so the two never interleave. A
  // command at 120 µs against 80 µs prints a ratio of 1.50.
  double ref = micros_per_call(count, reference);
  double cmd = micros_per_call(count, command);
  std::printf("%-34s %9.1f µs/call  reference %9.1f µs/call  ratio %5.2f  (%d calls)\n", name, cmd, ref, cmd / ref,
              count);
}

// The plain way: a temporary file written, flushed and renamed over the target, the folder flushed.
void plain_write(const std::string& dir, const std::string& name, const std::string& text) {
  // The temporary file sits in the target's own folder because rename cannot cross file systems.
  const std::string temp = dir + "/." + name + ".ref";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // Flushed before the rename, so the final name never points at content that is not yet on disk.
  if (fd < 0 || write(fd, text.data(), text.size()) < 0 || fsync(fd) != 0) std::abort();
  close(fd);
  if (rename(temp.c_str(), (dir + "/" + name).c_str()) != 0) std::abort();
  // The rename is an entry in the folder, so it survives a crash only once the folder itself is
  // flushed.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fsync(dfd);
  close(dfd);
}

std::string plain_read(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  fstat(fd, &st);
  std::string out(static_cast<size_t>(st.st_size), '\0');
  if (read(fd, out.data(), out.size()) < 0) std::abort();
  close(fd);
  return out;
}

// One stat per entry, since read_dir describes each entry too. The count includes "." and "..", so
// 1,000 notes give 1,002.
size_t plain_list(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  size_t n = 0;
  while (dirent* e = readdir(d)) {
    struct stat st {};
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) ++n;
  }
  closedir(d);
  return n;
}

}  // namespace

int main() {
  char* tmp = g_dir_make_tmp("tolvar-fs-bench-XXXXXX", nullptr);
  const std::string docs = std::string(tmp) + "/Documents";
  g_free(tmp);
  // Sibling folders keep the command's files apart from the reference's, on the same file system.
  const std::string folder = docs + "/TolvarNotes/dossier";
  const std::string plain = docs + "/TolvarNotes/plain";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(plain);
  shell::fs::FsCommands fs({{"$DOCUMENT/TolvarNotes", "$DOCUMENT/TolvarNotes/**"}, {}}, docs);
  auto call = [&](const char* command, json args) {
    // The arguments come by value, so the base folder is added to a copy.
    args["baseDir"] = "document";
    return fs.call(command, args);
  };
  const int n = 1000;
  const std::string text = "# Note\n\n" + std::string(2000, 'x') + "\n";
  auto name = [](int i) { return "note-" + std::to_string(i) + ".md"; };
  auto path = [&](int i) { return "TolvarNotes/dossier/" + name(i); };
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);

  // Must run first: it creates the 1,000 notes on both sides that the later measures read, stat,
  // list and finally remove.
  report("write_text_file (2 KB, atomic)", n, [&](int i) { call("write_text_file", {{"path", path(i)}, {"text", text}}); },
         [&](int i) { plain_write(plain, name(i), text); });
  report("read_text_file (2 KB)", n, [&](int i) { call("read_text_file", {{"path", path(i)}}); },
         [&](int i) { plain_read(plain + "/" + name(i)); });
  report("stat", n, [&](int i) { call("stat", {{"path", path(i)}}); }, [&](int i) {
    struct stat st {};
    lstat((plain + "/" + name(i)).c_str(), &st);
  });
  report("exists", n, [&](int i) { call("exists", {{"path", path(i)}}); }, [&](int i) {
    struct stat st {};
    lstat((plain + "/" + name(i)).c_str(), &st);
  });
  // Only 20 rounds, as each goes through the whole folder. It has to precede the batch writes,
  // which add 500 files to it.
  report("read_dir (1,000 entries)", 20, [&](int) { call("read_dir", {{"path", "TolvarNotes/dossier"}}); },
         [&](int) { plain_list(plain); });
  report("sweep_leftovers (1,000 entries)", 20, [&](int) { call("sweep_leftovers", {{"path", "TolvarNotes/dossier"}}); },
         [&](int) { plain_list(plain); });
  report("write_text_files (50 new, flushed)", 10,
         [&](int round) {
           // Numbering goes on across rounds (round 3, k 7 gives lot-157), so no name repeats and
           // "absent" can hold for every file. The printed time is for a batch of 50, not for one
           // file.
           json files = json::array();
           for (int k = 0; k < 50; ++k)
             files.push_back({{"path", "TolvarNotes/dossier/lot-" + std::to_string(round * 50 + k) + ".md"},
                              {"text", text},
                              {"expect", {{"absent", true}}}});
           call("write_text_files", {{"files", files}});
         },
         [&](int round) {
           // Flushes the folder after every file, 50 times a round, where the batch is meant to
           // flush it once.
           for (int k = 0; k < 50; ++k) plain_write(plain, "lot-" + std::to_string(round * 50 + k) + ".md", text);
         });
  report("stat + remove_if_unchanged", n,
         [&](int i) {
           // The removal compares against this size and time, so both calls are timed together.
           // Each note can be removed only once.
           json st = call("stat", {{"path", path(i)}});
           call("remove_if_unchanged", {{"path", path(i)}, {"size", st["size"]}, {"mtime", st["mtime"]}});
         },
         [&](int i) {
           struct stat st {};
           const std::string p = plain + "/" + name(i);
           lstat(p.c_str(), &st);
           unlink(p.c_str());
         });
  report("refused path (scope check only)", n,
         [&](int i) {
           // The refusal arrives as an exception, so the time includes throwing and catching it.
           try {
             call("stat", {{"path", "Autre/" + std::to_string(i)}});
           } catch (const std::exception&) {
           }
         },
         [&](int i) {
           struct stat st {};
           lstat((docs + "/Autre/" + std::to_string(i)).c_str(), &st);
         });
  // The temporary folder is the parent of docs, its own string being freed already.
  std::filesystem::remove_all(std::filesystem::path(docs).parent_path());
  return 0;
}

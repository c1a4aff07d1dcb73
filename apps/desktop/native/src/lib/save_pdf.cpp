/*
 * Takes the bytes of a PDF from a page's call, has the user choose a place, and writes them to a
 * temporary neighbour that is renamed over the destination. The arguments are checked and the
 * dialog is requested on the calling thread; waiting for the answer and all disk work happen in a
 * blocking task. Failures inside that task reach the page as a rejection carrying the exception's
 * text.
 */
#include "save_pdf.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "shell/worker_pool.hpp"

namespace tolvar {
namespace {

// The error number is a parameter because cleanup calls such as close and unlink can overwrite
// errno before the text is built.
std::string failure(const std::string& path, int err) {
  return "Impossible d'enregistrer le PDF « " + path + " » : " + std::strerror(err);
}

// The file a link points at, so saving over a link updates its target instead of replacing the link.
std::string through_links(const std::string& path) {
  // lstat looks at the link itself; stat would follow it and never report a link.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  return path;  // a dangling link: the rename below replaces it with the file
}

// The file sits in the destination's folder because rename cannot cross file systems. Process id,
// counter and random part keep names apart: "a.pdf" in "/home/u" might give
// "/home/u/.a.pdf.42-0-1234.tmp".
std::string temp_name(const std::string& dir, const std::string& base) {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 rng{std::random_device{}()};
  return dir + "/." + base + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(rng() % 1000000) + ".tmp";
}

// write may accept only part of the data, so the loop drops what was taken and goes on. On false,
// errno still holds the cause for the caller.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string pdf_bytes_arg(const shell::Invocation& call) {
  const shell::Json& data = call.arg<shell::Json>("data");
  if (!data.is_array())
    throw shell::ArgsError(shell::args_error(call.command, "data",
                                             "invalid type: " + shell::detail::json_type_name(data) +
                                                 ", expected a sequence of bytes"));
  std::string bytes;
  bytes.reserve(data.size());
  for (const shell::Json& b : data) {
    // Unsigned values are compared as unsigned first, so a huge one cannot wrap into the accepted
    // range; a fraction is not an integer and is refused.
    const bool byte = b.is_number_unsigned() ? b.get<uint64_t>() <= 255
                      : b.is_number_integer() ? b.get<int64_t>() >= 0 && b.get<int64_t>() <= 255
                                               : false;
    if (!byte)
      throw shell::ArgsError(shell::args_error(call.command, "data",
                                               "invalid value: " + shell::detail::json_type_name(b) +
                                                   ", expected an integer from 0 to 255"));
    bytes.push_back(static_cast<char>(b.get<int64_t>()));
  }
  return bytes;
}

shell::dialog::SaveDialogOptions pdf_save_dialog(std::string default_name) {
  return {std::move(default_name), {{"PDF", {"pdf"}}}, "pdf"};
}

std::string local_save_path(const shell::dialog::SavePath& chosen) {
  if (!chosen.is_url) return chosen.text;
  GError* error = nullptr;
  gchar* path = g_filename_from_uri(chosen.text.c_str(), nullptr, &error);
  if (!path) {
    std::string text = error ? error->message : "adresse de fichier invalide";
    if (error) g_error_free(error);
    throw std::runtime_error(text);
  }
  std::string out(path);
  g_free(path);
  return out;
}

void write_file_replacing(const std::string& chosen, std::string_view bytes) {
  const std::string path = through_links(chosen);
  const size_t slash = path.rfind('/');
  // "a.pdf" gives ".", "/a.pdf" gives "/", and "/x/a.pdf" gives "/x".
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

  struct stat existing;
  const bool replacing = ::stat(path.c_str(), &existing) == 0;
  // Checked up front, since renaming a file onto a folder would fail only after everything had
  // been written.
  if (replacing && S_ISDIR(existing.st_mode)) throw std::runtime_error(failure(chosen, EISDIR));

  std::string temp;
  int fd = -1;
  // O_EXCL refuses a name already taken, which earns another try with a new name; any other error,
  // such as a missing permission, ends the loop at once.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = temp_name(dir, base);
    // 0666 lets the user's umask decide, as for any new file; a replaced file keeps its own mode below.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw std::runtime_error(failure(chosen, errno));

  // Holds the first failure: later steps are skipped once it is set, except close, which must run
  // in any case.
  int err = 0;
  if (replacing && fchmod(fd, existing.st_mode & 07777) != 0) err = errno;
  if (!err && !write_all(fd, bytes)) err = errno;
  // The data must be on disk before the rename, or a crash could leave the final name pointing at
  // incomplete content.
  if (!err && fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    throw std::runtime_error(failure(chosen, err));
  }
  // The rename itself survives a crash only once the folder is flushed too; a failure here loses nothing.
  if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    fsync(dfd);
    ::close(dfd);
  }
}

void save_pdf(shell::Invocation& call, const AskSavePath& ask) {
  std::string default_name = call.arg<std::string>("defaultName");
  std::string bytes = pdf_bytes_arg(call);
  // The page only ever sends a PDF; anything else must not reach the user's disk under a .pdf name.
  if (bytes.compare(0, 5, "%PDF-") != 0) {
    call.responder.reject(kNotAPdf);
    return;
  }
  auto answer = ask(pdf_save_dialog(std::move(default_name)));
  // The task can outlive this call, so it owns the answer and the bytes and keeps its own copy of
  // the responder.
  shell::async::spawn_blocking([answer = std::move(answer), bytes = std::move(bytes), responder = call.responder]() mutable {
    try {
      std::optional<shell::dialog::SavePath> chosen = answer.recv();
      // A cancelled dialog is an ordinary answer, not an error.
      if (!chosen) {
        responder.resolve(false);
        return;
      }
      write_file_replacing(local_save_path(*chosen), bytes);
      responder.resolve(true);
    } catch (const std::exception& e) {
      responder.reject(e.what());
    }
  });
}

}  // namespace tolvar

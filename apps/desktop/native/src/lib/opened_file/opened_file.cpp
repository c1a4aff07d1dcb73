#include "opened_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/text/utf8.hpp"

namespace tolvar {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Last path component with "/" and "\" both counting as separators and
// trailing separators ignored; empty when there is none.
std::string_view file_name_of(std::string_view arg) {
  size_t end = arg.size();
  while (end > 0 && is_separator(arg[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !is_separator(arg[start - 1])) --start;
  return arg.substr(start, end - start);
}

bool is_markdown_name(std::string_view name) {
  const size_t dot = name.rfind('.');
  // No dot, or a leading dot as the only one (".md", ".bashrc"): no extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string ext(name.substr(dot + 1));
  if (ext.empty()) return false;
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == "md" || ext == "markdown";
}

// Reads a regular file whole. The type is checked before opening (so a FIFO
// or device is never opened) and again on the open descriptor (in case the
// path was swapped in between); O_NONBLOCK keeps even that open from waiting.
std::optional<std::string> read_regular_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> result;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string data;
    if (st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        data.append(buf, static_cast<size_t>(n));
      } else if (n == 0) {
        result = std::move(data);
        break;
      } else if (errno != EINTR) {
        break;
      }
    }
  }
  ::close(fd);
  return result;
}

void write_json_string(std::string_view raw, std::string& out) {
  static const char hex[] = "0123456789abcdef";
  const std::string text = shell::is_valid_utf8(raw) ? std::string(raw) : shell::utf8_lossy(raw);
  out += '"';
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

}  // namespace

std::optional<OpenedFile> find_launch_file(const std::vector<std::string>& args,
                                           std::string_view base_dir) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.empty() && arg[0] == '-') continue;
    const std::string_view name = file_name_of(arg);
    if (name.empty() || name == ".." || !is_markdown_name(name)) continue;

    // First candidate only: if it cannot be read, no later argument is tried.
    std::string target = arg;
    if (arg[0] != '/' && !base_dir.empty()) {
      target = std::string(base_dir);
      if (target.back() != '/') target += '/';
      target += arg;
    }
    std::optional<std::string> content = read_regular_file(target);
    if (!content || !shell::is_valid_utf8(*content)) return std::nullopt;
    std::string shown = shell::is_valid_utf8(name) ? std::string(name) : std::string("document.md");
    return OpenedFile{std::move(shown), arg, std::move(*content)};
  }
  return std::nullopt;
}

void write_opened_file_json(const OpenedFile& file, std::string& out) {
  out += "{\"name\":";
  write_json_string(file.name, out);
  out += ",\"path\":";
  write_json_string(file.path, out);
  out += ",\"content\":";
  write_json_string(file.content, out);
  out += '}';
}

std::vector<std::string> args_as_text(int argc, char** argv) {
  std::vector<std::string> args;
  args.reserve(argc > 0 ? static_cast<size_t>(argc) : 0);
  for (int i = 0; i < argc; ++i) {
    if (argv[i] != nullptr) args.push_back(shell::utf8_lossy(argv[i]));
  }
  return args;
}

}  // namespace tolvar

namespace tolvar {

std::vector<std::string> args_as_text(const std::vector<std::string>& raw) {
  std::vector<std::string> args;
  args.reserve(raw.size());
  for (const std::string& a : raw) args.push_back(shell::utf8_lossy(a));
  return args;
}

}  // namespace tolvar

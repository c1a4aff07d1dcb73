#pragma once
// A Markdown file named on a command line, handed to the page read-only.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvar {

struct OpenedFile {
  std::string name;     // last component of the path
  std::string path;     // the argument exactly as it was passed
  std::string content;  // the whole file, UTF-8, byte for byte

  bool operator==(const OpenedFile&) const = default;
};

// Looks for the first Markdown argument after the program path (args[0]) and
// reads it. Only the first candidate is tried. A relative path is read against
// `base_dir` when one is given (a later launch's own working directory), else
// against this process's working directory. Anything other than a regular
// file (folder, FIFO, device) and any content that is not UTF-8 gives none.
std::optional<OpenedFile> find_launch_file(const std::vector<std::string>& args,
                                           std::string_view base_dir = {});

// Appends {"name":…,"path":…,"content":…} in that order, compact, with the
// standard JSON escapes. Bytes that are not UTF-8 are written as U+FFFD so
// the output is always valid JSON.
void write_opened_file_json(const OpenedFile& file, std::string& out);

// The process's arguments as texts; an argument that is not valid UTF-8 is
// converted lossily rather than dropped or allowed to stop the host.
std::vector<std::string> args_as_text(int argc, char** argv);
std::vector<std::string> args_as_text(const std::vector<std::string>& raw);

}  // namespace tolvar

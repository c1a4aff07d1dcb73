#include "launch_hooks.hpp"

namespace tolvar {

void stash_launch_file(PendingOpen& pending, const std::vector<std::string>& args) {
  if (std::optional<OpenedFile> file = find_launch_file(args_as_text(args))) (void)pending.put(std::move(*file));
}

std::optional<std::string> later_launch_payload(const std::vector<std::string>& args, std::string_view cwd) {
  std::optional<OpenedFile> file = find_launch_file(args_as_text(args), cwd);
  if (!file) return std::nullopt;
  std::string json;
  write_opened_file_json(*file, json);
  return json;
}

}  // namespace tolvar

/*
 * Looks for GPU device names in directory listings and turns the answer into a painting mode; the
 * check takes the names as arguments and reads no disk itself.
 */
#include "shell/page/painting.hpp"

#include <algorithm>
#include <system_error>

namespace shell {

bool has_gpu_device(const std::vector<std::string>& dri_entries, const std::vector<std::string>& dev_entries) {
  auto render_node = [](const std::string& name) { return name.starts_with("renderD"); };
  if (std::any_of(dri_entries.begin(), dri_entries.end(), render_node)) return true;
  return std::find(dev_entries.begin(), dev_entries.end(), "nvidiactl") != dev_entries.end();
}

Painting choose_painting(bool gpu_device) { return gpu_device ? Painting::Gpu : Painting::Cpu; }

std::vector<std::string> directory_entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, an unreadable folder ends the loop instead of throwing, and the names
  // read so far are kept.
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  return names;
}

}  // namespace shell

/*
 * Checks the choice between GPU and CPU painting from plain lists of device names, so no real
 * device is needed, and the directory listing on a temporary folder. A missing directory lists as
 * empty, which is the same input as the row without /dev/dri.
 */
#include "shell/page/painting.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using shell::Painting;

TEST(Painting, CpuOnlyWhenNoGpuDeviceIsPresent) {
  struct Case {
    const char* name;
    std::vector<std::string> dri, dev;
    Painting painting;
  };
  // Names have to match from their start: "renderD129" counts as a render node, "not-renderD128"
  // does not. The second list alone can also decide for the GPU, as the nvidia row shows.
  const std::vector<Case> cases = {
      {"no /dev/dri at all (a headless or virtual machine)", {}, {"null", "tty", "shm"}, Painting::Cpu},
      {"a display node alone renders nothing", {"card0", "by-path"}, {"dri"}, Painting::Cpu},
      {"a render node", {"card0", "renderD128"}, {"dri"}, Painting::Gpu},
      {"a second GPU's render node", {"card1", "renderD129"}, {"dri"}, Painting::Gpu},
      {"NVIDIA's own driver without DRM nodes", {}, {"nvidia0", "nvidiactl"}, Painting::Gpu},
      {"a name that merely holds the word", {"not-renderD128"}, {"mynvidiactl"}, Painting::Cpu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell::choose_painting(shell::has_gpu_device(c.dri, c.dev)), c.painting);
  }
}

TEST(Painting, ReadsTheEntriesOfADirectory) {
  auto dir = std::filesystem::temp_directory_path() / ("painting-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "renderD128").put('x');
  std::ofstream(dir / "card0").put('x');
  auto names = shell::directory_entries(dir);
  // Sorted so that the comparison does not depend on the order in which the entries are listed.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"card0", "renderD128"}));
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(shell::directory_entries(dir).empty());  // gone: no entries, no error
}

}  // namespace

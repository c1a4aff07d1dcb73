#pragma once
// How the web view paints. WebKit paints through the GPU by default; on a machine with no GPU it would do so
// through Mesa's software rasteriser, which is far slower than painting on the CPU without compositing:
// there the first frame of a full page takes seconds (a virtual machine, a remote session, a headless
// display). So without a GPU the view paints on the CPU; with one, WebKit's own choice stands.
#include <filesystem>
#include <string_view>
#include <vector>

namespace shell {

enum class Painting { Gpu, Cpu };

// Whether a device a GPU driver gives the program is present: a DRM render node (renderD*), or the
// proprietary NVIDIA control device, given the names of the entries of /dev/dri and /dev.
bool has_gpu_device(const std::vector<std::string>& dri_entries, const std::vector<std::string>& dev_entries);

// The painting for a machine with or without a GPU device.
Painting choose_painting(bool gpu_device);

// The names of a directory's entries; none when it cannot be read.
std::vector<std::string> directory_entries(const std::filesystem::path& dir);

}  // namespace shell

#include "shell/page/page_memory.hpp"

#include <glib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace shell::page_memory {
namespace {

constexpr const char* kModule = "libshell_page_extension.so";
// Set once setup() found the extension; without it no page's process can collect.
bool loaded = false;

std::string program_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

// Beside the program (the build tree and `make build`), then where it is installed.
std::vector<std::string> extension_folders(const std::string& dir) {
  std::vector<std::string> folders;
  if (!dir.empty()) folders.push_back(dir + "/web-extensions");
  folders.push_back(SHELL_INSTALLED_EXTENSIONS);
  return folders;
}

// The engine checks a page process's memory every 30 s by default, reading and parsing its whole memory
// map (/proc/self/smaps) on the page's main thread: 40-100 ms with a large heap, during which the page and
// every call it waits on are held. Once in ten minutes still lets it give memory back from a page past its
// own limit.
constexpr double kPressureCheckSeconds = 600;

}  // namespace

WebKitWebContext* new_context(WebKitWebsiteDataManager* data) {
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(pressure, kPressureCheckSeconds);
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  return context;
}

void setup(WebKitWebContext* context) {
  // Before the page's process starts, which inherits it: the engine lets its heap grow to twice its size
  // at the last full collection before making another, so a page holding 100 MB of notes may keep as much
  // again of garbage while it rests. At 1.3 it keeps at most a third of that. One set by the user stays.
  g_setenv("JSC_smallHeapGrowthFactor", "1.3", FALSE);
  for (const auto& folder : extension_folders(program_dir())) {
    if (!g_file_test((folder + "/" + kModule).c_str(), G_FILE_TEST_IS_REGULAR)) continue;
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    loaded = true;
    return;
  }
  g_warning("page extension %s not found: the page's memory is left to its engine", kModule);
}

void collect(WebKitWebView* view, std::function<void(double)> done) {
  if (!loaded || !view) return done(-1);
  auto* pending = new std::function<void(double)>(std::move(done));
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new("shell:collect-garbage", nullptr), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(double)>> answer(static_cast<std::function<void(double)>*>(data));
        WebKitUserMessage* reply =
            webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        GVariant* held = reply ? webkit_user_message_get_parameters(reply) : nullptr;
        const bool timed = held && g_variant_is_of_type(held, G_VARIANT_TYPE_INT64);
        const gint64 us = timed ? g_variant_get_int64(held) : -1;
        if (reply) g_object_unref(reply);
        (*answer)(us < 0 ? -1.0 : static_cast<double>(us) / 1000.0);
      },
      pending);
}

}  // namespace shell::page_memory

#pragma once
// The file-system plug-in ("plugin:fs|…") as the shell serves it: each window's page gets its own commands,
// confined to the scope its capabilities give it; a page load stops that page's watches.
// Disk work runs on one worker thread, in the order the calls came, so a slow disk (every write is flushed)
// never freezes the window; watch and unwatch stay on the main loop, where the watchers live.
#include <map>
#include <memory>
#include <string>

#include "shell/plugin.hpp"
#include "shell/plugins/fs/fs_commands.hpp"
#include "shell/bridge/serial_worker.hpp"

namespace shell::fs {

class FsPlugin : public Plugin {
 public:
  // documents_dir: the folder page paths are relative to (empty: the user's Documents folder).
  explicit FsPlugin(std::string documents_dir = {});
  ~FsPlugin() override = default;

  std::string_view area() const override { return "fs"; }
  bool invoke(App& app, Invocation& call) override;
  void on_page_load(App& app, std::string_view window_label) override;

 private:
  std::shared_ptr<FsCommands> commands_for(App& app, const std::string& window_label);

  std::string documents_dir_;
  std::map<std::string, std::shared_ptr<FsCommands>, std::less<>> windows_;
  shell::SerialWorker worker_;  // last: stops before the commands it runs go
};

}  // namespace shell::fs

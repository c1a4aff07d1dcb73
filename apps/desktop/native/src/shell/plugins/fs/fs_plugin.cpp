#include "fs_plugin.hpp"

#include "shell/app.hpp"
#include "shell/capabilities/capability_set.hpp"
#include "shell/bridge/transfer_table.hpp"

namespace shell::fs {

FsPlugin::FsPlugin(std::string documents_dir) : documents_dir_(std::move(documents_dir)) {}

std::shared_ptr<FsCommands> FsPlugin::commands_for(App& app, const std::string& window_label) {
  auto it = windows_.find(window_label);
  if (it != windows_.end()) return it->second;
  ScopeRules rules;
  if (const auto* caps = app.context().capabilities) {
    auto scope = caps->scope("fs", window_label);
    rules.allow = std::move(scope.allow);
    rules.deny = std::move(scope.deny);
  }
  const std::string docs = documents_dir_.empty() ? user_documents_dir() : documents_dir_;
  // A read is bounded by what the bridge lets one page have in flight: a larger answer would only be refused.
  auto commands = std::make_shared<FsCommands>(std::move(rules), docs, nullptr, bridge::Limits{}.page_bytes);
  windows_.emplace(window_label, commands);
  return commands;
}

bool FsPlugin::invoke(App& app, Invocation& call) {
  if (!FsCommands::handles(call.command)) return false;
  try {
    std::shared_ptr<FsCommands> commands = commands_for(app, call.window_label);
    if (call.command == "watch" || call.command == "unwatch") {
      FsCommands::EventSink events;
      if (call.command == "watch") {
        Channel channel = call.channel("onEvent");
        events = [channel](const nlohmann::json& e) { channel.send(e); };
      }
      call.responder.resolve(commands->call(call.command, call.args, std::move(events)));
      return true;
    }
    // Disk commands only read the scope, which never changes: safe off the main thread.
    worker_.post([commands, command = call.command, args = std::move(call.args), responder = call.responder] {
      try {
        responder.resolve(commands->call(command, args));
      } catch (const std::exception& e) {
        responder.reject(e.what());
      }
    });
  } catch (const std::exception& e) {
    call.responder.reject(e.what());
  }
  return true;
}

void FsPlugin::on_page_load(App&, std::string_view window_label) {
  if (auto it = windows_.find(window_label); it != windows_.end()) {
    // Here, on the main thread: a disk call still queued may hold the commands and free them on the worker.
    it->second->stop_watches();
    windows_.erase(it);
  }
}

}  // namespace shell::fs

#include "fs_plugin.hpp"

#include "shell/app.hpp"
#include "shell/capabilities/capability_set.hpp"

namespace shell::fs {

FsCommands& FsPlugin::commands_for(App& app, const std::string& window_label) {
  auto it = windows_.find(window_label);
  if (it != windows_.end()) return *it->second;
  ScopeRules rules;
  if (const auto* caps = app.context().capabilities) {
    auto scope = caps->scope("fs", window_label);
    rules.allow = std::move(scope.allow);
    rules.deny = std::move(scope.deny);
  }
  const std::string docs = documents_dir_.empty() ? user_documents_dir() : documents_dir_;
  return *windows_.emplace(window_label, std::make_unique<FsCommands>(std::move(rules), docs)).first->second;
}

bool FsPlugin::invoke(App& app, Invocation& call) {
  if (!FsCommands::handles(call.command)) return false;
  try {
    FsCommands& commands = commands_for(app, call.window_label);
    FsCommands::EventSink events;
    if (call.command == "watch") {
      Channel channel = call.channel("onEvent");
      events = [channel](const nlohmann::json& e) { channel.send(e); };
    }
    call.responder.resolve(commands.call(call.command, call.args, std::move(events)));
  } catch (const std::exception& e) {
    call.responder.reject(e.what());
  }
  return true;
}

void FsPlugin::on_page_load(App&, std::string_view window_label) {
  if (auto it = windows_.find(window_label); it != windows_.end()) windows_.erase(it);
}

}  // namespace shell::fs

// The shell's own plug-in areas: app information, events, path helpers and window queries. Keys the
// capability set grants but that are not implemented here answer "Command … not found".
#include <gtk/gtk.h>

#include "shell/core_plugins/core_commands.hpp"
#include "shell/core_plugins/window_queries.hpp"
#include "shell/page/page_memory.hpp"
#include "shell/process/runtime.hpp"

namespace shell {
namespace {

bool valid_event_name(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
  return true;
}

std::string event_arg(Invocation& c) {
  std::string name = c.arg<std::string>("event");
  if (!valid_event_name(name))
    throw ArgsError(args_error(c.command, "event",
                               "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
  return name;
}

uint64_t next_handler_id = 1;

bool event_command(Runtime& rt, WindowState& w, Invocation& c) {
  const std::string& cmd = c.command;
  if (cmd == "listen") {
    std::string event = event_arg(c);
    uint64_t id = c.arg_or<uint64_t>("handler", 0);
    if (id == 0) id = next_handler_id++;
    w.listeners[event].insert(id);
    c.responder.resolve(id);
    return true;
  }
  if (cmd == "unlisten") {
    std::string event = event_arg(c);
    uint64_t id = c.arg<uint64_t>("eventId");
    auto it = w.listeners.find(event);
    if (it != w.listeners.end()) {
      it->second.erase(id);
      if (it->second.empty()) w.listeners.erase(it);
    }
    c.responder.resolve(nullptr);
    return true;
  }
  if (cmd == "emit") {
    std::string event = event_arg(c);
    // The page's answers to the way out's flush request (quit_sequence.hpp).
    rt.quit().heard(w.label, event);
    Json payload = c.args.value("payload", Json());
    rt.emit(nullptr, event, payload.dump());
    c.responder.resolve(nullptr);
    return true;
  }
  if (cmd == "emit_to") {
    std::string event = event_arg(c);
    Json target = c.args.contains("target") ? c.args["target"] : Json();
    std::string label;
    if (target.is_string()) label = target.get<std::string>();
    else if (target.is_object() && target.value("label", Json()).is_string()) label = target["label"].get<std::string>();
    else throw ArgsError(target.is_null() ? missing_key_error(c.command, "target")
                                          : args_error(c.command, "target", "invalid type: " + detail::json_type_name(target) + ", expected a window label"));
    Json payload = c.args.value("payload", Json());
    rt.emit(&label, event, payload.dump());
    c.responder.resolve(nullptr);
    return true;
  }
  return false;
}

// App information, path helpers and window and web-view queries live in core_plugins (tested there).
bool core_command(Runtime& rt, WindowState& w, std::string_view area, Invocation& c) {
  const Context& ctx = rt.app().context();
  const core_plugins::AppInfo app{ctx.package.name, ctx.package.version, ctx.config.identifier};
  const core_plugins::WindowRegistry windows{[&rt] {
    std::vector<core_plugins::ShellWindow> all;
    for (auto& ws : rt.windows())
      if (ws->window) all.push_back({ws->label, ws->window, ws->view});
    return all;
  }};
  std::optional<Json> answer;
  if (area == "app") answer = core_plugins::call_app(c.command, c.args, app);
  else if (area == "path") answer = core_plugins::call_path(c.command, c.args, app);
  else if (area == "window") answer = core_plugins::call_window(c.command, c.args, w.label, windows);
  else answer = core_plugins::call_webview(c.command, c.args, w.label, windows);
  if (!answer) return false;
  c.responder.resolve(*answer);
  return true;
}

// The page's own garbage, collected in its process once it says its large work is over: answers how long
// the collection held the page (ms), or null when none could be made.
bool collect_garbage(WindowState& w, Invocation& c) {
  if (c.command != "collect_garbage") return false;
  page_memory::collect(w.view, [r = c.responder](double ms) { ms < 0 ? r.resolve(nullptr) : r.resolve(ms); });
  return true;
}

}  // namespace

bool invoke_builtin(Runtime& rt, WindowState& w, std::string_view area, Invocation& call, bool& found) {
  if (area == "event") found = event_command(rt, w, call);
  else if (area == "webview" && collect_garbage(w, call)) found = true;
  else if (area == "app" || area == "path" || area == "window" || area == "webview")
    found = core_command(rt, w, area, call);
  else
    return false;
  return true;
}

}  // namespace shell

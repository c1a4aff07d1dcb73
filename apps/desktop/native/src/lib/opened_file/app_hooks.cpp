#include "app_hooks.hpp"

#include "focus_request.hpp"
#include "launch_hooks.hpp"
#include "shell/app.hpp"

namespace tolvar {

void on_second_instance(shell::App& app, std::vector<std::string> args, std::string cwd) {
  if (std::optional<std::string> payload = later_launch_payload(args, cwd)) {
    try {
      app.emit_json("opened-file", std::move(*payload));
    } catch (...) {
      // Nobody to tell: the page simply does not get this file.
    }
  }
  if (GtkWindow* window = app.window("main")) shell::single_instance::request_focus(window);
}

}  // namespace tolvar

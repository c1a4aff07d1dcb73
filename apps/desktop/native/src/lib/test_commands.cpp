#include "test_commands.hpp"

#include <gtk/gtk.h>

#include <chrono>
#include <thread>

#include "shell/app.hpp"
#include "shell/worker_pool.hpp"

namespace tolvar {

bool test_command(shell::Invocation& call) {
  if (call.command == "__test_channel_burst") {
    int64_t count = call.arg<int64_t>("count");
    shell::Channel channel = call.channel("onMessage");
    shell::async::spawn([count, channel, responder = call.responder] {
      for (int64_t i = 0; i < count; ++i) channel.send(i);
      responder.resolve(count);
    });
    return true;
  }
  if (call.command == "__test_echo") {
    // Answered from a worker thread, like every disk command.
    int64_t delay_ms = call.args.value("delayMs", int64_t{0});
    shell::async::spawn([value = call.args.value("value", shell::Json()), delay_ms, responder = call.responder] {
      if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      responder.resolve(value);
    });
    return true;
  }
  if (call.command == "__test_close_window") {
    // Closes the window as its close button does, so the program takes its ordinary way out.
    call.responder.resolve(nullptr);
    shell::App* app = call.app;
    shell::App::post([app] {
      if (GtkWindow* w = app->window("main")) gtk_window_close(w);
    });
    return true;
  }
  if (call.command == "__test_emit") {
    call.app->emit(call.arg<std::string>("event"), call.args.value("payload", shell::Json()));
    call.responder.resolve(nullptr);
    return true;
  }
  return false;
}

}  // namespace tolvar

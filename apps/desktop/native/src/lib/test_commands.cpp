#include "test_commands.hpp"

#include <gtk/gtk.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "shell/app.hpp"
#include "shell/worker_pool.hpp"

namespace tolvar {
namespace {

struct MainGaps {
  guint source = 0;
  gint64 last = 0;
  gint64 longest = 0;
};
MainGaps gaps;  // main thread only

gboolean tick(gpointer) {
  gint64 now = g_get_monotonic_time();
  if (gaps.last) gaps.longest = std::max(gaps.longest, now - gaps.last);
  gaps.last = now;
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool test_command(shell::Invocation& call) {
  if (call.command == "__test_main_gaps") {
    if (gaps.source) g_source_remove(gaps.source);
    gaps.source = 0;
    if (call.arg<bool>("run")) {
      gaps = MainGaps{};
      gaps.last = g_get_monotonic_time();
      gaps.source = g_timeout_add(2, tick, nullptr);
      call.responder.resolve(nullptr);
    } else {
      tick(nullptr);
      call.responder.resolve(static_cast<double>(gaps.longest) / 1000.0);
    }
    return true;
  }
  if (call.command == "__test_malloc") {
    // What the C allocator took from the system and what of it is in use, in bytes: the rest of the
    // program's resident memory is the engine's own heaps and the code.
    const struct mallinfo2 m = mallinfo2();
    call.responder.resolve(shell::Json{{"held", m.arena + m.hblkhd}, {"inUse", m.uordblks + m.hblkhd}});
    return true;
  }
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

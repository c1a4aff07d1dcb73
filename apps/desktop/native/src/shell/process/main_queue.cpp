// App::post: one FIFO queue drained by the default main context, so work posted from any thread runs on the
// main thread in exactly the order it was posted (GLib gives no order between separate idle sources).
#include <glib.h>

#include <deque>
#include <mutex>

#include "shell/app.hpp"

namespace shell {
namespace {

std::mutex queue_mutex;
std::deque<std::function<void()>> queue;
bool drain_scheduled = false;

// The longest one dispatch runs posted work before the loop serves its other sources (the page's messages,
// timers, input): a worker posting faster than the main thread runs its posts would otherwise hold it.
constexpr gint64 kSliceMicros = 8000;

gboolean drain(gpointer) {
  const gint64 until = g_get_monotonic_time() + kSliceMicros;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(queue_mutex);
      if (queue.empty()) {
        drain_scheduled = false;
        return G_SOURCE_REMOVE;
      }
      fn = std::move(queue.front());
      queue.pop_front();
    }
    fn();
    fn = nullptr;  // its captures go here, inside the slice
    if (g_get_monotonic_time() >= until) return G_SOURCE_CONTINUE;
  }
}

}  // namespace

void App::post(std::function<void()> fn) {
  std::lock_guard lock(queue_mutex);
  queue.push_back(std::move(fn));
  if (!drain_scheduled) {
    drain_scheduled = true;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, drain, nullptr, nullptr);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
  }
}

}  // namespace shell

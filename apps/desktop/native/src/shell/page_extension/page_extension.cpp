// Runs in the page's process. Its engine collects garbage as the page allocates, and its workers only as they
// allocate, so what a large start-up leaves behind (the stored workspace decoded, every note read for the
// search index: about 100 MB at 4,000 notes, a quarter of it in the search worker) stays resident for as long
// as the page then rests. The shell asks for one release once that work is over; the answer says how long it
// held the page (µs).
#include <dlfcn.h>
#include <malloc.h>

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

// What the engine does itself when the system runs short of memory: a full collection in the page and then in
// each of its workers (on their own threads, after this returns), their compiled code dropped (compiled again
// when it next runs), the page's caches emptied and the allocators' free pages given back. Only a release of
// this strength reaches the workers. Its entry points are exported without being declared, under names that
// spell out their signatures, so an engine that changed them is not called.
bool release_as_under_memory_pressure() {
  using Singleton = void* (*)();
  using Release = void (*)(void* handler, bool critical, bool synchronous);
  static const auto singleton = reinterpret_cast<Singleton>(dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler9singletonEv"));
  static const auto release = reinterpret_cast<Release>(
      dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE"));
  if (!singleton || !release) return false;
  release(singleton(), true, true);
  return true;
}

using Collect = void (*)(JSContextRef);

// Where the release above is missing: the page's own collection. The engine's public call only hints that a
// collection is due, which a resting page may not act on for minutes; the synchronous one is exported without
// being declared, so it is looked up (and the hint used where an engine no longer has it).
void collect_page(JSContextRef context) {
  static const Collect found = reinterpret_cast<Collect>(dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
  (found ? found : JSGarbageCollect)(context);
  malloc_trim(0);  // what the collection freed through the C allocator
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), "shell:collect-garbage") != 0) return FALSE;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
  const gint64 start = g_get_monotonic_time();
  if (context && !release_as_under_memory_pressure()) collect_page(context);
  const gint64 held = context ? g_get_monotonic_time() - start : -1;
  webkit_user_message_send_reply(message, webkit_user_message_new("shell:collected", g_variant_new_int64(held)));
  return TRUE;
}

void on_page(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page), nullptr);
}

// Runs in the page's process. Its engine collects garbage as the page allocates, so what a large start-up
// leaves behind (the stored workspace decoded, every note read for the search index: about 100 MB at 4,000
// notes) stays resident for as long as the page then rests. The shell asks for one full collection once
// that work is over; the answer says how long it held the page (µs).
#include <dlfcn.h>
#include <malloc.h>

#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

using Collect = void (*)(JSContextRef);

// The engine's public call only hints that a collection is due, which a resting page may not act on for
// minutes; the synchronous one is exported without being declared, so it is looked up (and the hint used
// where an engine no longer has it).
Collect full_collection() {
  static const Collect found = reinterpret_cast<Collect>(dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
  return found ? found : JSGarbageCollect;
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), "shell:collect-garbage") != 0) return FALSE;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
  const gint64 start = g_get_monotonic_time();
  if (context) full_collection()(context);
  malloc_trim(0);  // what the collection freed through the C allocator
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

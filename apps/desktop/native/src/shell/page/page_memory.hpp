#pragma once
// The shell's side of the page's process extension (page_extension/): where WebKit finds it, and asking
// it for a full collection of a page's garbage.
#include <webkit2/webkit2.h>

#include <functional>

namespace shell::page_memory {

// Points WebKit at the extension's folder (without one, collect() answers -1), and sets how far the
// page's heap may grow between full collections.
void setup(WebKitWebContext* context);

// The web context, made with the engine's own check of each page process's memory spaced out (see
// page_memory.cpp); `data` is the storage it is given.
WebKitWebContext* new_context(WebKitWebsiteDataManager* data);

// Asks the page's process of `view` for a full collection; `done` gets how long it held the page (ms),
// or -1 when none was made (no extension, or the page's process gone).
void collect(WebKitWebView* view, std::function<void(double ms)> done);

}  // namespace shell::page_memory

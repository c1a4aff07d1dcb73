// A window's page runs in a process of its own, which can end under it (a crash, the memory limit, a
// kill). The window would keep showing its last picture while every key went nowhere, so the page is
// loaded again at once, from what it stored, and told so through its address; a page that keeps ending
// soon after loading is not reloaded again and again: the window says so instead.
#include <gtk/gtk.h>

#include <string>

#include "shell/process/runtime.hpp"

namespace shell {
namespace {

std::string escape_html(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string given_up_page(const std::string& product, const std::string& page_uri) {
  return "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>" + escape_html(product) +
         "</title><style>body{font:16px system-ui,sans-serif;max-width:40em;margin:15vh auto;padding:0 2em;"
         "line-height:1.5}</style></head><body><h1>La page s'arrête sans cesse</h1>"
         "<p id=\"page-ended\">La page s'est arrêtée plusieurs fois de suite de façon inattendue ; elle n'est "
         "plus rechargée. Tout ce qui était enregistré est conservé.</p>"
         "<p>Fermez puis relancez " + escape_html(product) + ", ou <a href=\"" + escape_html(page_uri) +
         "\">rechargez la page</a>.</p></body></html>";
}

std::string reloaded_uri(const std::string& uri) {
  const auto hash = uri.find('#');
  std::string base = uri.substr(0, hash);
  std::string fragment = hash == std::string::npos ? "" : uri.substr(hash);
  return base + (base.find('?') == std::string::npos ? "?" : "&") + kReloadedAfterEndQuery + fragment;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
  auto* rt = static_cast<Runtime*>(data);
  WindowState* w = rt->find(view);
  if (!w) return;
  // It listens for nothing any more: the way out must not wait for its answer.
  w->listeners.clear();
  rt->quit().page_gone(w->label);
  if (rt->quit().stage() != QuitSequence::Stage::Running) return;
  if (w->restarts.reload_after_end(static_cast<uint64_t>(g_get_monotonic_time() / 1000))) {
    g_message("the page of window %s ended; it is reloaded", w->label.c_str());
    webkit_web_view_load_uri(view, reloaded_uri(w->uri).c_str());
    return;
  }
  g_warning("the page of window %s ended too often; it is not reloaded", w->label.c_str());
  const std::string html = given_up_page(rt->app().context().config.product_name, w->uri);
  webkit_web_view_load_html(view, html.c_str(), nullptr);
}

}  // namespace

void setup_page_process_watch(Runtime& rt, WebKitWebView* view) {
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &rt);
}

}  // namespace shell

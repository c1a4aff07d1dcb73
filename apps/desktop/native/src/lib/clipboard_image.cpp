#include "clipboard_image.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "shell/app.hpp"
#include "shell/worker_pool.hpp"

namespace tolvar {
namespace {

constexpr char kPng[] = "image/png";

struct Request {
  shell::Responder responder;
};

void answer_png(shell::Responder responder, std::string png) {
  if (png.size() > kMaxClipboardImageBytes) {
    responder.reject(kClipboardImageTooLarge);
    return;
  }
  // A screenshot's base64 text is megabytes: made off the main thread.
  shell::async::spawn([r = std::move(responder), png = std::move(png)]() { r.resolve(png_data_url(png)); });
}

// Served in another image format (or only as pixels): converted to PNG on a worker.
void on_image(GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  if (!pixbuf) {
    request->responder.resolve(nullptr);
    return;
  }
  g_object_ref(pixbuf);
  shell::async::spawn([r = request->responder, pixbuf]() {
    gchar* buffer = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
      if (error) g_error_free(error);
      r.reject("L'image du presse-papiers n'a pas pu être lue.");
      return;
    }
    std::string png(buffer, length);
    g_free(buffer);
    answer_png(r, std::move(png));
  });
}

void on_png(GtkClipboard* clipboard, GtkSelectionData* selection, gpointer data) {
  const guchar* bytes = gtk_selection_data_get_data(selection);
  const gint length = gtk_selection_data_get_length(selection);
  if (bytes && length > 0) {
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    answer_png(request->responder, std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
    return;
  }
  gtk_clipboard_request_image(clipboard, on_image, data);  // the owner offered PNG but gave nothing
}

void on_targets(GtkClipboard* clipboard, GdkAtom* targets, gint count, gpointer data) {
  if (!targets || count <= 0 || !gtk_targets_include_image(targets, count, FALSE)) {
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    request->responder.resolve(nullptr);
    return;
  }
  const GdkAtom png = gdk_atom_intern_static_string(kPng);
  for (gint i = 0; i < count; ++i) {
    if (targets[i] == png) {
      // The owner's own bytes: no decoding and re-encoding of what is already PNG.
      gtk_clipboard_request_contents(clipboard, png, on_png, data);
      return;
    }
  }
  gtk_clipboard_request_image(clipboard, on_image, data);
}

}  // namespace

std::string png_data_url(std::string_view png) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  std::string url = "data:image/png;base64,";
  url += encoded;
  g_free(encoded);
  return url;
}

void read_clipboard_image(shell::Invocation& call) {
  auto* request = new Request{call.responder};
  // The clipboard belongs to the main thread; its owner answers through the main loop, never blocking it.
  shell::App::post([request]() {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_request_targets(clipboard, on_targets, request);
  });
}

}  // namespace tolvar

/* Start-up bench only: preloaded (LD_PRELOAD) into an unchanged program to time it from outside. It
 * catches the program's call that loads its page, and appends wall-clock nanoseconds to $STARTUP_TIMES:
 *   "load <ns>"   when the web view reports load-finished;
 *   "usable <ns>" once every CSS selector of $STARTUP_READY (one per line) matches in the page and two
 *                 frames have been painted since;
 * then it ends the process. The release program is timed as users get it, without a hook of its own.
 * With $STARTUP_PREPARE set to a JavaScript expression, nothing is timed: once the expression is true in
 * the page (a workspace imported, say), the hook closes the window the way a user would, so that the
 * program stores everything on its way out, and a later start finds that workspace.
 * With $STARTUP_PROBE naming a file of JavaScript, at load-finished that file runs in the page as the body of
 * an async function of one argument, `given` (the text of $STARTUP_PROBE_ARGS), and the text it answers is
 * appended as "probe <text>" before the process ends: a bench measures inside the page from its start. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

static void record(const char *what) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  const char *path = getenv("STARTUP_TIMES");
  FILE *f = path ? fopen(path, "a") : NULL;
  if (!f) return;
  fprintf(f, "%s %lld\n", what, (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
  fclose(f);
}

/* Resolves once the selectors all match and the frame showing them, and the next, are painted. */
static const char *ready_script =
    "const wanted = selectors.split('\\n').filter(Boolean);"
    "const ready = () => wanted.every((s) => document.querySelector(s));"
    "return await new Promise((resolve) => {"
    "  const painted = () => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)));"
    "  if (ready()) return painted();"
    "  const watch = new MutationObserver(() => { if (ready()) { watch.disconnect(); painted(); } });"
    "  watch.observe(document, { childList: true, subtree: true, attributes: true });"
    "});";

static void on_ready(GObject *view, GAsyncResult *result, gpointer data) {
  (void)data;
  GError *error = NULL;
  JSCValue *value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) {
    record("usable");
    g_object_unref(value);
  } else {
    fprintf(stderr, "startup timing: %s\n", error ? error->message : "no answer");
    g_clear_error(&error);
  }
  fflush(NULL);
  _exit(value ? 0 : 3);
}

/* Resolves once the expression is true, tried at each change of the page and every 200 ms. */
static const char *prepared_script =
    "const done = () => { try { return Boolean(eval(condition)); } catch { return false; } };"
    "return await new Promise((resolve) => {"
    "  const check = () => { if (done()) { clearInterval(timer); watch.disconnect(); resolve(true); } };"
    "  const timer = setInterval(check, 200);"
    "  const watch = new MutationObserver(check);"
    "  watch.observe(document, { childList: true, subtree: true, characterData: true });"
    "  check();"
    "});";

static void on_prepared(GObject *view, GAsyncResult *result, gpointer data) {
  (void)data;
  GError *error = NULL;
  JSCValue *value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    fprintf(stderr, "startup preparation: %s\n", error ? error->message : "no answer");
    g_clear_error(&error);
    fflush(NULL);
    _exit(3);
  }
  g_object_unref(value);
  GtkWidget *top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(top)) gtk_window_close(GTK_WINDOW(top));
}

static void on_probed(GObject *view, GAsyncResult *result, gpointer data) {
  (void)data;
  GError *error = NULL;
  JSCValue *value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  char *text = value ? jsc_value_to_string(value) : NULL;
  if (text) {
    const char *path = getenv("STARTUP_TIMES");
    FILE *f = path ? fopen(path, "a") : NULL;
    if (f) {
      fprintf(f, "probe %s\n", text);
      fclose(f);
    }
  } else {
    fprintf(stderr, "startup probe: %s\n", error ? error->message : "no answer");
  }
  g_clear_error(&error);
  g_free(text);
  if (value) g_object_unref(value);
  fflush(NULL);
  _exit(text ? 0 : 3);
}

static gboolean run_probe(WebKitWebView *view, const char *path) {
  gchar *body = NULL;
  if (!g_file_get_contents(path, &body, NULL, NULL)) {
    fprintf(stderr, "startup probe: cannot read %s\n", path);
    return FALSE;
  }
  const char *given = getenv("STARTUP_PROBE_ARGS");
  GVariantDict args;
  g_variant_dict_init(&args, NULL);
  g_variant_dict_insert(&args, "given", "s", given ? given : "");
  webkit_web_view_call_async_javascript_function(view, body, -1, g_variant_dict_end(&args), NULL, NULL, NULL,
                                                  on_probed, NULL);
  g_free(body);
  return TRUE;
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char *prepare = getenv("STARTUP_PREPARE");
  if (prepare) {
    GVariantDict args;
    g_variant_dict_init(&args, NULL);
    g_variant_dict_insert(&args, "condition", "s", prepare);
    webkit_web_view_call_async_javascript_function(view, prepared_script, -1, g_variant_dict_end(&args), NULL, NULL,
                                                    NULL, on_prepared, NULL);
    return;
  }
  record("load");
  const char *probe = getenv("STARTUP_PROBE");
  if (probe) {
    if (!run_probe(view, probe)) _exit(3);
    return;
  }
  const char *ready = getenv("STARTUP_READY");
  GVariantDict args;
  g_variant_dict_init(&args, NULL);
  g_variant_dict_insert(&args, "selectors", "s", ready ? ready : "body");
  webkit_web_view_call_async_javascript_function(view, ready_script, -1, g_variant_dict_end(&args), NULL, NULL,
                                                  NULL, on_ready, NULL);
}

void webkit_web_view_load_uri(WebKitWebView *view, const gchar *uri) {
  static void (*real)(WebKitWebView *, const gchar *);
  static gboolean watched;
  if (!real) real = (void (*)(WebKitWebView *, const gchar *))dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  if (!watched) {
    watched = TRUE;
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  }
  real(view, uri);
}

// The baseline for the desktop benchmarks: a bare WebKitGTK window that serves a folder (the
// benchmarks give it a trivial page) from a custom scheme and reports when #root has content.
// It then quits (start-up), or with --stay keeps showing the page (memory).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

static std::string dist_dir;
static bool stay = false;

static const char* type_of(const std::string& path) {
  auto ends = [&](const char* suffix) {
    const std::string s(suffix);
    // The size test must come first: the subtraction is unsigned and would wrap for a path shorter
    // than the suffix.
    return path.size() >= s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0;
  };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

static void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  std::ifstream in(dist_dir + path, std::ios::binary);
  if (!in) {
    // The path changes along with the stream because type_of reads it below: an unknown address
    // such as /settings is then sent as text/html. A successful open also clears the failed state
    // of the first attempt.
    path = "/index.html";
    in.open(dist_dir + path, std::ios::binary);
  }
  std::ostringstream data;
  data << in.rdbuf();
  const std::string body = data.str();
  // g_bytes_new copies the body, so WebKit can go on reading after this function has returned and
  // the string is gone.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_content_type(response, type_of(path));
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request and the response hold references of their own; these calls drop only the local
  // ones.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Declared ahead because on_probe and poll_mounted call each other.
static void poll_mounted(WebKitWebView* view);

static void on_probe(GObject* source, GAsyncResult* result, gpointer) {
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  // A script that failed yields a null value, which counts as not mounted yet and leads to another
  // probe.
  const bool mounted = value && jsc_value_to_int32(value) > 0;
  if (value) g_object_unref(value);
  if (mounted) {
    std::puts("mounted");
    // Piped output is fully buffered, and with --stay the process does not exit to flush it, so a
    // waiting reader would not see the line.
    std::fflush(stdout);
    if (!stay) gtk_main_quit();
    return;
  }
  // A one-shot timer: the next probe is scheduled only after the last one has answered, so slow
  // answers do not pile up.
  g_timeout_add(5, [](gpointer view) -> gboolean {
    poll_mounted(WEBKIT_WEB_VIEW(view));
    return G_SOURCE_REMOVE;
  }, source);
}

static void poll_mounted(WebKitWebView* view) {
  // The substitute object makes the script return 0 while #root does not exist, instead of
  // throwing.
  const char* script = "(document.getElementById('root') || {childElementCount: 0}).childElementCount";
  webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, on_probe, nullptr);
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  dist_dir = argv[1];
  stay = argc > 2 && std::string(argv[2]) == "--stay";
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  // The scheme has to be registered before the load below, which already uses it.
  webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bench");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                     // From the commit on, scripts run in the new document, so polling can start
                     // before the page has finished loading.
                     if (event == WEBKIT_LOAD_COMMITTED) poll_mounted(v);
                   }),
                   nullptr);
  webkit_web_view_load_uri(view, "bench://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

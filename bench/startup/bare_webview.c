/* The yardstick: a plain GTK window with a WebKit view showing the built page
 * from disk under a scheme of its own, with nothing else.
 *   bare_webview <dist directory> <data directory> */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char *dist;

static const char *content_type(const char *path) {
  if (g_str_has_suffix(path, ".html")) return "text/html";
  if (g_str_has_suffix(path, ".js")) return "text/javascript";
  if (g_str_has_suffix(path, ".css")) return "text/css";
  if (g_str_has_suffix(path, ".png")) return "image/png";
  return "application/octet-stream";
}

static void serve(WebKitURISchemeRequest *request, gpointer unused) {
  const char *path = webkit_uri_scheme_request_get_path(request);
  if (strcmp(path, "/") == 0) path = "/index.html";
  char *file = g_build_filename(dist, path, NULL);
  gchar *data = NULL;
  gsize length = 0;
  GError *error = NULL;
  if (!g_file_get_contents(file, &data, &length, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  } else {
    GInputStream *stream = g_memory_input_stream_new_from_data(data, (gssize)length, g_free);
    webkit_uri_scheme_request_finish(request, stream, (gint64)length, content_type(path));
    g_object_unref(stream);
  }
  g_free(file);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc != 3) {
    g_printerr("usage: bare_webview <dist directory> <data directory>\n");
    return 2;
  }
  dist = argv[1];
  WebKitWebsiteDataManager *data = webkit_website_data_manager_new("base-data-directory", argv[2], NULL);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_register_uri_scheme(context, "bench", serve, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1120, 800);
  GtkWidget *view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

/* The yardstick: a plain GTK 3 window with one WebKitGTK view showing the
 * built page from memory under a scheme of its own, with nothing else.
 *   bare_webview <dist directory> <data directory> */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

/* Maps URL paths such as "/index.html" or "/assets/app.js" to file contents. The table frees its
   keys with g_free and its values with g_bytes_unref, as set up in main. */
static GHashTable *files; /* URL path -> GBytes */

/* The type is chosen by suffix alone, so a path with any other suffix, or with none, is served as
   application/octet-stream. */
static const char *content_type(const char *path) {
  if (g_str_has_suffix(path, ".html")) return "text/html";
  if (g_str_has_suffix(path, ".js")) return "text/javascript";
  if (g_str_has_suffix(path, ".css")) return "text/css";
  if (g_str_has_suffix(path, ".png")) return "image/png";
  return "application/octet-stream";
}

/* Walks the directory tree and builds each URL path from the prefix: dist/assets/app.js under
   prefix "" becomes "/assets", then "/assets/app.js". A directory that cannot be opened, or a file
   that cannot be read, is skipped without a message. */
static void load_files(const char *dir, const char *prefix) {
  GDir *listing = g_dir_open(dir, 0, NULL);
  if (!listing) return;
  for (const char *name; (name = g_dir_read_name(listing));) {
    char *file = g_build_filename(dir, name, NULL);
    char *path = g_strconcat(prefix, "/", name, NULL);
    gchar *data;
    gsize length;
    if (g_file_test(file, G_FILE_TEST_IS_DIR))
      load_files(file, path);
    else if (g_file_get_contents(file, &data, &length, NULL))
      g_hash_table_insert(files, g_strdup(path), g_bytes_new_take(data, length));
    g_free(path);
    g_free(file);
  }
  g_dir_close(listing);
}

static void serve(WebKitURISchemeRequest *request, gpointer unused) {
  const char *path = webkit_uri_scheme_request_get_path(request);
  /* A request for "/" is answered with "/index.html"; any path not loaded at start-up ends in a
     not-found error. */
  GBytes *bytes = g_hash_table_lookup(files, g_strcmp0(path, "/") == 0 ? "/index.html" : path);
  if (!bytes) {
    GError *error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream *stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, (gint64)g_bytes_get_size(bytes), content_type(path));
  g_object_unref(stream);
}

int main(int argc, char **argv) {
  /* gtk_init runs first because it removes GTK's own options from argv, so the check below counts
     only the two directories. */
  gtk_init(&argc, &argv);
  if (argc != 3) {
    g_printerr("usage: bare_webview <dist directory> <data directory>\n");
    return 2;
  }
  /* The table must exist before load_files, which inserts into it. */
  files = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, (GDestroyNotify)g_bytes_unref);
  load_files(argv[1], "");
  /* All website data of this view is kept under the given data directory. */
  WebKitWebsiteDataManager *data = webkit_website_data_manager_new("base-data-directory", argv[2], NULL);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_register_uri_scheme(context, "bench", serve, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1120, 800);
  /* The view must be built with this context, since the bench scheme is registered only on it. */
  GtkWidget *view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  /* Closing the window ends gtk_main, so main returns 0. */
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  /* serve reads only the path, so the host part of this URL is never looked at. */
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

/* A GTK module for the start-up benchmark: prints "first-render <ns>" (the
 * monotonic clock) on standard error when a web view first draws after its
 * page was committed, i.e. the page's first frame on screen. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <time.h>
#include <webkit2/webkit2.h>

static gboolean committed, reported;

static gboolean drawn(GtkWidget *view, cairo_t *cr, gpointer unused) {
  if (!committed || reported) return FALSE;
  reported = TRUE;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  fprintf(stderr, "first-render %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  return FALSE;
}

static gboolean on_load(GSignalInvocationHint *hint, guint count, const GValue *values, gpointer unused) {
  WebKitLoadEvent event = g_value_get_enum(&values[1]);
  /* GTK skips the draw signal of widgets without handlers, so attach one. */
  if (event == WEBKIT_LOAD_STARTED)
    g_signal_connect_after(g_value_get_object(&values[0]), "draw", G_CALLBACK(drawn), NULL);
  if (event == WEBKIT_LOAD_COMMITTED) committed = TRUE;
  return TRUE;
}

G_MODULE_EXPORT void gtk_module_init(gint *argc, gchar ***argv) {
  /* Signals exist once their classes do. */
  g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
  g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0, on_load, NULL, NULL);
}

#include "platform/app/main_thread.hpp"

#include <glib.h>

namespace platform {

void post_to_main(std::function<void()> work) {
  // Always through a source, never at once: work posted from the main thread
  // runs after what the main thread is doing now.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace platform

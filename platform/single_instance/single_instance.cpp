/*
 * Lets one copy of the application own a session-bus name. A later copy that finds the name taken
 * sends its arguments and working directory to the owner over D-Bus, then exits. claim connects,
 * registers the ExecuteCallback object on a thread running its own main loop, then asks for the
 * name without queuing. stop quits that loop, joins the thread and gives the name back. One
 * Service, shared by the Facility's init and cleanup lambdas, holds the connection, loop and
 * callback for both; without a session bus or the name the program runs unguarded.
 */
#include "platform/single_instance/single_instance.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "platform/app/application.hpp"

namespace platform::single_instance {
namespace {

constexpr const char* introspection =
    "<node><interface name='org.SingleInstance.DBus'>"
    "<method name='ExecuteCallback'><arg type='as' name='args' direction='in'/>"
    "<arg type='s' name='cwd' direction='in'/></method>"
    "</interface></node>";

// Reply codes of org.freedesktop.DBus.RequestName.
constexpr guint32 primary_owner = 1, name_exists = 3, already_owner = 4;
// With no replacement flags set, this flag makes a taken name answer name_exists instead of
// putting the caller in the queue.
constexpr guint32 do_not_queue = 4;  // neither allow replacement nor replace

// Held by a shared_ptr in both facility lambdas, so the object registered with its address stays
// valid until cleanup.
struct Service {
  Callback callback;
  AppHandle* app = nullptr;
  std::string name;
  GDBusConnection* connection = nullptr;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
};

void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* service = static_cast<Service*>(data);
  if (g_strcmp0(method, "ExecuteCallback") != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "unknown method");
    return;
  }
  GVariantIter* iter = nullptr;
  const gchar* cwd = nullptr;
  // &s borrows strings from `parameters`, so cwd and each argument are copied before the handler
  // returns.
  g_variant_get(parameters, "(as&s)", &iter, &cwd);
  std::vector<std::string> args;
  const gchar* arg = nullptr;
  while (g_variant_iter_next(iter, "&s", &arg)) args.emplace_back(arg);
  g_variant_iter_free(iter);
  std::string directory(cwd);
  // The reply goes out before the callback runs, so the handing-over copy's synchronous call does
  // not wait for it; the callback itself runs on the service thread.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  service->callback(*service->app, std::move(args), std::move(directory));
}

// Serves the interface from a main context of its own, so that a hand-over
// is answered whatever the main thread is doing.
bool start_service(Service& service) {
  // The promise makes start_service wait until the thread knows whether registration worked, so
  // the name is requested only once calls to the object can be answered.
  std::promise<bool> registered;
  auto result = registered.get_future();
  service.context = g_main_context_new();
  service.loop = g_main_loop_new(service.context, FALSE);
  service.thread = std::thread([&service, &registered] {
    g_main_context_push_thread_default(service.context);
    static const GDBusInterfaceVTable vtable{method_call, nullptr, nullptr, {}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    guint id = g_dbus_connection_register_object(service.connection, object_path(service.name).c_str(),
                                                 node->interfaces[0], &vtable, &service, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    registered.set_value(id != 0);
    // When registration fails the thread ends at once and start_service returns false.
    if (id != 0) g_main_loop_run(service.loop);
    g_main_context_pop_thread_default(service.context);
  });
  return result.get();
}

std::string valid_text(const std::string& text) {
  // GVariant strings must be valid UTF-8, so invalid bytes in an argument are replaced rather than
  // sent.
  gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

// Empty when the directory cannot be read or is not valid text.
std::string current_dir() {
  std::error_code error;
  std::string dir = std::filesystem::current_path(error).string();
  // For the same reason, a directory name that is not valid text is sent as empty.
  return !error && g_utf8_validate(dir.c_str(), static_cast<gssize>(dir.size()), nullptr) ? dir : "";
}

void hand_over(const Service& service, const std::vector<std::string>& args) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const auto& arg : args) g_variant_builder_add(&list, "s", valid_text(arg).c_str());
  GVariant* reply = g_dbus_connection_call_sync(
      service.connection, service.name.c_str(), object_path(service.name).c_str(), interface_name,
      "ExecuteCallback", g_variant_new("(ass)", &list, current_dir().c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply) g_variant_unref(reply);
}

// The name's reply code, or 0 when the bus could not be asked.
guint32 request_name(const Service& service) {
  GVariant* reply = g_dbus_connection_call_sync(
      service.connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", service.name.c_str(), do_not_queue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      -1, nullptr, nullptr);
  if (!reply) return 0;
  guint32 code = 0;
  g_variant_get(reply, "(u)", &code);
  g_variant_unref(reply);
  return code;
}

GDBusConnection* connect_session_bus() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!address) return nullptr;
  // A connection of its own rather than a shared one, so stop can close it; MESSAGE_BUS_CONNECTION
  // makes it register with the bus so it can own names.
  auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr);
  g_free(address);
  return connection;
}

void stop(Service& service) {
  // Quitting from inside the loop also works when it has not started yet.
  if (service.loop)
    g_main_context_invoke(service.context, [](gpointer loop) {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, service.loop);
  // The join relies on the quit queued above to end the loop.
  if (service.thread.joinable()) service.thread.join();
  if (service.connection) {
    // Give the name back at once, so that a restarted program claims it.
    GVariant* reply = g_dbus_connection_call_sync(
        service.connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", service.name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    g_dbus_connection_close_sync(service.connection, nullptr, nullptr);
    g_object_unref(service.connection);
    service.connection = nullptr;
  }
}

std::expected<void, std::string> claim(Service& service, App& app) {
  service.app = &app;
  // For example, identifier org.demo-app gives the name org.demo-app.SingleInstance and the object
  // path /org/demo_app/SingleInstance.
  service.name = bus_name(app.context().config.identifier);
  service.connection = connect_session_bus();
  if (!service.connection) return {};  // no session bus: run unguarded
  // If registration fails the name is never requested and the program runs unguarded.
  if (!start_service(service)) return {};
  switch (request_name(service)) {
    case primary_owner:
    // already_owner means this connection holds the name already, so it counts as owning it.
    case already_owner:
      return {};
    case name_exists:
      hand_over(service, app.args());
      stop(service);
      // _exit skips stdio flushing and destructors, so buffered output is flushed by hand first.
      std::fflush(nullptr);
      _exit(0);
    default:
      return {};  // the name cannot be had: run unguarded
  }
}

}  // namespace

std::string bus_name(std::string_view identifier) { return std::string(identifier) + ".SingleInstance"; }

std::string object_path(std::string_view name) {
  std::string path = "/";
  // D-Bus path elements take only letters, digits and underscores, so dots become separators and
  // hyphens underscores; other characters pass unchanged.
  for (char c : name) path += c == '.' ? '/' : c == '-' ? '_' : c;
  return path;
}

// init claims the name and cleanup releases it, both working on the same Service.
Facility facility(Callback callback) {
  auto service = std::make_shared<Service>();
  service->callback = std::move(callback);
  return Facility{
      .name = "single instance",
      .init = [service](App& app) { return claim(*service, app); },
      .cleanup = [service] { stop(*service); },
  };
}

}  // namespace platform::single_instance

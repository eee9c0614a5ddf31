// Start-up: assemble the shell, build the application context on a thread
// with a large stack, build the application and run its event loop.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <memory>

#include "platform/app/builder.hpp"
#include "platform/app/shell_commands.hpp"
#include "platform/single_instance/single_instance.hpp"
#include "shell/main/command_table.hpp"
#include "shell/main/lifecycle.hpp"
#include "shell/main/update_lock.hpp"
#include "webui/config/context.hpp"

namespace {

constexpr std::size_t startup_stack = 8 * 1024 * 1024;

using ContextResult = std::expected<platform::Context, std::string>;

#ifdef OMBRIX_UPDATE_TEST_OVERRIDES
// Only the program built for the end-to-end update test has this: its
// loopback server's port and throwaway key exist only once the test runs.
void apply_update_test_overrides(platform::Context& context) {
  auto& updater = context.config.plugins["updater"];
  if (const char* endpoint = std::getenv("OMBRIX_TEST_UPDATE_ENDPOINT")) updater["endpoints"] = nlohmann::json::array({endpoint});
  if (const char* pubkey = std::getenv("OMBRIX_TEST_UPDATE_PUBKEY")) updater["pubkey"] = pubkey;
}
#endif

// The context builder runs on a thread of its own with an 8 MiB stack.
platform::Context build_context() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, startup_stack);
  ContextResult result = std::unexpected(std::string("not built"));
  pthread_t thread;
  int failed = pthread_create(&thread, &attributes, [](void* out) -> void* {
    *static_cast<ContextResult*>(out) = webui::inner();
    return nullptr;
  }, &result);
  pthread_attr_destroy(&attributes);
  if (failed) {
    std::fprintf(stderr, "failed to spawn the start-up thread with an 8 MiB stack\n");
    std::exit(101);
  }
  pthread_setname_np(thread, "app-context");
  pthread_join(thread, nullptr);
  if (!result) {
    std::fprintf(stderr, "building the application context failed: %s\n", result.error().c_str());
    std::exit(101);
  }
#ifdef OMBRIX_UPDATE_TEST_OVERRIDES
  apply_update_test_overrides(*result);
#endif
  return std::move(*result);
}

}  // namespace

int main(int argc, char** argv) {
  platform::Builder builder;
  builder.facility(platform::process_facility())
      .manage(std::make_shared<UpdateInstallation>())
      .on_menu_event(shell::handle_menu_event)
      .facility(platform::single_instance::facility(shell::focus_main_window))
      .setup(shell::setup_app)
      .invoke_handler(shell::dispatch_command);

  auto app = builder.build(build_context(), argc, argv);
  if (!app) {
    std::fprintf(stderr, "无法启动 Ombrix助手: %s\n", app.error().c_str());
    return 101;
  }
  (*app)->run(shell::handle_run_event);
}

/*
 * Collects facilities, state registrations and handlers through chained setters. build() then
 * stores the context and arguments, opens the display, works out the resource directory and the
 * file a restart runs, creates the App, and runs the registrations before the facilities' init.
 */
#include "platform/app/builder.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>

#include "platform/app/directories.hpp"

namespace platform {

Builder& Builder::facility(Facility facility) {
  options_.facilities.push_back(std::move(facility));
  return *this;
}

Builder& Builder::on_menu_event(MenuHandler handler) {
  options_.menu_handler = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupFn setup) {
  options_.setup = std::move(setup);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  options_.command_handler = std::move(handler);
  return *this;
}

std::expected<std::unique_ptr<App>, std::string> Builder::build(Context context, int argc, char** argv) {
  options_.context = std::move(context);
  options_.args.assign(argv, argv + argc);
  // args was copied before gtk_init_check can strip GTK's own options from argc and argv, so the
  // search and options_.args see every argument.
  options_.automation = std::ranges::find(options_.args, "--automation") != options_.args.end();
  if (!gtk_init_check(&argc, &argv)) return std::unexpected(std::string("cannot open the display"));

  auto program = program_file();
  // Without a program file, resource_dir stays empty.
  if (program) options_.resource_dir = program->parent_path();
  // An AppImage is started again through its own file, which an update replaces.
  const char* appimage = std::getenv("APPIMAGE");
  // APPIMAGE wins over the program file, and /proc/self/exe is used only when neither is known.
  options_.program_file = appimage ? std::filesystem::path(appimage)
                                   : program.value_or(std::filesystem::path("/proc/self/exe"));

  auto app = std::make_unique<App>(std::move(options_));
  // Managed state is registered before init_facilities, so a facility's init can already find it
  // in the state store.
  for (auto& registration : registrations_) registration(app->state());
  if (auto done = app->init_facilities(); !done) return std::unexpected(done.error());
  return app;
}

}  // namespace platform

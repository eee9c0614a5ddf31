#pragma once
// Assembles the application: facilities, registered state, handlers; then
// builds it from the application context.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/application.hpp"

namespace platform {

class Builder {
 public:
  Builder& facility(Facility facility);
  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    registrations_.push_back([value](StateStore& state) { state.manage(value); });
    return *this;
  }
  Builder& on_menu_event(MenuHandler handler);
  Builder& setup(SetupFn setup);
  Builder& invoke_handler(CommandHandler handler);

  // Opens the display, makes the application and initialises the facilities
  // in the order they were added. `argv` is what main received.
  std::expected<std::unique_ptr<App>, std::string> build(Context context, int argc, char** argv);

 private:
  AppOptions options_;
  std::vector<std::function<void(StateStore&)>> registrations_;
};

}  // namespace platform

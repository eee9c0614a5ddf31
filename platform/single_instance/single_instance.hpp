#pragma once
// One instance per user session, keyed by the application identifier on the
// session bus. A later launch hands its arguments and working directory to
// the first instance and ends with status 0.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/events.hpp"

namespace platform::single_instance {

// Called on the facility's own thread when a later launch reports itself.
using Callback = std::function<void(AppHandle&, std::vector<std::string> args, std::string cwd)>;

std::string bus_name(std::string_view identifier);    // identifier + ".SingleInstance"
std::string object_path(std::string_view bus_name);   // "/" + name, "." -> "/", "-" -> "_"

inline constexpr const char* interface_name = "org.SingleInstance.DBus";

Facility facility(Callback callback);

}  // namespace platform::single_instance

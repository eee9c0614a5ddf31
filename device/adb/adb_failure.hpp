#pragma once
// The adb runner's failures, each with its fixed code, message and retry flag.
#include <string_view>

#include "shell/diagnostics/app_error.hpp"

namespace device {

enum class AdbFailure {
  missing,             // the program could not be started
  timeout,             // the time limit passed
  input,               // standard input could not be written
  wait,                // waiting for the exit failed
  read,                // reading an output failed
  output_limit,        // an output said too much
  unauthorized,        // the phone has not allowed this computer
  offline,             // the phone is offline
  permission_denied,   // the phone's system refused
  network_unreachable, // the address cannot be reached
  pair_failed,         // the pairing itself failed
  failed,              // any other failure
};

diagnostics::AppError adb_error(AdbFailure failure, std::string_view stage);

}  // namespace device

#pragma once
// The program's nine page commands, handed to the webview shell at start-up.
#include "platform/app/app.hpp"

namespace shell {

// Answers the nine commands by exact name; false (unanswered) for any other.
// Synchronous commands are answered before it returns, asynchronous ones
// from their own task.
bool dispatch_command(platform::AppHandle& app, platform::Invocation invocation);

}  // namespace shell

#pragma once
// GTK and WebKit live on the main thread; other threads hand work over here.
#include <functional>

namespace platform {

// Runs `work` on the main loop soon, never before returning; callable from any thread.
void post_to_main(std::function<void()> work);

}  // namespace platform

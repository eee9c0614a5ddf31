/*
 * Holds the JavaScript injected into the page. It installs window.__OMBRIX__ once, frozen and
 * non-configurable, and does nothing when the object already exists or the message handler is
 * absent.
 */
#include "platform/webview/bridge_script.hpp"

namespace platform::webview {

// invoke posts {cmd, args} as JSON and reads the reply envelope, throwing its error. Listen ids
// come from the native side, channel ids from a local counter starting at 1. Listener errors are
// rethrown from a timeout so that one failing callback does not stop the others.
const std::string_view bridge_script = R"js((function () {
  'use strict';
  if (window.__OMBRIX__ || !window.webkit || !window.webkit.messageHandlers.ombrix) return;
  const handler = window.webkit.messageHandlers.ombrix;
  const listeners = new Map();
  const channels = new Map();
  let lastChannel = 0;

  async function invoke(cmd, args = {}) {
    const answer = JSON.parse(await handler.postMessage(JSON.stringify({ cmd, args })));
    if (answer.ok) return answer.value;
    throw answer.error;
  }

  async function listen(event, callback) {
    const id = await invoke('event.listen', { event });
    listeners.set(id, { event, callback });
    return id;
  }

  async function unlisten(event, id) {
    listeners.delete(id);
    await invoke('event.unlisten', { event, id });
  }

  function channel(onMessage) {
    const id = ++lastChannel;
    channels.set(id, onMessage);
    return { id };
  }

  function report(error) {
    setTimeout(() => { throw error; });
  }

  function __event(event, payload) {
    for (const [id, entry] of Array.from(listeners)) {
      if (entry.event !== event) continue;
      try { entry.callback({ event, id, payload }); } catch (error) { report(error); }
    }
  }

  function __channel(id, message) {
    const onMessage = channels.get(id);
    if (!onMessage) return;
    try { onMessage(message); } catch (error) { report(error); }
  }

  Object.defineProperty(window, '__OMBRIX__', {
    value: Object.freeze({ invoke, listen, unlisten, channel, __event, __channel }),
    writable: false,
    configurable: false,
  });
})();
)js";

}  // namespace platform::webview

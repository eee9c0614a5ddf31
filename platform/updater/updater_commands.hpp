#pragma once
// The update facility's shell commands. The offered update and its
// downloaded bytes live in the resource table until the page closes them
// ("resources.close"). Arguments (timeouts in milliseconds; a channel is the
// {id} object that the page's bridge makes):
//   updater.check {headers: [[name, value], ...], timeout = 15000}
//     -> null | {rid, currentVersion, version, date, body, rawJson}
//   updater.download {rid, onEvent: channel, timeout = 120000} -> bytes rid
//     (Started {contentLength}, Progress {chunkLength}, Finished on the channel)
//   updater.install {rid, bytesRid} -> null; the bytes are used up
//   updater.download_and_install {rid, onEvent, timeout} -> null
#include <string>
#include <utility>
#include <vector>

#include "platform/app/events.hpp"

namespace platform::updater {

std::vector<std::pair<std::string, ShellCommand>> commands();

}  // namespace platform::updater

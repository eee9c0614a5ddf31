#pragma once
// The page's command calls: reading a call, and sending its answer back
// through the WebKit script-message reply on the main loop.
#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app/resolver_sink.hpp"
#include "platform/json/strict.hpp"

typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCContext JSCContext;

namespace platform::webview {

struct Call {
  std::string command;
  nlohmann::json args;  // an object
  // Repeated keys inside the values of the arguments, the arguments' object
  // as their root.
  json::Repeats repeated;
};

// Reads the text `{"cmd": name, "args": {...}}` that the bridge script posts.
// The error is the channel's own plain text for the page.
std::expected<Call, std::string> parse_call(std::string_view text);

// The envelope the bridge script reads: {"ok":true,"value":V} or {"ok":false,"error":E}.
std::string answer_text(bool ok, const nlohmann::ordered_json& value);

class ChannelSink final : public Resolver::Sink, public std::enable_shared_from_this<ChannelSink> {
 public:
  // Takes its own references to the reply and the message's script context.
  ChannelSink(WebKitScriptMessageReply* reply, JSCContext* context);
  ~ChannelSink() override;

  void settle(bool ok, nlohmann::json value) override;
  void settle_ordered(bool ok, nlohmann::ordered_json value) override;
  // Answered later from the main loop, so that a refusal made meanwhile on
  // the main thread (e.g. an unknown command) is what the page sees.
  void dropped() override;
  // The channel's own refusal; a plain text.
  void refuse(std::string text) { settle(false, std::move(text)); }

 private:
  std::atomic<bool> answered_{false};
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace platform::webview

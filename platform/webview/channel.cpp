/*
 * Turns the page's posted text into a Call and carries the answer back. ChannelSink keeps its own
 * references to the WebKit reply and the script context, and an atomic flag lets it answer at most
 * once. Every answer runs on the main loop, including the error sent when a sink is destroyed
 * unanswered, and that code also releases both references.
 */
#include "platform/webview/channel.hpp"

#include <webkit2/webkit2.h>

#include "platform/app/main_thread.hpp"
#include "platform/json/strict.hpp"

namespace platform::webview {

std::expected<Call, std::string> parse_call(std::string_view text) {
  auto message = json::parse_noting_repeats(text);
  if (!message) return std::unexpected("unreadable command call: " + message.error());
  nlohmann::json& value = message->value;
  // Only a command's own reader can tell whether a repeat inside one of its
  // arguments matters; repeats anywhere else refuse the call.
  Call call{.args = nlohmann::json::object(), .repeated = message->repeated.inside("args")};
  // A repeated "cmd" or a repeat at the root of args refuses the call; deeper repeats stay in
  // call.repeated for the command.
  for (const auto& stray : {message->repeated.outside("args"), call.repeated.here()})
    if (!stray.empty()) return std::unexpected("unreadable command call: " + json::duplicate_field(stray.first_key()));
  if (!value.is_object() || !value.contains("cmd") || !value["cmd"].is_string())
    return std::unexpected(std::string("unreadable command call: expected {\"cmd\": name, \"args\": object}"));
  call.command = value["cmd"].get<std::string>();
  // Without args the empty object stays; null, arrays and strings are refused just below.
  if (value.contains("args")) call.args = std::move(value["args"]);
  if (!call.args.is_object())
    return std::unexpected("invalid arguments for command " + call.command + ": expected a JSON object");
  return call;
}

std::string answer_text(bool ok, const nlohmann::ordered_json& value) {
  nlohmann::ordered_json answer{{"ok", ok}, {ok ? "value" : "error", value}};
  return json::dump(answer);
}

ChannelSink::ChannelSink(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(static_cast<JSCContext*>(g_object_ref(context))) {}

// The pointers are copied because the object is gone by the time the main loop runs the lambda.
ChannelSink::~ChannelSink() {
  if (answered_) return;
  auto* reply = reply_;
  auto* context = context_;
  post_to_main([reply, context] {
    webkit_script_message_reply_return_error_message(reply, Resolver::Sink::dropped_text);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
}

void ChannelSink::settle(bool ok, nlohmann::json value) { settle_ordered(ok, nlohmann::ordered_json(value)); }

void ChannelSink::settle_ordered(bool ok, nlohmann::ordered_json value) {
  // The first settle wins, from any thread; later settles, and the destructor, then do nothing.
  if (answered_.exchange(true)) return;
  auto* reply = reply_;
  auto* context = context_;
  try {
    post_to_main([reply, context, text = answer_text(ok, value)] {
      JSCValue* result = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  } catch (...) {
    answered_ = false;  // not answered after all: dropping the call still can
    throw;
  }
}

void ChannelSink::dropped() {
  // shared_from_this keeps the sink alive until the main loop runs the lambda, so the sink must be
  // owned by a shared_ptr.
  post_to_main([self = shared_from_this()] { self->settle(false, Resolver::Sink::dropped_text); });
}

}  // namespace platform::webview

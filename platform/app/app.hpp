#pragma once
// What the program's own code sees of the webview shell: answering a page
// call, emitting events to a window's page, the state store, the two
// directories and the restart request.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app/state_store.hpp"
#include "platform/json/strict.hpp"

namespace platform {

// One-shot answer to a page call. May be used from any thread; the answer
// reaches the page through the main loop. Dropping an unanswered resolver
// rejects the call with the channel's own text.
class Resolver {
 public:
  class Sink;
  Resolver() = default;
  explicit Resolver(std::shared_ptr<Sink> sink);
  Resolver(Resolver&&) noexcept;
  Resolver& operator=(Resolver&&) noexcept;
  ~Resolver();

  void resolve(nlohmann::json value);
  // For values written from a declared structure: keys keep their order.
  void resolve_ordered(nlohmann::ordered_json value);
  // The page sees `error` as the call's failure: an object or a string.
  void reject(nlohmann::json error);

 private:
  std::shared_ptr<Sink> sink_;
};

struct Invocation {
  std::string command;
  nlohmann::json args;  // always an object
  Resolver resolver;
  // Keys repeated inside argument values, rooted at the arguments' object;
  // the reader of that argument decides.
  json::Repeats repeated;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual StateStore& state() = 0;
  // Sends an event to the page of the window with this label; from any thread.
  virtual bool emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) = 0;
  // Asks the main loop to give the window the input focus; from any thread.
  virtual void focus_window(std::string_view label) = 0;
  virtual std::filesystem::path resource_dir() const = 0;
  // The XDG data directory joined with the identifier.
  virtual std::filesystem::path data_dir() const = 0;
  // Marks a restart and ends the event loop.
  virtual void request_restart() = 0;
};

// Program commands: return false for an unknown name (without answering).
using CommandHandler = std::function<bool(AppHandle&, Invocation)>;

}  // namespace platform

#pragma once
// Where a Resolver's answer goes. The shell's channel implements it; tests
// may implement it to observe what a command answers.
#include <nlohmann/json.hpp>

#include "platform/app/app.hpp"

namespace platform {

class Resolver::Sink {
 public:
  virtual ~Sink() = default;
  // Called at most once per Resolver, from any thread.
  virtual void settle(bool ok, nlohmann::json value) = 0;
  // A value whose key order matters; sinks that only inspect values may
  // take it as an ordinary one.
  virtual void settle_ordered(bool ok, nlohmann::ordered_json value) { settle(ok, nlohmann::json(value)); }
  // The Resolver went away unanswered.
  virtual void dropped() { settle(false, dropped_text); }

  static constexpr const char* dropped_text = "the command ended without an answer";
};

}  // namespace platform

#include "platform/app/resolver_sink.hpp"

namespace platform {

Resolver::Resolver(std::shared_ptr<Sink> sink) : sink_(std::move(sink)) {}
Resolver::Resolver(Resolver&&) noexcept = default;

Resolver& Resolver::operator=(Resolver&& other) noexcept {
  if (this != &other) {
    if (sink_) sink_->dropped();
    sink_ = std::move(other.sink_);
  }
  return *this;
}

Resolver::~Resolver() {
  if (sink_) sink_->dropped();
}

// A sink that fails to settle stays, so that the call is still reported
// dropped when the resolver goes.
void Resolver::resolve(nlohmann::json value) {
  if (!sink_) return;
  sink_->settle(true, std::move(value));
  sink_.reset();
}

void Resolver::resolve_ordered(nlohmann::ordered_json value) {
  if (!sink_) return;
  sink_->settle_ordered(true, std::move(value));
  sink_.reset();
}

void Resolver::reject(nlohmann::json error) {
  if (!sink_) return;
  sink_->settle(false, std::move(error));
  sink_.reset();
}

}  // namespace platform

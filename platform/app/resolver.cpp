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

void Resolver::resolve(nlohmann::json value) {
  if (auto sink = std::exchange(sink_, nullptr)) sink->settle(true, std::move(value));
}

void Resolver::resolve_ordered(nlohmann::ordered_json value) {
  if (auto sink = std::exchange(sink_, nullptr)) sink->settle_ordered(true, std::move(value));
}

void Resolver::reject(nlohmann::json error) {
  if (auto sink = std::exchange(sink_, nullptr)) sink->settle(false, std::move(error));
}

}  // namespace platform

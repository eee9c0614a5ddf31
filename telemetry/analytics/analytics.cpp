/*
 * Builds the producing side of analytics. start prepares the collect address, the installation id,
 * a session number and an HTTP client, then spawns one delivery task that shares the event queue
 * and the daily-active cell with the returned Analytics. record turns each valid record into an
 * event and tries to queue it without waiting. app_active records go through the day cell, so a
 * day's daily-active event is queued once unless its delivery fails. Closing the queue, on
 * destruction or move-assignment, lets the task send what is left and end.
 */
#include "telemetry/analytics/analytics.hpp"

#include <cstdlib>

#include "platform/http/client.hpp"
#include "platform/tasks/tasks.hpp"
#include "platform/url/url.hpp"
#include "telemetry/analytics/delivery.hpp"
#include "telemetry/analytics/event.hpp"
#include "telemetry/analytics/installation_id.hpp"

namespace analytics {
namespace {

std::optional<std::string> collect_address(const Endpoint& endpoint) {
  // A host that does not make a valid URL turns analytics off at start rather than failing on
  // every request.
  auto url = platform::url::Url::parse("https://" + endpoint.host + "/mp/collect");
  if (!url) return std::nullopt;
  url->append_query("measurement_id", endpoint.measurement_id);
  url->append_query("api_secret", endpoint.api_secret);
  return url->text();
}

std::optional<std::uint64_t> now_seconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before the epoch gives a negative count, which would wrap when made unsigned;
  // start gives up instead.
  if (since.count() < 0) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

}  // namespace

std::optional<Analytics> Analytics::start(const std::filesystem::path& data_dir, const Endpoint& endpoint) {
  if (std::getenv("ANALYTICS_OFF") != nullptr) return std::nullopt;
  auto address = collect_address(endpoint);
  if (!address) return std::nullopt;
  auto id = installation_id(data_dir);
  if (!id) return std::nullopt;
  auto session = now_seconds();
  if (!session) return std::nullopt;
  auto client = platform::http::Client::make({endpoint.time_limit, {}});
  if (!client) return std::nullopt;

  auto queue = std::make_shared<EventQueue>(queue_capacity);
  auto day = std::make_shared<DayCell>();
  auto task = std::make_shared<Delivery>(Delivery{std::move(*address), std::move(*client), queue,
                                                  ga_id(*id), *session, day});
  platform::tasks::spawn([task] { delivery_task(std::move(*task)); });
  return Analytics(std::move(queue), std::move(day));
}

Analytics& Analytics::operator=(Analytics&& other) noexcept {
  if (this != &other) {
    // The queue this object fed is closed first; otherwise its task would wait for ever on a queue
    // nobody sends to.
    if (sender_) sender_->close();
    sender_ = std::move(other.sender_);
    last_daily_active_ = std::move(other.last_daily_active_);
  }
  return *this;
}

Analytics::~Analytics() {
  if (sender_) sender_->close();
}

void Analytics::record(const diagnostics::Record& record) {
  if (!diagnostics::valid_record(record)) return;
  if (record.operation != "app_active") {
    try {
      sender_->try_send(payload(record, "assistant_" + record.operation));
    } catch (const std::exception&) {
      // An event that cannot be made is dropped like one that finds the queue full.
    }
    return;
  }
  // Held while the event is tried, so two threads cannot both queue today's.
  last_daily_active_->with([&](std::optional<std::uint64_t>& last) {
    // Adding eight hours before dividing by 86400 moves the day break to 16:00 UTC.
    const std::uint64_t day = utc8_day(record.time);
    if (last == day) return;
    if (sender_->try_send(payload(record, "assistant_daily_active"))) last = day;
  });
}

}  // namespace analytics

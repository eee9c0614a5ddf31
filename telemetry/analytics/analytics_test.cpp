/*
 * Drives Analytics end to end against a loopback HTTP service. Each test starts analytics on a
 * fresh per-test data directory, records events and reads back what the service received, in
 * order. The tests cover the request shape and exact body, how the analytics-id file turns
 * analytics on or off, the one stderr line per delivery, the 64-event bound while the endpoint
 * hangs, and the daily-active rule with its retry after a failed delivery.
 */
#include "telemetry/analytics/analytics.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/uuid/uuid.hpp"
#include "shell/diagnostics/diagnostics.hpp"
#include "telemetry/analytics/event.hpp"
#include "tests/services/loopback_service.hpp"

namespace analytics {
namespace {

using nlohmann::json;
using test_support::LoopbackService;

// 2026-12-16 10:00:00 UTC, 18:00 in UTC+8.
constexpr std::uint64_t morning = 1797415200;
constexpr std::uint64_t day_turns = morning + 6 * 3600;  // 16:00:00 UTC, midnight in UTC+8

// Fields in order are time, operation, result, code, stage and duration; the duration lets a test
// tell otherwise equal events apart.
diagnostics::Record record(std::string operation, std::uint64_t time = morning, std::uint64_t duration = 0) {
  return {time, std::move(operation), "success", "ok", "complete", duration};
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class AnalyticsTest : public testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("ANALYTICS_OFF");
    // The process id and test name keep parallel runs and separate tests from sharing an
    // analytics-id file.
    data_dir_ = std::filesystem::temp_directory_path() /
                ("ombrix-analytics-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(data_dir_);
  }
  void TearDown() override { std::filesystem::remove_all(data_dir_); }

  Endpoint endpoint(std::uint16_t port, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    // The secret holds a plus, a space, an ampersand and an equals sign, so the test can see they
    // are escaped in the query and come back whole as one parameter.
    return {"127.0.0.1:" + std::to_string(port), "G-TEST000001", "sec+ret key&x=1", limit};
  }

  static std::vector<std::string> names(const std::vector<json>& requests) {
    std::vector<std::string> out;
    // Each request carries exactly one event, so the first entry's name stands for the whole
    // request.
    for (const auto& r : requests) out.push_back(r["body"]["events"][0]["name"]);
    return out;
  }

  std::filesystem::path data_dir_;
};

// Standard error goes to a file for the life of the value.
class StderrCapture {
 public:
  StderrCapture() : path_(std::filesystem::temp_directory_path() / ("stderr-" + std::to_string(::getpid()))) {
    // Flushing before the descriptors are swapped keeps text buffered for the old stderr out of
    // the file.
    std::fflush(stderr);
    // The original descriptor 2 is kept so the destructor can put it back.
    saved_ = ::dup(2);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    std::filesystem::remove(path_);
  }
  // Waits until the captured text holds `count` lines.
  std::string lines(std::size_t count) {
    // Polls up to 200 times at 50 ms, about ten seconds, because the delivery task writes on its
    // own thread; on timeout the partial text is returned and the comparison fails.
    for (int i = 0; i < 200; ++i) {
      std::string text = read_file(path_);
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return read_file(path_);
  }

 private:
  std::filesystem::path path_;
  int saved_;
};

TEST_F(AnalyticsTest, OffWhenAnalyticsOffIsPresentEvenEmpty) {
  ::setenv("ANALYTICS_OFF", "", 1);
  // An empty value still makes getenv non-null, which is all start checks.
  EXPECT_FALSE(Analytics::start(data_dir_));
  ::unsetenv("ANALYTICS_OFF");
  // start returns before installation_id runs, so no data directory is created.
  EXPECT_FALSE(std::filesystem::exists(data_dir_));
}

TEST_F(AnalyticsTest, SendsOneRequestPerEventWithTheInstallationId) {
  LoopbackService service("collect", {{"status", 204}});
  // The session id is the start time in seconds, so it must lie between this reading and the one
  // taken after the requests.
  const auto before = static_cast<std::uint64_t>(std::time(nullptr));
  {
    auto analytics = Analytics::start(data_dir_, endpoint(service.port()));
    ASSERT_TRUE(analytics);
    analytics->record(record("app_start"));
    analytics->record({morning + 1, "pair", "error", "pair_failed", "pair", 812});
    analytics->record(record("setup_item"));  // outside the vocabulary: no event
    ASSERT_EQ(service.requests(2).size(), 2u);
  }
  const std::string id_text = read_file(data_dir_ / "analytics-id");
  // 36 characters is the hyphenated UUID text with no line feed after it.
  ASSERT_EQ(id_text.size(), 36u);
  auto id = platform::uuid::Uuid::parse(id_text);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->text(), id_text);  // lower case, no line feed

  // A second start keeps the installation id.
  auto again = Analytics::start(data_dir_, endpoint(service.port()));
  ASSERT_TRUE(again);
  again->record(record("app_exit"));
  auto seen = service.requests(3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(read_file(data_dir_ / "analytics-id"), id_text);

  const std::string client_id = ga_id(*id);
  for (const auto& request : seen) {
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["path"], "/mp/collect");
    EXPECT_TRUE(request["query"].get<std::string>().starts_with("?measurement_id=G-TEST000001&api_secret="));
    // The parsed parameter equals the raw secret, so the query escaped it rather than cutting it
    // at the ampersand.
    EXPECT_EQ(request["params"], json({{"measurement_id", "G-TEST000001"}, {"api_secret", "sec+ret key&x=1"}}));
    EXPECT_EQ(request["headers"]["content-type"], "application/json");
    // Only these three headers may be sent; any other fails and is named in the message.
    for (const auto& [name, value] : request["headers"].items())
      EXPECT_TRUE(name == "host" || name == "content-type" || name == "content-length") << name;
    EXPECT_EQ(request["body"]["client_id"], client_id);
  }
  const std::uint64_t session = seen[0]["body"]["events"][0]["params"]["session_id"];
  EXPECT_GE(session, before);
  EXPECT_LE(session, static_cast<std::uint64_t>(std::time(nullptr)));
  // The exact body pins key order, the fixed params, and timestamp_micros as the record time
  // morning + 1 multiplied by 1,000,000.
  EXPECT_EQ(seen[1]["body_text"],
            R"({"client_id":")" + client_id + R"(","events":[{"name":"assistant_pair","params":{"app_id":"ombrix-assistant",)"
            R"("app_version":"0.1.4","arch":"x86_64","duration_ms":812,"engagement_time_msec":1,"error_code":"pair_failed",)"
            R"("operation":"pair","os":"linux","result":"error","session_id":)" + std::to_string(session) +
            R"(,"stage":"pair"}}],"timestamp_micros":1797415201000000})");
  // The setup_item record never reached the service, so the three names are the three accepted
  // records in send order.
  EXPECT_EQ(names(seen), (std::vector<std::string>{"assistant_app_start", "assistant_pair", "assistant_app_exit"}));
}

TEST_F(AnalyticsTest, TheInstallationIdFileDecidesWhetherAnalyticsRuns) {
  // A closed port suffices, since start only prepares and no request has to succeed.
  test_support::ClosedPort closed;
  const std::string id = "6f1c2a9e-3b7d-4c1e-9a2b-0d4e5f6a7b8c";
  struct Case {
    const char* name;
    std::string content;
    bool on;
    bool kept;
  };
  // Text that trims and parses as a UUID in any accepted form is used and left unchanged; text
  // that does not parse turns analytics off and is also left; text that is not UTF-8 counts as
  // unreadable and is replaced by a new id.
  const Case cases[] = {
      {"own form", id, true, true},
      {"spaces and a line feed", "  " + id + " \n", true, true},
      {"upper case, braced", "{6F1C2A9E-3B7D-4C1E-9A2B-0D4E5F6A7B8C}", true, true},
      {"urn", "urn:uuid:" + id, true, true},
      {"32 digits", "6f1c2a9e3b7d4c1e9a2b0d4e5f6a7b8c", true, true},
      {"not a uuid", "hello", false, true},
      {"empty", "", false, true},
      {"not UTF-8", "\xff\xfe" + id, true, false},
  };
  for (const auto& c : cases) {
    write_file(data_dir_ / "analytics-id", c.content);
    // Each case overwrites the same file, so the cases share one directory and run in order.
    EXPECT_EQ(Analytics::start(data_dir_, endpoint(closed.port())).has_value(), c.on) << c.name;
    const std::string after = read_file(data_dir_ / "analytics-id");
    if (c.kept) {
      EXPECT_EQ(after, c.content) << c.name;
    } else {
      // A replaced file holds a freshly written 36-character id.
      EXPECT_EQ(after.size(), 36u) << c.name;
      EXPECT_TRUE(platform::uuid::Uuid::parse(after)) << c.name;
    }
  }
}

// A pipe without a writer would block a plain open for ever, at start-up on
// the main thread; a directory or a device cannot hold the id either.
TEST_F(AnalyticsTest, AnIdThatIsNoRegularFileNeitherBlocksNorRuns) {
  test_support::ClosedPort closed;
  const auto id_path = data_dir_ / "analytics-id";
  std::filesystem::create_directories(data_dir_);
  // With a fifo under the id name neither the read nor the non-blocking write succeeds, so start
  // returns none instead of waiting for a writer.
  ASSERT_EQ(::mkfifo(id_path.c_str(), 0600), 0);
  EXPECT_FALSE(Analytics::start(data_dir_, endpoint(closed.port())).has_value()) << "pipe";
  std::filesystem::remove(id_path);
  // A directory can be neither read as the id nor opened for writing, so analytics stays off.
  std::filesystem::create_directory(id_path);
  EXPECT_FALSE(Analytics::start(data_dir_, endpoint(closed.port())).has_value()) << "directory";
}

TEST_F(AnalyticsTest, WritesOneLinePerDelivery) {
  // The four replies give two plain status lines, a non-2xx status line (302 is reported, not
  // followed, since the redirect callback returns false) and send_failed for the request that gets
  // no answer.
  LoopbackService service("collect", {{"replies", {204, 302, 400, "none"}}});
  StderrCapture capture;
  // The 3-second limit bounds the wait on the unanswered fourth request.
  auto analytics = Analytics::start(data_dir_, endpoint(service.port(), std::chrono::seconds(3)));
  ASSERT_TRUE(analytics);
  for (const char* operation : {"app_start", "pair", "connect", "devices"}) analytics->record(record(operation));
  // Each line names the event and either the status or send_failed, never the address that holds
  // the secret.
  EXPECT_EQ(capture.lines(4),
            "analytics event=\"assistant_app_start\" status=204\n"
            "analytics event=\"assistant_pair\" status=302\n"
            "analytics event=\"assistant_connect\" status=400\n"
            "analytics event=\"assistant_devices\" send_failed\n");
}

TEST_F(AnalyticsTest, AtMost64EventsWaitWhileTheEndpointHangs) {
  LoopbackService service("collect", {{"replies", {"hold"}}});
  auto analytics = Analytics::start(data_dir_, endpoint(service.port()));
  ASSERT_TRUE(analytics);
  analytics->record(record("devices", morning, 0));
  ASSERT_EQ(service.requests(1).size(), 1u);  // in flight, unanswered
  // The first event has already left the queue, so these 100 fill the 64 slots and the other 36
  // are dropped.
  for (std::uint64_t i = 1; i <= 100; ++i) analytics->record(record("devices", morning, i));
  service.command("release 204");
  // 65 is the one in flight plus the 64 that waited; durations 65 to 100 never arrive.
  ASSERT_EQ(service.requests(65).size(), 65u);
  // Once drained, the queue accepts events again.
  analytics->record(record("devices", morning, 1000));
  auto seen = service.requests(66);
  ASSERT_EQ(seen.size(), 66u);
  for (std::uint64_t i = 0; i <= 64; ++i)
    EXPECT_EQ(seen[i]["body"]["events"][0]["params"]["duration_ms"], i);
  EXPECT_EQ(seen[65]["body"]["events"][0]["params"]["duration_ms"], 1000);
}

TEST_F(AnalyticsTest, DailyActiveOncePerUtc8Day) {
  LoopbackService service("collect", {{"status", 204}});
  auto analytics = Analytics::start(data_dir_, endpoint(service.port()));
  ASSERT_TRUE(analytics);
  analytics->record(record("app_active", morning));
  analytics->record(record("app_active", morning + 60));
  analytics->record(record("app_active", day_turns - 1));  // 15:59:59 UTC: still the same day
  analytics->record(record("app_active", day_turns));      // 16:00:00 UTC: the next one
  // Thirty minutes into the new day its event is already queued, so no third daily-active is sent.
  analytics->record(record("app_active", day_turns + 1800));
  // app_start does not pass through the day cell and is always sent.
  analytics->record(record("app_start"));
  auto seen = service.requests(3);
  EXPECT_EQ(names(seen),
            (std::vector<std::string>{"assistant_daily_active", "assistant_daily_active", "assistant_app_start"}));
  ASSERT_EQ(seen.size(), 3u);
  // The second daily-active carries the time of the record that opened the new day.
  EXPECT_EQ(seen[1]["body"]["timestamp_micros"], day_turns * 1'000'000);
  EXPECT_EQ(seen[1]["body"]["events"][0]["params"]["operation"], "app_active");
}

TEST_F(AnalyticsTest, AFailedDailyActiveIsQueuedAgainThatDay) {
  // Only the first request, the first daily-active, is refused; every later one is answered 204.
  LoopbackService service("collect", {{"replies", {400, 204, 204, 204, 204}}});
  auto analytics = Analytics::start(data_dir_, endpoint(service.port()));
  ASSERT_TRUE(analytics);
  // Each app_start is delivered after the event before it has been settled.
  auto step = [&](std::uint64_t time, std::size_t requests) {
    analytics->record(record("app_active", time));
    analytics->record(record("app_start"));
    // When the app_start request is seen, finish_delivery for the daily-active before it has
    // already run, so the next app_active finds the day reset or still set as the reply decided.
    return service.requests(requests);
  };
  step(morning, 2);                 // answered 400: not delivered
  step(morning + 60, 4);            // so queued again, and delivered
  auto seen = step(morning + 120, 5);  // delivered already today: not again
  EXPECT_EQ(names(seen), (std::vector<std::string>{"assistant_daily_active", "assistant_app_start",
                                                   "assistant_daily_active", "assistant_app_start",
                                                   "assistant_app_start"}));
}

TEST_F(AnalyticsTest, TheDiagnosticsLogHandsOverEveryRecordItAccepts) {
  LoopbackService service("collect", {{"status", 204}});
  // The log forwards each record it accepts to the analytics value it holds.
  diagnostics::Diagnostics log(data_dir_);
  log.set_analytics(Analytics::start(data_dir_, endpoint(service.port())));
  log.record("setup_item", "success", std::nullopt, 5);  // dropped by the log: no event
  log.record("pair", "error", diagnostics::AppError("pair_failed", "pair", "配对失败", true), 812);
  log.record("app_start", "success", std::nullopt, 0);
  auto seen = service.requests(2);
  EXPECT_EQ(names(seen), (std::vector<std::string>{"assistant_pair", "assistant_app_start"}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["body"]["events"][0]["params"]["error_code"], "pair_failed");
  // The setup_item record left no log entry either, so the log's filter and the event filter agree
  // here.
  EXPECT_EQ(log.entries().size(), 2u);
}

}  // namespace
}  // namespace analytics

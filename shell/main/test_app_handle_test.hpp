#pragma once
// A webview-free AppHandle for calling the command table in tests, and a
// resolver sink that hands the answer to the test thread.
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app/app.hpp"
#include "platform/app/resolver_sink.hpp"
#include "shell/main/command_table.hpp"
#include "tests/support/temp_dir.hpp"

namespace shell::testing {

class TestAppHandle : public platform::AppHandle {
 public:
  explicit TestAppHandle(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}
  platform::StateStore& state() override { return state_; }
  bool emit_to(std::string_view, std::string_view, const nlohmann::json&) override { return false; }
  void focus_window(std::string_view) override {}
  std::filesystem::path resource_dir() const override { return data_dir_; }
  std::filesystem::path data_dir() const override { return data_dir_; }
  void request_restart() override {}

 private:
  std::filesystem::path data_dir_;
  platform::StateStore state_;
};

struct Answer {
  bool ok = false;
  nlohmann::json value;
};

class PromiseSink : public platform::Resolver::Sink {
 public:
  void settle(bool ok, nlohmann::json value) override { promise_.set_value({ok, std::move(value)}); }
  std::future<Answer> future() { return promise_.get_future(); }

 private:
  std::promise<Answer> promise_;
};

struct Call {
  bool handled = false;
  std::future<Answer> answer;

  // The answer, however the command gave it; a command that never answers fails the wait.
  Answer wait() {
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return {false, "no answer"};
    return answer.get();
  }
};

// `repeated`: the keys the channel saw repeated inside the arguments.
inline Call invoke(platform::AppHandle& app, std::string command, nlohmann::json args = nlohmann::json::object(),
                   platform::json::Repeats repeated = {}) {
  auto sink = std::make_shared<PromiseSink>();
  Call call{.answer = sink->future()};
  call.handled = dispatch_command(app, platform::Invocation{std::move(command), std::move(args),
                                                            platform::Resolver(sink), std::move(repeated)});
  return call;
}

}  // namespace shell::testing

/*
 * Checks the lifecycle handlers against RecordingApp, a test handle that keeps every emit_to call
 * and focused label instead of discarding them. Menu ids must match exactly, a later launch
 * focuses main whatever its arguments, and exit is recorded only once a runtime is registered.
 */
#include "shell/main/lifecycle.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "device/runtime.hpp"
#include "shell/main/test_app_handle_test.hpp"

namespace {

struct RecordingApp : shell::testing::TestAppHandle {
  using TestAppHandle::TestAppHandle;
  std::vector<std::tuple<std::string, std::string, nlohmann::json>> emitted;
  std::vector<std::string> focused;
  // Reports delivery so the handler sees a successful emit.
  bool emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) override {
    emitted.emplace_back(label, event, payload);
    return true;
  }
  void focus_window(std::string_view label) override { focused.emplace_back(label); }
};

TEST(Lifecycle, OnlyCheckUpdatesIsEmitted) {
  ombrix::test::TempDir dir;
  RecordingApp app(dir.path());
  // Only the last id matches exactly; the about id, trailing space, case change and empty id must
  // emit nothing.
  for (const char* id : {"__about__", "check-updates ", "Check-Updates", "", "check-updates"})
    shell::handle_menu_event(app, platform::MenuEvent{id});
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_EQ(app.emitted[0], std::make_tuple(std::string("main"), std::string("check-updates"), nlohmann::json()));
}

TEST(Lifecycle, LaterLaunchFocusesMain) {
  ombrix::test::TempDir dir;
  RecordingApp app(dir.path());
  shell::focus_main_window(app, {"/usr/bin/ombrix-assistant", "--x"}, "/tmp");
  EXPECT_EQ(app.focused, std::vector<std::string>{"main"});
}

TEST(Lifecycle, ExitIsRecordedOnce) {
  ombrix::test::TempDir temp_dir;
  const auto dir = temp_dir.path();
  RecordingApp app(dir);
  // The first exit finds no runtime and the ready event records nothing, so the single entry comes
  // from the second exit.
  shell::handle_run_event(app, platform::RunEvent{platform::RunEvent::Kind::exit});  // nothing registered yet
  auto runtime = std::make_shared<device::Runtime>(dir / "adb", dir);
  app.state().manage(runtime);
  shell::handle_run_event(app, platform::RunEvent{platform::RunEvent::Kind::ready});
  shell::handle_run_event(app, platform::RunEvent{platform::RunEvent::Kind::exit});
  auto entries = runtime->diagnostics.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].operation, "app_exit");
  EXPECT_EQ(entries[0].result, "success");
}

}  // namespace

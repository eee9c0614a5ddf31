/*
 * Tests open_brand_link against a shell script placed first on PATH, which writes its argument
 * count and arguments to the calls file and exits with FAKE_OPENER_STATUS, or kills itself when
 * FAKE_OPENER_SIGNAL is set. Each test then reads the calls file and the in-memory diagnostics
 * entries; the fixture puts PATH back when it is destroyed.
 */
#include "shell/main/brand_links.hpp"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "shell/main/test_app_handle_test.hpp"

namespace shell {
namespace {

// Puts a fake opener first on the search path: it writes its arguments to a
// file and ends with the status the test asks for.
class BrandLinks : public ::testing::Test {
 protected:
  // PATH is saved before bin is put in front of it, and both fake variables are cleared so that a
  // value left in the environment cannot change the exit.
  BrandLinks() : old_path_(getenv("PATH") ? getenv("PATH") : "") {
    std::filesystem::create_directory(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << calls.string()
                                    << "\"\n[ -n \"$FAKE_OPENER_SIGNAL\" ] && kill -KILL $$\nexit \"${FAKE_OPENER_STATUS:-0}\"\n";
    // Without the execute bit the script could not be spawned.
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    setenv("PATH", (bin.string() + ":" + old_path_).c_str(), 1);
    unsetenv("FAKE_OPENER_STATUS");
    unsetenv("FAKE_OPENER_SIGNAL");
  }
  ~BrandLinks() override { setenv("PATH", old_path_.c_str(), 1); }

  std::string opened() {
    std::stringstream text;
    text << std::ifstream(calls).rdbuf();
    return text.str();
  }

  // Members are initialized in declaration order, so each path is built from one declared above
  // it.
  ombrix::test::TempDir temp_dir;
  std::filesystem::path dir = temp_dir.path();
  std::filesystem::path bin = dir / "bin";
  std::filesystem::path calls = dir / "calls";
  diagnostics::Diagnostics log{dir};

 private:
  std::string old_path_;
};

TEST_F(BrandLinks, OpensTheAddressAndRecordsTheTarget) {
  ASSERT_TRUE(open_brand_link(log, "download"));
  const auto address = opened();
  // The first line is the argument count, 1, so the address reaches the opener as a single
  // argument.
  EXPECT_TRUE(address.starts_with("1\nhttps://")) << address;
  EXPECT_TRUE(address.ends_with("/zh/#download\n")) << address;
  ASSERT_EQ(log.entries().size(), 1u);
  const auto record = log.entries()[0];
  EXPECT_EQ(std::tie(record.operation, record.result, record.code, record.stage, record.duration_ms),
            std::make_tuple("brand_download", "success", "ok", "complete", 0));
}

TEST_F(BrandLinks, EachTargetHasItsPage) {
  for (const char* target : {"docs", "community", "website"}) ASSERT_TRUE(open_brand_link(log, target)) << target;
  EXPECT_TRUE(brand_link("docs")->address.ends_with("/zh/guide/activation-tool"));
  EXPECT_TRUE(brand_link("website")->address.ends_with("/zh/"));
  std::vector<std::string> words;
  for (const auto& record : log.entries()) words.push_back(record.operation);
  EXPECT_EQ(words, (std::vector<std::string>{"brand_docs", "brand_community", "brand_website"}));
}

TEST_F(BrandLinks, AnUnknownTargetStartsNothing) {
  for (const char* target : {"Docs", "docs ", "", "https://example.com"}) {
    auto answer = open_brand_link(log, target);
    ASSERT_FALSE(answer) << target;
    EXPECT_EQ(answer.error(), "无效的品牌入口");
  }
  // No calls file means the opener was never started.
  EXPECT_FALSE(std::filesystem::exists(calls));
  EXPECT_TRUE(log.entries().empty());
}

TEST_F(BrandLinks, AFailedOpenerIsReportedAndNotRecorded) {
  setenv("FAKE_OPENER_STATUS", "4", 1);
  EXPECT_EQ(open_brand_link(log, "website").error(), "无法打开浏览器，请稍后重试");
  unsetenv("FAKE_OPENER_STATUS");
  setenv("FAKE_OPENER_SIGNAL", "1", 1);
  // The script kills itself, so the opener ends without an exit status.
  EXPECT_EQ(open_brand_link(log, "website").error(), "无法打开浏览器，请稍后重试");
  unsetenv("FAKE_OPENER_SIGNAL");
  std::filesystem::remove(bin / "xdg-open");
  // With the script removed and PATH holding only bin, the opener cannot be found, which must fail
  // as well.
  setenv("PATH", bin.c_str(), 1);
  EXPECT_EQ(open_brand_link(log, "website").error(), "无法打开浏览器，请稍后重试");
  EXPECT_TRUE(log.entries().empty());
}

}  // namespace
}  // namespace shell

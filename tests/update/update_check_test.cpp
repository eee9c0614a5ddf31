// The update check against a loopback update server.
#include <gtest/gtest.h>

#include "platform/updater/updater.hpp"
#include "tests/update/update_server.hpp"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using nlohmann::json;
using platform::updater::check;
using platform::updater::Settings;

// The path the endpoint template in settings() must expand to; every route in these tests is
// served here.
constexpr const char* check_path = "/api/v1/updates/assistant/linux/x86_64/0.1.4";
// Passed to the check and expected verbatim in the request the server records.
const platform::http::Headers page_headers{{"accept-language", "en-US"}, {"x-installation-id", "abc_1234"}};

class UpdateCheck : public ::testing::Test {
 protected:
  // A single endpoint on the loopback server. The {{...}} placeholders are filled in by the check,
  // and the query string must reach the server unchanged.
  Settings settings(std::string path = "/api/v1/updates/assistant/{{target}}/{{arch}}/{{current_version}}") {
    return Settings{.endpoints = {"https://" + server.origin() + path + "?channel=official"},
                    .pubkey = update_test::encoded_public_key(),
                    .require_signed_version = true,
                    .current_version = "0.1.4"};
  }
  // Serves body, serialised, as a 200 reply at check_path.
  void manifest(const json& body) { server.routes({{check_path, {{"status", 200}, {"body", body.dump()}}}}); }
  auto run() { return check(settings(), page_headers, 15s); }

  // A url plus a signature field; without the signature the check fails, as
  // FailsOnABadReplyOrManifest shows.
  static json entry(const std::string& url) { return {{"url", url}, {"signature", "c2ln"}}; }

  update_test::UpdateServer server;
};

// The outer result says whether the check worked and the inner one whether an update is offered:
// 204 means it worked with no update.
TEST_F(UpdateCheck, AsksTheServerWithThePageHeadersAndTakes204AsNoUpdate) {
  server.routes({{check_path, {{"status", 204}}}});
  auto result = run();
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(*result);

  // requests(1) waits for the one request; at(0) throws if none arrived.
  auto seen = server.requests(1).at(0);
  EXPECT_EQ(seen["method"], "GET");
  EXPECT_EQ(seen["path"], check_path);
  EXPECT_EQ(seen["query"], "channel=official");
  EXPECT_EQ(seen["headers"]["accept"], "application/json");
  EXPECT_EQ(seen["headers"]["accept-language"], "en-US");
  EXPECT_EQ(seen["headers"]["x-installation-id"], "abc_1234");
  EXPECT_FALSE(seen["headers"]["user-agent"].get<std::string>().empty());
}

TEST_F(UpdateCheck, PercentEncodedVariablesAreFilledInToo) {
  server.routes({{check_path, {{"status", 204}}}});
  // Both %7B%7B and lower-case %7b%7b stand for {{, and the filled-in path must still equal
  // check_path.
  auto result = check(settings("/api/v1/updates/assistant/%7B%7Btarget%7D%7D/{{arch}}/%7b%7bcurrent_version%7d%7d"),
                      page_headers, 15s);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(server.requests(1).at(0)["path"], check_path);
}

TEST_F(UpdateCheck, OffersOnlyANewerVersion) {
  struct Case {
    json manifest;
    const char* offered;  // nullptr: no update
  };
  const json platforms = {{"linux-x86_64-appimage", entry("https://127.0.0.1/a")}};
  // With 0.1.4 current: 0.1.3 is older, and v0.1.4 or 0.1.4+build.7 count as equal. 0.1.5-rc.1 is
  // newer, repeated leading v's are dropped, and "name" serves when "version" is absent. 0.10.0
  // beats 0.1.4 numerically, and a top-level url and signature stand in for platforms.
  const Case cases[] = {
      {{{"version", "0.1.3"}, {"platforms", platforms}}, nullptr},
      {{{"version", "v0.1.4"}, {"platforms", platforms}}, nullptr},
      {{{"version", "0.1.4+build.7"}, {"platforms", platforms}}, nullptr},
      {{{"version", "0.1.5-rc.1"}, {"platforms", platforms}}, "0.1.5-rc.1"},
      {{{"version", "vv0.2.0"}, {"platforms", platforms}}, "0.2.0"},
      {{{"name", "v0.10.0"}, {"platforms", platforms}}, "0.10.0"},
      {{{"version", "1.0.0"}, {"url", "https://127.0.0.1/top"}, {"signature", "c2ln"}}, "1.0.0"},
  };
  for (const auto& c : cases) {
    manifest(c.manifest);
    auto result = run();
    ASSERT_TRUE(result) << c.manifest.dump() << ": " << result.error();
    if (!c.offered) {
      EXPECT_FALSE(*result) << c.manifest.dump();
      continue;
    }
    ASSERT_TRUE(*result) << c.manifest.dump();
    EXPECT_EQ((*result)->manifest.version.text(), c.offered);
    // raw holds the manifest exactly as served.
    EXPECT_EQ((*result)->manifest.raw, c.manifest);
  }
}

// With both present, the "-appimage" key wins over the plain linux-x86_64 key; notes, pub_date and
// the page headers come back unchanged.
TEST_F(UpdateCheck, PrefersThePackageKindKeyAndHandsOverNotesAndDate) {
  manifest({{"version", "0.2.0"},
            {"notes", "Faster pairing\n\nFixes"},
            {"pub_date", "2026-12-01T08:30:00.5+08:00"},
            {"platforms",
             {{"linux-x86_64", entry("https://127.0.0.1/plain")},
              {"linux-x86_64-appimage", entry("https://127.0.0.1/appimage")},
              {"windows-x86_64", entry("https://127.0.0.1/exe")}}}});
  auto result = run();
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->manifest.url, "https://127.0.0.1/appimage");
  EXPECT_EQ((*result)->manifest.notes, "Faster pairing\n\nFixes");
  EXPECT_EQ((*result)->manifest.pub_date, "2026-12-01T08:30:00.5+08:00");
  EXPECT_EQ((*result)->headers, page_headers);

  // Without the "-appimage" key the plain key is used.
  manifest({{"version", "0.2.0"}, {"platforms", {{"linux-x86_64", entry("https://127.0.0.1/plain")}}}});
  result = run();
  ASSERT_TRUE(result && *result);
  EXPECT_EQ((*result)->manifest.url, "https://127.0.0.1/plain");
}

TEST_F(UpdateCheck, FailsOnABadReplyOrManifest) {
  const json other_platforms = {{"darwin-aarch64", entry("https://127.0.0.1/a")}};
  const json good = {{"linux-x86_64", entry("https://127.0.0.1/a")}};
  // The s suffix keeps the embedded NUL; a plain literal would end at it.
  const std::string cut_url = "https://127.0.0.1/a\0/b"s;  // curl would see only "https://127.0.0.1/a"
  // Each of these fails the whole check. A missing platform key fails even for an older version,
  // 30 February is no date, and "0.2" lacks a part.
  const std::pair<const char*, json> manifests[] = {
      {"no platform key, older version", {{"version", "0.1.0"}, {"platforms", other_platforms}}},
      {"no platform key, newer version", {{"version", "0.2.0"}, {"platforms", other_platforms}}},
      {"entry without signature", {{"version", "0.2.0"}, {"platforms", {{"linux-x86_64", {{"url", "u"}}}}}}},
      {"top level without signature", {{"version", "0.2.0"}, {"url", "https://127.0.0.1/a"}}},
      {"unparsable pub_date", {{"version", "0.2.0"}, {"pub_date", "2026-02-30T00:00:00Z"}, {"platforms", good}}},
      {"version off the grammar", {{"version", "0.2"}, {"platforms", good}}},
      {"no version at all", {{"platforms", good}}},
      {"NUL in the entry's url", {{"version", "0.2.0"}, {"platforms", {{"linux-x86_64", entry(cut_url)}}}}},
      {"NUL in the top-level url", {{"version", "0.2.0"}, {"url", cut_url}, {"signature", "c2ln"}}},
  };
  for (const auto& [why, body] : manifests) {
    manifest(body);
    EXPECT_FALSE(run()) << why;
  }
  // A manifest that is fine but for one value nested 50,000 deep (100 KB).
  const std::string deep = R"({"version":"0.2.0","url":"https://127.0.0.1/a","signature":"c2ln","x":)" +
                           std::string(50000, '[') + std::string(50000, ']') + "}";
  // Replies refused before any manifest is used: non-JSON, excessive nesting, a duplicated key, a
  // 500, and a 302 that is not followed.
  const std::pair<const char*, json> replies[] = {
      {"not JSON", {{"status", 200}, {"body", "<html>"}}},
      {"nested too deep", {{"status", 200}, {"body", deep}}},
      {"repeated key", {{"status", 200}, {"body", R"({"version":"0.2.0","version":"0.3.0","url":"u","signature":"s"})"}}},
      {"server error", {{"status", 500}}},
      {"redirect", {{"status", 302}}},
  };
  for (const auto& [why, route] : replies) {
    server.routes({{check_path, route}});
    EXPECT_FALSE(run()) << why;
  }
}

TEST_F(UpdateCheck, RefusesHeadersThatWouldAddLines) {
  server.routes({{check_path, {{"status", 204}}}});
  // A CR LF in a value or a blank in a name makes the check fail.
  EXPECT_FALSE(check(settings(), {{"x-installation-id", "a\r\nx-evil: 1"}}, 15s));
  EXPECT_FALSE(check(settings(), {{"bad name", "v"}}, 15s));
  // With count 0 and no wait this returns at once; an empty list shows neither refused check sent
  // a request.
  EXPECT_TRUE(server.requests(0, 0ms).empty());
}

}  // namespace

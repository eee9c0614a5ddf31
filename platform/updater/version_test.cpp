/*
 * Checks version precedence against an ordered list, and that build metadata affects equality but
 * not ordering. It also checks which texts parse_version refuses and which timestamps
 * valid_rfc3339 accepts.
 */
#include "platform/updater/version.hpp"

#include <gtest/gtest.h>

#include "platform/updater/manifest.hpp"

namespace {

using platform::updater::parse_version;

TEST(UpdateVersion, FollowsSemanticVersionPrecedence) {
  // Each is lower than the next.
  const char* ordered[] = {"0.1.3",         "0.1.4-alpha",   "0.1.4-alpha.1", "0.1.4-alpha.beta", "0.1.4-beta",
                           "0.1.4-beta.2",  "0.1.4-beta.11", "0.1.4-rc.1",    "0.1.4",            "0.1.10",
                           "0.2.0",         "1.0.0",         "10.0.0"};
  // Only adjacent pairs are compared, each expected strictly lower than the next.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    auto low = parse_version(ordered[i]), high = parse_version(ordered[i + 1]);
    ASSERT_TRUE(low && high) << ordered[i] << " / " << ordered[i + 1];
    EXPECT_LT(*low, *high) << ordered[i] << " < " << ordered[i + 1];
  }
  // Leading "v"s are stripped and <=> ignores the build, while == compares it.
  EXPECT_EQ(*parse_version("vv1.2.3+7") <=> *parse_version("1.2.3+8"), std::strong_ordering::equal);
  EXPECT_NE(*parse_version("1.2.3+7"), *parse_version("1.2.3+8"));
  EXPECT_EQ(parse_version("v1.2.3-rc.1+b.5")->text(), "1.2.3-rc.1+b.5");
}

TEST(UpdateVersion, RefusesTextsOffTheGrammar) {
  // A capital V, surrounding spaces and non-ASCII letters are off the grammar, and the last number
  // overflows unsigned long long.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3+", "1.2.3-a..b",
                           "1.2.3 ", " 1.2.3", "V1.2.3", "1.2.x", "1.2.3-ä", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_version(text)) << '"' << text << '"';
}

TEST(UpdateVersion, ReadsRfc3339Timestamps) {
  // Lower-case t and z, a second of 60, fractional seconds, offsets and a space separator are
  // accepted. 2025-02-29 is refused because 2025 is not a leap year.
  for (const char* good : {"2026-12-16T02:44:56Z", "2026-12-16t02:44:56z", "2024-02-29T23:59:60.123456+08:00",
                           "2026-01-01 00:00:00-05:30"})
    EXPECT_TRUE(platform::updater::valid_rfc3339(good)) << good;
  for (const char* bad : {"2026-12-16", "2026-12-16T02:44:56", "2025-02-29T00:00:00Z", "2026-13-01T00:00:00Z",
                          "2026-12-16T24:00:00Z", "2026-12-16T02:44:56.Z", "2026-12-16T02:44:56+0800",
                          "2026-12-16T02:44:56Z ", "Tue, 16 Dec 2026 02:44:56 GMT"})
    EXPECT_FALSE(platform::updater::valid_rfc3339(bad)) << bad;
}

}  // namespace

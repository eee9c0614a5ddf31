/*
 * Checks Url: host() gives the host as written, without user info or port but with IPv6 brackets
 * kept, or nullopt for an empty authority. parse refuses empty and non-URL text, and append_query
 * adds form-encoded pairs in call order.
 */
#include "platform/url/url.hpp"

#include <gtest/gtest.h>

namespace platform::url {
namespace {

TEST(Url, GivesTheHostAsAUrlWritesIt) {
  EXPECT_EQ(Url::parse("https://key@feedback.example:8443/6")->host(), "feedback.example");
  EXPECT_EQ(Url::parse("https://key@[::1]/6")->host(), "[::1]");
  EXPECT_EQ(Url::parse("file:///tmp/x")->host(), std::nullopt);
  EXPECT_FALSE(Url::parse("not a url"));
  EXPECT_FALSE(Url::parse(""));
}

TEST(Url, AppendsFormEncodedPairsInOrder) {
  auto url = Url::parse("https://collect.example/mp/collect");
  ASSERT_TRUE(url);
  url->append_query("measurement_id", "G-AB12CD34EF");
  url->append_query("api_secret", "a b+c&d=é");
  const std::string text = url->text();
  ASSERT_TRUE(text.starts_with("https://collect.example/mp/collect?measurement_id=G-AB12CD34EF&api_secret="));
  // Percent-escapes compare without regard to case.
  std::string secret = text.substr(text.find("api_secret=") + 11);
  // Upper-casing the whole tail, letters too, gives A+B: the space becomes '+', while '+', '&',
  // '=' and é are escaped.
  for (auto& c : secret) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(secret, "A+B%2BC%26D%3D%C3%A9");
}

}  // namespace
}  // namespace platform::url

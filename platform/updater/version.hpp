#pragma once
// Semantic versions as update servers announce them: "1.2.3-beta.1+build",
// leading "v" characters tolerated.
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::updater {

struct Version {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers
  std::string build;                    // ignored by precedence

  // Precedence: pre-releases below their release, identifiers compared
  // numerically when both are numbers, numbers below words.
  std::strong_ordering operator<=>(const Version& other) const;
  bool operator==(const Version& other) const;  // precedence and build alike

  std::string text() const;
};

std::string_view strip_v(std::string_view text);

// Leading "v" characters are skipped; anything else off the grammar is refused.
std::optional<Version> parse_version(std::string_view text);

}  // namespace platform::updater

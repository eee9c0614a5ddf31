/*
 * Feeds system_locale a map-backed lookup per case. The cases show an empty LC_ALL passed over,
 * LANGUAGE winning with only its first entry even when empty, encodings and modifiers cut off, C
 * kept as is, and values failing the UTF-8 check skipped.
 */
#include "shell/main/system_locale.hpp"

#include <map>

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(SystemLocale, TakesTheFirstUsableVariable) {
  using Env = std::map<std::string, std::string>;
  const std::pair<Env, std::optional<std::string>> cases[] = {
      {{}, std::nullopt},
      {{{"LC_ALL", ""}, {"LANG", "de_DE.UTF-8"}}, "de-DE"},
      {{{"LANGUAGE", "en_GB:zh_CN"}, {"LANG", "de_DE.UTF-8"}}, "en-GB"},
      {{{"LANGUAGE", ":zh_CN"}, {"LANG", "de_DE"}}, ""},
      {{{"LANGUAGE", ""}, {"LC_MESSAGES", "sr_RS@latin"}, {"LANG", "de_DE"}}, "sr-RS"},
      {{{"LC_ALL", "C.UTF-8"}}, "C"},
      {{{"LC_ALL", "zh_Hant_TW.Big5@x"}}, "zh-Hant-TW"},
      {{{"LANGUAGE", "fr_\xFF"}, {"LC_ALL", "pt_BR"}}, "pt-BR"},
      {{{"LANG", "\xC0\xAF"}}, std::nullopt},
  };
  for (const auto& [env, tag] : cases) {
    auto lookup = [&](const char* name) -> const char* {
      auto found = env.find(name);
      return found == env.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(system_locale(lookup), tag) << (tag ? *tag : "null");
  }
}

}  // namespace
}  // namespace shell

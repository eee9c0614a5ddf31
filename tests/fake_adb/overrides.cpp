/*
 * Lets the description's "overrides" list answer a call before the phone model does. Each rule
 * names the argument words it matches, either exactly or as a prefix, and the reply to give. Rules
 * are tried in list order, and the first rule that matches and is still active wins. The "skip"
 * and "times" counters are decremented inside the description itself, so a rule's state carries
 * over to the next run only when the caller saves the description.
 */
#include <algorithm>
#include <cctype>

#include "call.hpp"

namespace fake_adb {
namespace {

// With "prefix" set, args ["shell","getprop"] match ["shell","getprop","ro.x"] but not ["shell"];
// the size check keeps std::equal from reading past the end of args.
bool matches(const Json& rule, const std::vector<std::string>& args) {
  const auto wanted = rule.at("args").get<std::vector<std::string>>();
  if (rule.value("prefix", false)) {
    return wanted.size() <= args.size() && std::equal(wanted.begin(), wanted.end(), args.begin());
  }
  return wanted == args;
}

// Non-hex characters are dropped and the remaining digits are taken in pairs, so "0a 1B" gives the
// bytes 0x0a and 0x1b; a final unpaired digit is discarded.
std::string from_hex(const std::string& hex) {
  std::string bytes;
  std::string digits;
  for (char c : hex) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    if (digits.size() == 2) {
      bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
      digits.clear();
    }
  }
  return bytes;
}

// Output pieces are appended in a fixed order: plain text, hex bytes, the fixed junk bytes, then
// that many 'x' characters.
Reply reply_of(const Json& rule) {
  Reply reply;
  reply.out = rule.value("stdout", "");
  if (rule.contains("stdout_hex")) reply.out += from_hex(rule["stdout_hex"].get<std::string>());
  if (rule.value("garbage", false)) reply.out += std::string("ok \xff\xfe bad \xc3( \xe2\x82 end", 19);
  reply.out += std::string(rule.value("stdout_bytes", std::size_t{0}), 'x');
  reply.err = rule.value("stderr", "");
  reply.err += std::string(rule.value("stderr_bytes", std::size_t{0}), 'e');
  reply.exit = rule.value("exit", 0);
  if (rule.contains("signal")) reply.signal = rule["signal"].get<int>();
  reply.delay_ms = rule.value("delay_ms", 0L);
  reply.never_exit = rule.value("never_exit", false);
  return reply;
}

}  // namespace

std::optional<Reply> override_for(Json& description, const std::vector<std::string>& args) {
  if (!description.contains("overrides")) return std::nullopt;
  for (Json& rule : description["overrides"]) {
    if (!matches(rule, args)) continue;
    // "skip": the first N matching calls behave as without the rule.
    if (int skip = rule.value("skip", 0); skip > 0) {
      rule["skip"] = skip - 1;
      continue;
    }
    // "times": the rule answers at most N calls, then stands aside.
    if (rule.contains("times")) {
      const int times = rule["times"].get<int>();
      // An exhausted rule no longer answers, but it stays in the list.
      if (times <= 0) continue;
      rule["times"] = times - 1;
    }
    return reply_of(rule);
  }
  return std::nullopt;
}

}  // namespace fake_adb

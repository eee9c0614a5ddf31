#pragma once
// Texts full of repeated keys, for the readers that parse what others send,
// and the memory a reader may need for one of them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::json::testing {

struct HeavyText {
  std::string name;
  std::string text;  // one JSON value, to be placed where a reader ignores it
};

inline std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A member list `"k":1,"k":1,...` of about `bytes` bytes.
inline std::string members(const std::string& key, std::size_t bytes) {
  const std::string one = "\"" + key + "\":1,";
  std::string list = repeated(one, bytes / one.size() + 1);
  list.pop_back();
  return list;
}

inline std::string nested(std::size_t depth, const std::string& key, const std::string& inner) {
  return repeated("{\"" + key + "\":", depth) + inner + std::string(depth, '}');
}

// One array of `[[…{"a":0,"a":0}…]]` chains, each `depth` arrays deep, of about `bytes` bytes.
inline std::string chains(std::size_t depth, std::size_t bytes) {
  const std::string chain = std::string(depth, '[') + R"({"a":0,"a":0})" + std::string(depth, ']');
  return "[" + repeated(chain + ",", bytes / (chain.size() + 1)) + chain + "]";
}

inline std::vector<HeavyText> repeat_heavy_texts() {
  constexpr std::size_t mib = 1 << 20;
  const std::string long_key(100, 'k');
  return {
      {"flat, short key, 1 MiB", "{" + members("a", mib) + "}"},
      {"flat, long key, 1 MiB", "{" + members(std::string(1000, 'k'), mib) + "}"},
      {"10,000 repeats under 100 levels of long keys",
       nested(100, long_key, "{" + members(long_key, 10'000 * (long_key.size() + 4)) + "}")},
      {"many objects with a repeat each under one long key, 1 MiB",
       "{\"" + std::string(100'000, 'p') + "\":[" + repeated(R"({"a":1,"a":1},)", mib / 14) + "{}]}"},
      {"a repeat at every one of 120 levels, long keys",
       repeated("{\"" + long_key + "\":1,\"" + long_key + "\":1,\"" + long_key + "\":", 120) + "1" +
           std::string(120, '}')},
      {"side by side, 1 MiB of chains 122 arrays deep with a repeat at the bottom", chains(122, mib)},
  };
}

// A small multiple of the input, and room for the allocator's own arenas.
inline std::uint64_t small_multiple_of(std::size_t input) { return 32 * std::uint64_t(input) + (8 << 20); }

}  // namespace platform::json::testing

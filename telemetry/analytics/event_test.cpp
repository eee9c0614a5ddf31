/*
 * Pins the exact output of ga_id and payload: byte order and the lowest and highest UUIDs for the
 * client id, and key order, field mapping and timestamp saturation for the event.
 */
#include "telemetry/analytics/event.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "platform/json/strict.hpp"

namespace analytics {
namespace {

TEST(GaId, ReadsTheTwoHalvesMostSignificantByteFirst) {
  auto uuid = platform::uuid::Uuid::parse("00010203-0405-0607-0809-0a0b0c0d0e0f");
  ASSERT_TRUE(uuid);
  // Bytes 00 to 07 read most significant first make 0x0001020304050607 = 283686952306183, and
  // bytes 08 to 0f make the second half.
  EXPECT_EQ(ga_id(*uuid), "283686952306183.579005069656919567");
  EXPECT_EQ(ga_id(*platform::uuid::Uuid::parse("00000000000000000000000000000000")), "0.0");
  EXPECT_EQ(ga_id(*platform::uuid::Uuid::parse("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF")),
            "18446744073709551615.18446744073709551615");
}

TEST(Payload, CarriesTheRecordAndSaturatesTheTimestamp) {
  diagnostics::Record record{1700000000, "pair", "error", "pair_failed", "pair", 812};
  EXPECT_EQ(platform::json::dump(payload(record, "assistant_pair")),
            R"({"code":"pair_failed","duration_ms":812,"name":"assistant_pair","operation":"pair",)"
            R"("result":"error","stage":"pair","timestamp_micros":1700000000000000})");
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  record.time = max / 1'000'000;
  // The largest time that still fits is multiplied exactly; one second more saturates to the
  // maximum.
  EXPECT_EQ(payload(record, "x")["timestamp_micros"].get<std::uint64_t>(), max / 1'000'000 * 1'000'000);
  record.time = max / 1'000'000 + 1;
  EXPECT_EQ(payload(record, "x")["timestamp_micros"].get<std::uint64_t>(), max);
}

}  // namespace
}  // namespace analytics

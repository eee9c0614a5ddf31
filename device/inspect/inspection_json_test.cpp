/*
 * Tests the JSON form of Inspection. to_json writes all sixteen keys sorted by byte order, with
 * the two optional values written as null when they are empty. read_inspection accepts that
 * object, or a positional array in field order. It ignores unknown keys and missing optional keys,
 * and it refuses missing required keys, wrong types and numbers out of range. sample() builds one
 * fully filled Inspection, and each test changes only what it needs. Repeated keys are caught by
 * parse_strict, because a parsed nlohmann object can no longer hold two entries under one key.
 */
#include <gtest/gtest.h>

#include "device/inspect/inspection.hpp"
#include "platform/json/strict.hpp"

namespace device {
namespace {

using nlohmann::json;

// value and target hold the literal strings "null" and "false", so the tests can show that they
// stay JSON strings and never turn into JSON null or false.
Inspection sample() {
  Inspection i;
  i.serial = "192.168.1.5:5555";
  i.identity = "AB1";
  i.fingerprint = "brand/p/d:14/X/1:user/release-keys";
  i.model = "Pixel 7";
  i.brand = "google";
  i.android = "14";
  i.sdk = 34;
  i.value = "null";
  i.strategy = "monitor";
  i.target = "false";
  i.backup_status = "none";
  i.capability = "framework_detected";
  i.runtime_status = "configuration_only";
  i.framework_limit = 32;
  return i;
}

TEST(InspectionJson, WritesSixteenKeysInByteOrder) {
  Inspection i = sample();
  i.model = "小米 14";
  i.framework_limit.reset();
  // The expected text shows the keys sorted bytewise, can_restore false by default, and both
  // capability_error and framework_limit written as null.
  EXPECT_EQ(platform::json::dump(to_json(i)),
            R"({"android":"14","backup_status":"none","brand":"google","can_restore":false,)"
            R"("capability":"framework_detected","capability_error":null,)"
            R"("fingerprint":"brand/p/d:14/X/1:user/release-keys","framework_limit":null,"identity":"AB1",)"
            R"("model":"小米 14","runtime_status":"configuration_only","sdk":34,"serial":"192.168.1.5:5555",)"
            R"("strategy":"monitor","target":"false","value":"null"})");
  i.framework_limit = 64;
  // Once an error is set, capability_error must be the error's own diagnostics::to_json object and
  // no longer null.
  i.capability_error = diagnostics::AppError("adb_failed", "runtime_probe", "x", true);
  const json out = to_json(i);
  EXPECT_EQ(out["framework_limit"], 64);
  EXPECT_EQ(out["capability_error"], diagnostics::to_json(*i.capability_error));
}

TEST(InspectionJson, ReadsWhatItWritesAsObjectAndArray) {
  Inspection i = sample();
  i.capability_error = diagnostics::AppError("offline", "runtime_probe", "设备离线，请重新连接", true);
  // Round trip through the object form, including a nested error whose message is non-ASCII text.
  EXPECT_EQ(read_inspection(to_json(i)), i);

  json array = json::array();
  // The array form is positional, and this list gives the order read_inspection expects. That
  // order is the field order, not the sorted key order of the object.
  for (const char* key : {"serial", "identity", "fingerprint", "model", "brand", "android", "sdk", "value", "strategy",
                          "target", "can_restore", "backup_status", "capability", "runtime_status", "framework_limit",
                          "capability_error"}) {
    array.push_back(to_json(i)[key]);
  }
  EXPECT_EQ(read_inspection(array), i);
  // Dropping capability_error from the end makes the array too short. The object may omit that
  // key, but the array must fill all sixteen positions.
  array.erase(array.size() - 1);
  EXPECT_FALSE(read_inspection(array));
}

TEST(InspectionJson, OptionalKeysMayBeMissingAndTheTwoValuesNull) {
  json page = to_json(sample());
  for (const char* key : {"brand", "backup_status", "capability", "runtime_status", "framework_limit",
                          "capability_error"}) {
    page.erase(key);
  }
  // Unknown keys are skipped on read whatever their value.
  page["unknown_key"] = {1, 2};
  auto read = read_inspection(page);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->brand, "");
  EXPECT_EQ(read->backup_status, "");
  EXPECT_FALSE(read->framework_limit);
  EXPECT_FALSE(read->capability_error);

  // An explicit null is accepted for these two keys only.
  page["framework_limit"] = nullptr;
  page["capability_error"] = nullptr;
  EXPECT_TRUE(read_inspection(page));
  page["brand"] = nullptr;  // only the two optional values take null
  EXPECT_FALSE(read_inspection(page));
}

TEST(InspectionJson, RefusesMissingRequiredKeysAndWrongTypes) {
  const json good = to_json(sample());
  for (const char* key : {"serial", "identity", "fingerprint", "model", "android", "sdk", "value", "strategy", "target",
                          "can_restore"}) {
    json page = good;
    page.erase(key);
    EXPECT_FALSE(read_inspection(page)) << key;
  }
  // Each pair breaks one field. sdk and framework_limit must be non-negative integers that fit in
  // 32 bits, and can_restore must be a real bool rather than 1. value may not be null, and
  // capability_error must be a complete error object.
  const std::vector<std::pair<const char*, json>> wrong{
      {"sdk", -1},           {"sdk", 1.5},         {"sdk", 4294967296LL}, {"sdk", "33"},
      {"framework_limit", -1}, {"framework_limit", 4294967296LL}, {"can_restore", 1},
      {"value", nullptr},    {"capability_error", json{{"code", "x"}}}, {"capability_error", "x"}};
  for (const auto& [key, value] : wrong) {
    json page = good;
    page[key] = value;
    EXPECT_FALSE(read_inspection(page)) << key << "=" << value.dump();
  }
  json page = good;
  // 4294967295 is the largest uint32_t and is read back exactly, one below the refused 4294967296.
  page["sdk"] = 4294967295u;
  EXPECT_EQ(read_inspection(page)->sdk, 4294967295u);
  // Input that is neither an object nor an array is refused.
  EXPECT_FALSE(read_inspection(json("inspection")));
  EXPECT_FALSE(read_inspection(json(nullptr)));
}

TEST(InspectionJson, RefusalNamesTheStruct) {
  auto read = read_inspection(json(nullptr));
  ASSERT_FALSE(read);
  // The error text names the C++ struct being read.
  EXPECT_NE(read.error().find("struct Inspection"), std::string::npos) << read.error();
}

TEST(InspectionJson, RepeatedKeyIsRefusedWhereTheTextIsParsed) {
  EXPECT_FALSE(platform::json::parse_strict(R"({"serial":"a","serial":"b"})"));
}

}  // namespace
}  // namespace device

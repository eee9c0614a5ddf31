/*
 * Tests the vocabulary check, the writer and the strict readers of a record. make builds a record
 * with time 5 and duration 7 around the given words, and each test compares written text, read
 * records or the exact error texts of the reader.
 */
#include "shell/diagnostics/record.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "shell/diagnostics/vocabulary.hpp"

using diagnostics::Record;

Record make(std::string operation, std::string result = "success", std::string code = "ok",
            std::string stage = "complete") {
  return Record{5, std::move(operation), std::move(result), std::move(code), std::move(stage), 7};
}

TEST(Vocabulary, SizesAndWordsAreExact) {
  namespace v = diagnostics::vocabulary;
  // The array types already fix these sizes, so this fails only when a type's length is edited.
  EXPECT_EQ(v::operations.size(), 25u);
  EXPECT_EQ(v::codes.size(), 21u);
  EXPECT_EQ(v::stages.size(), 15u);

  EXPECT_TRUE(valid_record(make("pair")));
  EXPECT_TRUE(valid_record(make("telemetry_check", "started", "backup_io", "startup")));
  // Case, surrounding spaces, empty text and the checklist action names are all refused as
  // operations.
  for (const char* op : {"Pair", "pair ", " pair", "", "setup_item", "inspect_setup"})
    EXPECT_FALSE(valid_record(make(op))) << '"' << op << '"';
  EXPECT_FALSE(valid_record(make("pair", "Success")));
  EXPECT_FALSE(valid_record(make("pair", "success", "OK")));
  EXPECT_FALSE(valid_record(make("pair", "success", "ok", "done")));
}

TEST(RecordJson, WritesDeclaredOrderAndFullRange) {
  // The largest uint64 duration must be written as an integer and read back to an equal record,
  // with nothing lost to rounding.
  Record max{0, "pair", "error", "pair_failed", "pair", std::numeric_limits<std::uint64_t>::max()};
  EXPECT_EQ(write_record(max),
            R"({"time":0,"operation":"pair","result":"error","code":"pair_failed","stage":"pair","duration_ms":18446744073709551615})");
  EXPECT_EQ(diagnostics::read_record_line(write_record(max)), max);
}

TEST(RecordLine, ReadsObjectInAnyOrderOrSixElementArray) {
  auto object = diagnostics::read_record_line(
      R"({"operation":"pair","time":5,"result":"success","code":"ok","stage":"complete","duration_ms":7,"x":[1]})");
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ(*object, make("pair"));
  EXPECT_EQ(write_record(*object),
            R"({"time":5,"operation":"pair","result":"success","code":"ok","stage":"complete","duration_ms":7})");
  // The leading space and tab and the trailing carriage return and line feed are padding; the
  // array form lists the fields in declared order.
  EXPECT_EQ(diagnostics::read_record_line(" \t[5,\"pair\",\"success\",\"ok\",\"complete\",7]\r\n"), make("pair"));
}

TEST(RecordLine, RefusesAnythingNotStrictlyARecord) {
  const std::string base = R"("operation":"pair","result":"success","code":"ok","stage":"complete","duration_ms":7)";
  // Each line breaks one rule: 1.5, 1e3 and 1.0 are not integers; -1 and 2^64 fall outside uint64;
  // a quoted number is a string; a key repeats or is missing; text or a vertical tab follows the
  // value; the array has five, seven or a non-string element; or the value is no record.
  const std::string refused[] = {
      "{\"time\":1.5," + base + "}",
      "{\"time\":1e3," + base + "}",
      "{\"time\":1.0," + base + "}",
      "{\"time\":-1," + base + "}",
      "{\"time\":\"5\"," + base + "}",
      "{\"time\":18446744073709551616," + base + "}",
      "{\"time\":5,\"time\":5," + base + "}",
      "{" + base + "}",
      "{\"time\":5," + base + "} x",
      "{\"time\":5," + base + "}\v",
      R"([5,"pair","success","ok","complete",7]x)",
      R"([5,"pair","success","ok","complete"])",
      R"([5,"pair","success","ok","complete",7,8])",
      R"([5,"pair",1,"ok","complete",7])",
      "null",
      "\"pair\"",
      "",
  };
  for (const auto& line : refused) EXPECT_FALSE(diagnostics::read_record_line(line)) << line;

  EXPECT_EQ(diagnostics::read_record_line(R"([5,"pair","success","ok","complete"])").error(),
            "invalid length 5, expected struct Record with 6 elements");
  EXPECT_EQ(diagnostics::read_record_line(R"([5,"pair","success","ok","complete",7,8])").error(),
            "invalid length 7, expected fewer elements in array");
}

TEST(RecordValue, ReaderDoesNotTestWords) {
  // Any strings are read, so the vocabulary test stays a separate step.
  auto read = diagnostics::read_record(nlohmann::json::parse(R"([1,"anything","x","y","z",2])"));
  ASSERT_TRUE(read);
  EXPECT_FALSE(valid_record(*read));
}

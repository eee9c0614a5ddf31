/*
 * Tests FeedbackRequest. Each rule of valid() is applied as one change to a valid base request;
 * event_id is checked on a mixed-case key; and the test covers which object and array shapes
 * read_feedback_request accepts or refuses.
 */
#include "telemetry/feedback/request.hpp"

#include <gtest/gtest.h>

#include "platform/json/strict.hpp"

namespace feedback {
namespace {

// The operation is a parameter so a test can name one outside the record vocabulary, which
// valid_record refuses.
diagnostics::Record record(std::string operation = "pair") {
  return {1700000000, std::move(operation), "success", "ok", "complete", 12};
}

// The base is valid: a lower-case version 4 key, a 7-character description, an empty contact and
// one record.
FeedbackRequest base() { return {"123e4567-e89b-42d3-a456-426614174000", "手机无法配对。", "", {record()}}; }

std::string repeat(const std::string& unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(FeedbackRequestValid, AppliesEveryRule) {
  // Each case starts from a fresh base and makes a single change, so a failure points at the one
  // rule that case breaks.
  struct Case {
    const char* name;
    void (*change)(FeedbackRequest&);
    bool valid;
  };
  // Upper case is refused only at the variant position. Variant c and version 1 break the digit
  // checks at indexes 19 and 14. "4 code points inside spaces" shows the ideographic space being
  // trimmed, "exactly 5 after trimming" shows the tab and no-break space trimmed, and "contact
  // spaces count" reaches 121 because contact is not trimmed.
  const Case cases[] = {
      {"the base request", [](FeedbackRequest&) {}, true},
      {"upper-case key with variant 8", [](FeedbackRequest& r) { r.request_key = "123E4567-E89B-42D3-8456-426614174ABC"; }, true},
      {"upper-case variant A", [](FeedbackRequest& r) { r.request_key = "123e4567-e89b-42d3-A456-426614174000"; }, false},
      {"upper-case variant B", [](FeedbackRequest& r) { r.request_key = "123e4567-e89b-42d3-B456-426614174000"; }, false},
      {"variant c", [](FeedbackRequest& r) { r.request_key = "123e4567-e89b-42d3-c456-426614174000"; }, false},
      {"version 1", [](FeedbackRequest& r) { r.request_key = "123e4567-e89b-12d3-a456-426614174000"; }, false},
      {"a hyphen missing", [](FeedbackRequest& r) { r.request_key = "123e4567-e89b-42d3-a4560426614174000"; }, false},
      {"35 bytes", [](FeedbackRequest& r) { r.request_key = "123e4567-e89b-42d3-a456-42661417400"; }, false},
      {"37 bytes", [](FeedbackRequest& r) { r.request_key = "123e4567-e89b-42d3-a456-4266141740000"; }, false},
      {"a non-hex digit", [](FeedbackRequest& r) { r.request_key = "123e4567-e89b-42d3-a456-42661417400g"; }, false},
      {"4 code points inside spaces", [](FeedbackRequest& r) { r.description = "  \u3000abcd\n "; }, false},
      {"exactly 5 after trimming", [](FeedbackRequest& r) { r.description = " \tabcde\u00a0"; }, true},
      {"5 astral characters", [](FeedbackRequest& r) { r.description = repeat("😀", 5); }, true},
      {"4 astral characters", [](FeedbackRequest& r) { r.description = repeat("😀", 4); }, false},
      {"3000 Chinese characters", [](FeedbackRequest& r) { r.description = repeat("中", 3000); }, true},
      {"3001 characters", [](FeedbackRequest& r) { r.description = repeat("a", 3001); }, false},
      {"contact of 120", [](FeedbackRequest& r) { r.contact = repeat("联", 120); }, true},
      {"contact of 121", [](FeedbackRequest& r) { r.contact = repeat("a", 121); }, false},
      {"contact spaces count", [](FeedbackRequest& r) { r.contact = " " + repeat("a", 119) + " "; }, false},
      {"no logs", [](FeedbackRequest& r) { r.logs.clear(); }, true},
      {"100 logs", [](FeedbackRequest& r) { r.logs.assign(100, record()); }, true},
      {"101 logs", [](FeedbackRequest& r) { r.logs.assign(101, record()); }, false},
      {"a record outside the vocabulary", [](FeedbackRequest& r) { r.logs.push_back(record("inspect_setup")); }, false},
  };
  for (const auto& c : cases) {
    FeedbackRequest request = base();
    c.change(request);
    EXPECT_EQ(request.valid(), c.valid) << c.name;
  }
}

TEST(FeedbackRequest, EventIdIsTheKeyWithoutHyphensInLowerCase) {
  FeedbackRequest request = base();
  request.request_key = "123E4567-E89B-42D3-8456-426614174ABC";
  // Hyphens go and A–F become a–f; digits stay as they are.
  EXPECT_EQ(event_id(request), "123e4567e89b42d38456426614174abc");
}

TEST(FeedbackRequest, ReadsObjectOrPositionalArrayAndRefusesOtherShapes) {
  const std::string log = R"({"time":1,"operation":"pair","result":"success","code":"ok","stage":"complete","duration_ms":3})";
  const std::string key = R"("123e4567-e89b-42d3-a456-426614174000")";
  auto read = [](const std::string& text) { return read_feedback_request(*platform::json::parse_strict(text)); };

  // The object lists its keys in a different order from the declaration and still reads.
  auto object = read(R"({"logs":[)" + log + R"(],"contact":"","description":"hello world","request_key":)" + key + "}");
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ(object->logs.at(0).duration_ms, 3u);
  // The positional form takes the four values in declared order; an empty log array is fine.
  auto array = read("[" + key + R"(,"hello world","me",[]])");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->contact, "me");

  // These refusals come from shape alone: reading never calls valid(), so the too-short
  // description "d" plays no part. The cases are an extra member, a missing "logs", a
  // three-element array, logs given as an object and a null contact.
  EXPECT_FALSE(read(R"({"request_key":)" + key + R"(,"description":"d","contact":"","logs":[],"extra":1})"));
  EXPECT_FALSE(read(R"({"request_key":)" + key + R"(,"description":"d","contact":""})"));
  EXPECT_FALSE(read("[" + key + R"(,"d",""])"));
  EXPECT_FALSE(read(R"({"request_key":)" + key + R"(,"description":"d","contact":"","logs":{}})"));
  EXPECT_FALSE(read(R"({"request_key":)" + key + R"(,"description":"d","contact":null,"logs":[]})"));
}

}  // namespace
}  // namespace feedback

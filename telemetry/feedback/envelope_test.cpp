/*
 * Checks the exact text envelope() produces for a fixed request. The cases cover the byte-exact
 * layout without logs, the attachment item's header and array for two records, and the content
 * failure message returned when the description is not UTF-8.
 */
#include "telemetry/feedback/envelope.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace feedback {
namespace {

const std::string dsn = "https://0123456789abcdef0123456789abcdef@127.0.0.1/6";
const std::string id = "123e4567e89b42d3a456426614174000";

// getline drops each '\n' and adds no empty part after a final newline, so a five-line envelope
// gives five elements.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

FeedbackRequest request(std::vector<diagnostics::Record> logs) {
  // The blanks around the description and contact, and the description's newline, are there to
  // show the trimming in event_line.
  return {"123e4567-e89b-42d3-a456-426614174000", "  手机无法配对。\n", " me@example.org ", std::move(logs)};
}

// The members appear in alphabetical order because feedback_event builds a plain nlohmann::json
// object.
const std::string event_line =
    R"({"contexts":{"feedback":{"message":"手机无法配对。","source":"custom"}},"environment":"production",)"
    R"("event_id":"123e4567e89b42d3a456426614174000","extra":{"contact":"me@example.org"},"level":"info",)"
    R"("platform":"other","release":"ombrix-assistant@0.1.4","tags":{"os":"linux","source":"ombrix-assistant"},)"
    R"("type":"feedback"})";

TEST(Envelope, WithoutLogsHasThreeLines) {
  auto text = envelope(request({}), dsn, id);
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, R"({"dsn":")" + dsn + R"(","event_id":")" + id + "\"}\n" +
                       R"({"length":326,"type":"feedback"})" + "\n" +  // 7 characters of 3 bytes
                       event_line + "\n");
}

TEST(Envelope, AttachesTheRecordsInDeclaredOrder) {
  diagnostics::Record first{1700000000, "pair", "error", "pair_failed", "pair", 812};
  diagnostics::Record second{1700000100, "app_exit", "success", "ok", "complete", 0};
  auto text = envelope(request({first, second}), dsn, id);
  ASSERT_TRUE(text) << text.error();
  ASSERT_EQ(text->back(), '\n');
  auto parts = lines(*text);
  // Five lines: envelope header, event item header, event, attachment item header, attachment
  // array.
  ASSERT_EQ(parts.size(), 5u);
  const std::string array =
      R"([{"time":1700000000,"operation":"pair","result":"error","code":"pair_failed","stage":"pair","duration_ms":812},)"
      R"({"time":1700000100,"operation":"app_exit","result":"success","code":"ok","stage":"complete","duration_ms":0}])";
  // The expected length is taken from the array's own size, so the check follows any change to the
  // record text. "length" sorts between "filename" and "type".
  EXPECT_EQ(parts[3], R"({"attachment_type":"event.attachment","content_type":"application/json",)"
                      R"("filename":"diagnostics.json","length":)" + std::to_string(array.size()) +
                          R"(,"type":"attachment"})");
  EXPECT_EQ(parts[4], array);
}

TEST(Envelope, TextThatIsNotUtf8CannotBeWritten) {
  FeedbackRequest bad = request({});
  // These bytes are not valid UTF-8, so the strict dump throws and no envelope is built.
  bad.description = "bad \xff\xfe text";
  EXPECT_EQ(envelope(bad, dsn, id), std::unexpected(std::string("无法整理反馈内容")));
}

}  // namespace
}  // namespace feedback

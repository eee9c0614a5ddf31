/*
 * Checks that each text form, in either case, reads back to the same lower-case text, that
 * malformed forms are refused, and that v4 values differ and carry their version and variant
 * digits.
 */
#include "platform/uuid/uuid.hpp"

#include <gtest/gtest.h>

namespace platform::uuid {
namespace {

TEST(Uuid, ParsesTheStandardTextForms) {
  const std::string text = "6f1c2a9e-3b7d-4c1e-9a2b-0d4e5f6a7b8c";
  for (const char* form : {"6f1c2a9e-3b7d-4c1e-9a2b-0d4e5f6a7b8c", "6F1C2A9E-3B7D-4C1E-9A2B-0D4E5F6A7B8C",
                           "6f1c2a9e3b7d4c1e9a2b0d4e5f6a7b8c", "{6f1c2a9e-3b7d-4c1e-9a2b-0d4e5f6a7b8c}",
                           "urn:uuid:6f1c2a9e-3b7d-4c1e-9a2b-0d4e5f6a7b8c"}) {
    auto value = Uuid::parse(form);
    ASSERT_TRUE(value) << form;
    EXPECT_EQ(value->text(), text) << form;
  }
  // These are refused by length (35, 34 and 37 characters), by a non-hex 'g', or by a hyphen at
  // offset 9 instead of 8.
  for (const char* bad : {"", "6f1c2a9e-3b7d-4c1e-9a2b-0d4e5f6a7b8", "6f1c2a9e-3b7d-4c1e-9a2b-0d4e5f6a7b8g",
                          "6f1c2a9e3-b7d-4c1e-9a2b-0d4e5f6a7b8c", "{6f1c2a9e3b7d4c1e9a2b0d4e5f6a7b8c}",
                          "6f1c2a9e-3b7d-4c1e-9a2b-0d4e5f6a7b8c}", " 6f1c2a9e-3b7d-4c1e-9a2b-0d4e5f6a7b8c"})
    EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

TEST(Uuid, V4IsRandomWithItsVersionAndVariant) {
  Uuid a = Uuid::v4(), b = Uuid::v4();
  EXPECT_NE(a, b);
  const std::string text = a.text();
  // Offset 14 is the first digit of the third group, the version; offset 19, the first of the
  // fourth group, holds the variant.
  EXPECT_EQ(text[14], '4');
  EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
  EXPECT_EQ(Uuid::parse(text), a);
}

}  // namespace
}  // namespace platform::uuid

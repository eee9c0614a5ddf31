/*
 * Checks the strict JSON entry points against sample texts. parse_strict refuses anything a
 * lenient parser would let through. parse_noting_repeats instead keeps the value and returns a
 * Repeats tree saying where each repeated key sat. dump turns values back into text, and the read_
 * functions take typed fields out of a parsed value. Each result tests true on success and carries
 * an error text otherwise; read_struct results point into the parsed value, so that value is kept
 * in a named variable while they are used.
 */
#include "platform/json/strict.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace pj = platform::json;
using namespace std::string_literals;

TEST(ParseStrict, RefusesWhatTheLenientParserWouldAccept) {
  struct Case { std::string text; std::string why; };
  // Each entry pairs a text with the reason printed if it is wrongly accepted. Repeats are judged
  // per object: the array case fails only because one element repeats `c` within itself, while the
  // same key in two sibling objects passes below.
  const Case refused[] = {
      {R"({"a":1,"a":2})", "repeated key"},
      {R"({"x":{"b":1,"b":1}})", "repeated key in a nested object"},
      {R"([{"a":1},{"c":1,"c":2}])", "repeated key inside an array"},
      {R"({"a":1} x)", "trailing text"},
      {R"({"a":1}{})", "a second value"},
      {"\xEF\xBB\xBF{}", "byte order mark"},
      {"{}\0junk"s, "NUL byte after the value"},
      {"\"\xFF\"", "invalid UTF-8 in a string"},
      {"\"\xED\xA0\x80\"", "encoded surrogate"},
      {R"({"a":1,})", "trailing comma"},
      {"// c\n{}", "comment"},
      {"", "empty text"},
      {" \t\r\n", "only white space"},
  };
  // Any refusal passes here; only the repeated-key text has its exact error checked, after the
  // loop.
  for (const auto& c : refused) EXPECT_FALSE(pj::parse_strict(c.text)) << c.why;

  EXPECT_TRUE(pj::parse_strict(R"({"a":1,"b":2})"));
  EXPECT_TRUE(pj::parse_strict(R"({"a":{"k":1},"b":{"k":1}})")) << "same key in sibling objects";
  // White space around a value is accepted, so the "only white space" refusal comes from there
  // being no value, not from the characters.
  EXPECT_TRUE(pj::parse_strict(" \t\r\n[1]\r\n "));
  EXPECT_EQ(pj::parse_strict(R"({"a":1,"a":2})").error(), "duplicate field `a`");
}

// Copying or writing a value recurses once per level, so a text nested
// deeper than the limit is refused before any such value exists.
TEST(ParseStrict, RefusesNestingDeeperThanTheLimit) {
  // Builds `depth` copies of `open`, a 1, then `depth` copies of `close`: nested(2, "[", "]")
  // gives [[1]].
  auto nested = [](std::size_t depth, const std::string& open, const std::string& close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += "1";
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  // Exactly max_depth levels still parse, as arrays or as objects.
  EXPECT_TRUE(pj::parse_strict(nested(pj::max_depth, "[", "]")));
  EXPECT_TRUE(pj::parse_strict(nested(pj::max_depth, R"({"a":)", "}")));
  // max_depth + 1 is the first depth refused; 100000 checks that the refusal holds far past the
  // limit.
  for (auto depth : {pj::max_depth + 1, std::size_t{100000}}) {
    EXPECT_EQ(pj::parse_strict(nested(depth, "[", "]")).error(), "recursion limit exceeded") << depth;
    // Each step here opens an object and an array, so these texts hold twice the step count in
    // levels.
    EXPECT_EQ(pj::parse_strict(nested(depth, R"({"a":[)", "]}")).error(), "recursion limit exceeded") << depth;
  }
  // Deep nesting under a later field, after an ordinary one, is refused with the same text, not
  // only when the whole text is one nest.
  EXPECT_EQ(pj::parse_strict(R"({"version":"9.9.9","x":)" + nested(50000, "[", "]") + "}").error(),
            "recursion limit exceeded");
}

TEST(ParseNotingRepeats, HandsBackWhereEachRepeatWas) {
  // The repeats sit at three depths: `c` in the second element of array `a`, `f` in object `e`
  // under `d`, and `g` at the root.
  auto noted = pj::parse_noting_repeats(R"({"a":[{"b":1},{"c":1,"c":2}],"d":{"e":{"f":0,"f":1}},"g":1,"g":2})");
  ASSERT_TRUE(noted) << noted.error();
  const pj::Repeats& repeated = noted->repeated;
  // `c` comes first in the text, ahead of `f` and `g`.
  EXPECT_EQ(repeated.first_key(), "c");
  // Noting repeats does not refuse the text: the value is kept, and a repeated key holds the last
  // value given.
  EXPECT_EQ(noted->value["g"], 2) << "the last of repeated keys wins";
  EXPECT_EQ(noted->value["a"][1]["c"], 2);

  EXPECT_TRUE(repeated.here().has_key("g"));
  EXPECT_FALSE(repeated.here().has_key("c")) << "only the root's own keys are here";
  // Array elements are stepped into by their index written as text, so "1" is the second element.
  EXPECT_TRUE(repeated.inside("a").inside("1").here().has_key("c"));
  // The first element has no repeats, so the part under it is empty.
  EXPECT_TRUE(repeated.inside("a").inside("0").empty());
  EXPECT_TRUE(repeated.inside("d").inside("e").here().has_key("f"));
  // outside drops the named child's part; what is left still holds `f` under d.e, so its first key
  // becomes `f` and inside("a") finds nothing.
  auto others = repeated.outside("a");
  EXPECT_EQ(others.first_key(), "f");
  EXPECT_TRUE(others.inside("d").inside("e").has_key("f"));
  EXPECT_TRUE(others.inside("a").empty());

  // The same key in sibling objects leaves the tree empty.
  EXPECT_TRUE(pj::parse_noting_repeats(R"({"a":{"k":1},"b":{"k":1}})")->repeated.empty());
  EXPECT_FALSE(pj::parse_noting_repeats(R"({"a":1,"a":2} x)")) << "a syntax error still refuses the text";
}

// A chain of containers above a repeat is kept whole until a repeat or a
// branch higher up needs one of its levels on its own.
TEST(ParseNotingRepeats, FindsEachRepeatThroughChainsSplitLater) {
  // Keys of 200 and 20000 characters check that a step is matched in full: the cases that drop one
  // leading character must find nothing.
  const std::string wide(200, 'w'), wider(20000, 'v');
  struct Case {
    std::string text;
    std::vector<std::string> path;
    std::string key;
    bool here;
  };
  // Repeats sit at x.a.b (k), at x.a (m and n) and at x (o), so the chain x, a, b must be split at
  // each level; the false cases check that a key is not reported one level too high.
  const std::string split_by_repeat = R"({"x":{"a":{"b":{"k":0,"k":0},"m":0,"m":0,"n":0,"n":0},"o":0,"o":0}})";
  // `b` and `c` branch under `a`, each with its own repeat, and `j` must not be reported at `b`.
  const std::string split_by_branch = R"({"a":{"b":{"k":0,"k":0},"c":{"j":0,"j":0}}})";
  // Arrays nest three and two deep and are stepped through by index text.
  const std::string arrays = R"([[[{"k":0,"k":0}],[{"j":0,"j":0}]],[{"i":0,"i":0}]])";
  const std::string long_steps = R"({")" + wide + R"(":{")" + wider + R"(":{"k":0,"k":0}}})";
  const Case cases[] = {
      {split_by_repeat, {"x", "a", "b"}, "k", true},
      {split_by_repeat, {"x", "a"}, "m", true},
      {split_by_repeat, {"x", "a"}, "n", true},
      {split_by_repeat, {"x"}, "o", true},
      {split_by_repeat, {"x", "a"}, "k", false},
      {split_by_repeat, {"x"}, "m", false},
      {split_by_branch, {"a", "b"}, "k", true},
      {split_by_branch, {"a", "c"}, "j", true},
      {split_by_branch, {"a", "b"}, "j", false},
      {arrays, {"0", "0", "0"}, "k", true},
      {arrays, {"0", "1", "0"}, "j", true},
      {arrays, {"1", "0"}, "i", true},
      {arrays, {"0", "1", "0"}, "k", false},
      {long_steps, {wide, wider}, "k", true},
      {long_steps, {wide, wider.substr(1)}, "k", false},
      {long_steps, {wide.substr(1), wider}, "k", false},
  };
  // Each case walks its path one inside() at a time from a copy of the tree, then asks only for
  // the keys repeated at that level.
  for (const auto& c : cases) {
    auto noted = pj::parse_noting_repeats(c.text);
    ASSERT_TRUE(noted) << noted.error();
    pj::Repeats part = noted->repeated;
    for (const auto& step : c.path) part = part.inside(step);
    EXPECT_EQ(part.here().has_key(c.key), c.here) << c.text.substr(0, 60) << " at " << c.path.size() << " steps";
  }

  // With repeats under both `a` and `z`, outside on either must keep the other's whole part,
  // nested levels included, and drop its own.
  auto noted = pj::parse_noting_repeats(R"({"a":{"b":{"k":0,"k":0},"m":0,"m":0},"z":{"y":0,"y":0}})");
  ASSERT_TRUE(noted) << noted.error();
  const auto others = noted->repeated.outside("z");
  EXPECT_FALSE(others.has_key("y"));
  EXPECT_TRUE(others.inside("a").here().has_key("m"));
  EXPECT_TRUE(others.inside("a").inside("b").here().has_key("k"));
  EXPECT_TRUE(noted->repeated.outside("a").inside("z").here().has_key("y"));
  EXPECT_FALSE(noted->repeated.outside("a").has_key("m"));
}

TEST(ParseStrict, DumpKeepsUtf8AndReplacesBrokenBytes) {
  pj::json value = {{"m", "设备"}};
  // Characters outside ASCII are written as they are, not escaped.
  EXPECT_EQ(pj::dump(value), R"({"m":"设备"})");
  // A string holding a byte that is not UTF-8 still dumps: that byte becomes the three bytes
  // shown, while the valid `a` is kept.
  EXPECT_EQ(pj::dump(pj::json("a\xFF")), "\"a\xEF\xBF\xBD\"");
}

// Fields x, y and label; the true after label lets it be absent from an object, while x and y are
// required.
const pj::Shape kPoint{"Point", {{"x"}, {"y"}, {"label", true}}};

TEST(ReadStruct, ObjectAndArrayForms) {
  // The result points into the value, which must outlive it.
  const auto object_value = pj::json::parse(R"({"y":2,"x":1,"other":0})");
  // Object form: fields are matched by name in any order, an unknown key is ignored, and the
  // result lists pointers in Shape order, null for an absent optional field.
  auto object = pj::read_struct(object_value, kPoint);
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ(*(*object)[0], 1);
  EXPECT_EQ(*(*object)[1], 2);
  EXPECT_EQ((*object)[2], nullptr);

  const auto array_value = pj::json::parse(R"([1,2,"p"])");
  // Array form: elements are taken by position.
  auto array = pj::read_struct(array_value, kPoint);
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(*(*array)[2], "p");
}

TEST(ReadStruct, RefusalTexts) {
  struct Case { const char* text; pj::Shape shape; std::string error; };
  // Setting refuse_unknown on a copy turns the ignored extra key into an error that lists every
  // field name.
  pj::Shape strict = kPoint;
  strict.refuse_unknown = true;
  // In array form all three positions are required even though label is optional, and extra
  // elements are refused; type errors name the struct and quote the value.
  const Case cases[] = {
      {R"({"y":2})", kPoint, "missing field `x`"},
      {R"({"x":1,"y":2,"z":3})", strict, "unknown field `z`, expected one of `x`, `y`, `label`"},
      {"[1,2]", kPoint, "invalid length 2, expected struct Point with 3 elements"},
      {"[1,2,3,4]", kPoint, "invalid length 4, expected fewer elements in array"},
      {"null", kPoint, "invalid type: null, expected struct Point"},
      {R"("s")", kPoint, "invalid type: string \"s\", expected struct Point"},
      {"7", kPoint, "invalid type: integer `7`, expected struct Point"},
      {"true", kPoint, "invalid type: boolean `true`, expected struct Point"},
  };
  for (const auto& c : cases) {
    auto read = pj::read_struct(pj::json::parse(c.text), c.shape);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

TEST(ReadNumbers, OnlyPlainUnsignedIntegers) {
  // Only a plain run of digits in range is read. A sign is refused, even on zero, and so is a
  // fraction or exponent even when the value is whole, or a quoted number. 18446744073709551616,
  // one past the u64 maximum, is refused too.
  const char* refused[] = {"-1", "-0", "1.0", "1.5", "1e3", "\"5\"", "18446744073709551616", "null", "true"};
  for (auto text : refused) EXPECT_FALSE(pj::read_u64(*pj::parse_strict(text), "n")) << text;

  EXPECT_EQ(pj::read_u64(*pj::parse_strict("0"), "n"), 0u);
  EXPECT_EQ(pj::read_u64(*pj::parse_strict("18446744073709551615"), "n"), std::numeric_limits<std::uint64_t>::max());
  // read_u32 takes its own maximum and refuses one more.
  EXPECT_EQ(pj::read_u32(*pj::parse_strict("4294967295"), "n"), std::numeric_limits<std::uint32_t>::max());
  EXPECT_FALSE(pj::read_u32(*pj::parse_strict("4294967296"), "n"));
  // The second argument names the field in the error text, and a number with a fraction is
  // reported as floating point.
  EXPECT_EQ(pj::read_u64(*pj::parse_strict("1.5"), "time").error(),
            "invalid type: floating point `1.5`, expected u64 at field `time`");
}

// No conversions: a number is neither a string nor a bool, and the string "true" is not a bool.
TEST(ReadScalars, TypesAreNotConverted) {
  EXPECT_FALSE(pj::read_string(pj::json(1), "s"));
  EXPECT_FALSE(pj::read_bool(pj::json(1), "b"));
  EXPECT_FALSE(pj::read_bool(pj::json("true"), "b"));
  EXPECT_EQ(pj::read_string(pj::json("x"), "s"), "x");
  EXPECT_EQ(pj::read_bool(pj::json(false), "b"), false);
}

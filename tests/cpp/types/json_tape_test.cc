#include "core/types/json_tape.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "core/types/json_text.h"
#include "core/types/record_tape.h"
#include "core/types/records.h"
#include "support/document_generator.h"

namespace vemo {
namespace {

using nlohmann::json;

// Equal values of equal kinds at every depth: unsigned and signed integers and the two zeros of
// a double told apart, which json's own comparison does not.
bool same_value(const json& a, const json& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case json::value_t::number_float:
      return std::bit_cast<std::uint64_t>(a.get<double>()) ==
             std::bit_cast<std::uint64_t>(b.get<double>());
    case json::value_t::array:
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_value(a[i], b[i])) return false;
      }
      return true;
    case json::value_t::object: {
      if (a.size() != b.size()) return false;
      auto it = b.begin();
      for (const auto& [key, value] : a.items()) {
        if (key != it.key() || !same_value(value, *it)) return false;
        ++it;
      }
      return true;
    }
    default:
      return a == b;
  }
}

TEST(JsonTape, ParsesToTheGenericParsersValueAndErrors) {
  const std::string deep_ok =
      std::string(json_text::kMaxDepth, '[') + std::string(json_text::kMaxDepth, ']');
  const std::string texts[] = {
      "null", "true", " -0 ", "-1", "18446744073709551615", "18446744073709551616", "-0.0",
      "1e-400", "\"\\u00e9\\ud83d\\ude00\\n\"", "[]", "{}", "[[], {}, [{}]]",
      // Keys out of order, repeated (the last wins, whatever it holds), escaped so that their
      // order differs from the order of their escaped form.
      R"({"b": 1, "a": {"z": [1, 2], "y": null}, "b": [3], "c": "x", "a": {"k": -0}})",
      R"({"\u0042": 1, "A": 2, "\u0041": 3, "": 4, "a\"": 5, "é": 6, "e": 7})",
      R"({"k": 1, "k": 2, "k": {"k": 3, "k": [4]}})",
      "{\n  \"id\": \"a\",\n  \"kind\": \"script\",\n  \"extensions\": {\"x\": [1.5, \"\\t\"]}\n}",
      deep_ok,
      // Failures, with their positions.
      "", "[1,", "{\"a\" 1}", "{\"b\": 1, \"a\": 2,}", "[1 2]", "\"\\uD800\"", "\"a\xC3\x28\"",
      "[1e400]", "{} x", "{\"a\": tru}", deep_ok + "x", "[" + deep_ok + "]",
      std::string(100'000, '[')};
  JsonTape tape;  // one tape for every text: nothing of a parse outlives the next
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    const auto expected = json_text::parse(text);
    const auto parsed = tape.parse(text);
    ASSERT_EQ(parsed.has_value(), expected.has_value());
    if (!expected) {
      EXPECT_EQ(parsed.error().to_string(), expected.error().to_string());
      continue;
    }
    EXPECT_TRUE(same_value(tape.root().take_json(), *expected)) << tape.root().take_json();
  }
}

// Texts are scanned several bytes at a time: a byte that ends the plain run (a quote, an escape,
// a control character, a multi-byte character, well-formed or not) and runs of white space at
// every offset, checked against the JSON library's own parser.
TEST(JsonTape, ScansStringsAndWhiteSpaceAtEveryOffset) {
  const std::string specials[] = {"\"",   "\\n",      "\\u00e9",      "\x01",
                                  "\x7f", "\xc3\xa9", "\xe2\x98\x83", "\xf0\x9f\x98\x80",
                                  "\xc3", "\xff",     "\xed\xa0\x80"};
  JsonTape tape;
  for (std::size_t before = 0; before < 18; ++before) {
    for (const std::string& special : specials) {
      for (const std::size_t after : {0, 1, 7, 9}) {
        const std::string text = "[\"" + std::string(before, 'a') + special +
                                 std::string(after, ' ') + std::string(before % 3, '\t') + "\"" +
                                 std::string(before, ' ') + "\n" + std::string(after, ' ') + "]";
        SCOPED_TRACE(text);
        const bool valid = json::accept(text);
        const auto parsed = tape.parse(text);
        ASSERT_EQ(parsed.has_value(), valid) << (parsed ? "" : parsed.error().to_string());
        if (valid) {
          EXPECT_EQ(tape.root().take_json(), json::parse(text));
        }
      }
    }
  }
}

TEST(JsonTape, ViewSeesMembersInKeyOrderWithTheLastOfRepeatedKeys) {
  const std::string text = R"({"b": "x\ty", "a": -0, "c": [true, 2.5, -3], "a": 7, "B": {}})";
  JsonTape tape;
  ASSERT_TRUE(tape.parse(text));
  JsonTapeRef root = tape.root();
  EXPECT_EQ(root.kind(), JsonKind::kObject);
  EXPECT_EQ(root.size(), 4u);

  std::vector<std::string> keys;
  ASSERT_TRUE(root.for_each_member([&](std::string_view key, JsonTapeRef) -> ReadStatus {
    keys.emplace_back(key);
    return {};
  }));
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b", "c"}));

  EXPECT_EQ(root.find_member("a")->unsigned_integer(), 7u);
  EXPECT_EQ(root.find_member("b")->string(), "x\ty");
  EXPECT_FALSE(root.find_member("d").has_value());
  const JsonTapeRef list = *root.find_member("c");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(list.element(0).boolean());
  EXPECT_EQ(list.element(1).floating(), 2.5);
  EXPECT_EQ(list.element(2).kind(), JsonKind::kSigned);
  EXPECT_EQ(list.element(2).signed_integer(), -3);
  EXPECT_FALSE(list.find_member("a").has_value());

  // A minus zero is a non-negative integer to the readers, and the generic parser's signed
  // zero when taken whole.
  ASSERT_TRUE(tape.parse("-0"));
  EXPECT_EQ(tape.root().kind(), JsonKind::kUnsigned);
  EXPECT_EQ(tape.root().unsigned_integer(), 0u);
  EXPECT_EQ(tape.root().take_json().type(), json::value_t::number_integer);

  // The first member whose callback fails ends the walk with its error.
  ASSERT_TRUE(tape.parse(R"({"b": 2, "a": 1, "c": 3})"));
  int visited = 0;
  const ReadStatus stopped =
      tape.root().for_each_member([&](std::string_view key, JsonTapeRef) -> ReadStatus {
        ++visited;
        if (key == "b") return std::unexpected(JsonError{"stop"});
        return {};
      });
  EXPECT_EQ(stopped.error().message, "stop");
  EXPECT_EQ(visited, 2);
}

TEST(JsonTape, DecodesUnitsAsTheGenericValueDoes) {
  testing::DocumentGenerator generator(42);
  JsonTape tape;
  for (int i = 0; i < 200; ++i) {
    const std::string text = json_text::print_pretty(generator.make<CodeUnit>().to_json_value());
    SCOPED_TRACE(text);
    ASSERT_TRUE(tape.parse(text));
    auto from_tape = code_unit_from_tape(tape.root());
    auto expected = CodeUnit::from_json_value(*json_text::parse(text));
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(from_tape.has_value()) << from_tape.error().message;
    EXPECT_TRUE(*from_tape == *expected);
  }
}

}  // namespace
}  // namespace vemo

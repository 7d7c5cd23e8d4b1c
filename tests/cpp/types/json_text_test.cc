/*
 * Exercises the JSON text layer: the pretty and compact printers, shortest round-trip formatting
 * of doubles, how `parse` keeps number kinds and decodes strings, its error messages with line and
 * column, the nesting limit, and the depth and UTF-8 checks of `check_printable`. `parse_ok` wraps
 * `parse` so a failed parse is recorded and the test carries on with a null value. `RandomValues`
 * feeds a round-trip property test: every generated value, printed either way, must parse back to
 * an equal value and must be read the same by nlohmann's own parser.
 */
#include "core/types/json_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace vemo::json_text {
namespace {

using nlohmann::json;

// On failure, `EXPECT_TRUE` streams its message, so `error()` is only reached when there is no
// value; a null json is then returned so the caller's assertions fail instead of dereferencing an
// empty result.
json parse_ok(std::string_view text) {
  auto value = parse(text);
  EXPECT_TRUE(value.has_value()) << text << ": " << value.error().to_string();
  return value ? std::move(*value) : json();
}

// For example, depth 3 gives "[[[]]]": exactly `depth` nested arrays, the innermost empty.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// The input members arrive in the order b, a, e, d, but the expected text lists them as a, b, d,
// e, so the printer writes members in sorted key order. Empty containers stay on one line, and no
// newline follows the closing brace.
TEST(PrintPretty, LaysOutNestedValuesWithTwoSpaceIndentation) {
  const json value = parse_ok(
      R"({"b": [1, {"c": null}, [], {}], "a": {"x": true, "y": false}, "e": {}, "d": []})");
  EXPECT_EQ(print_pretty(value),
            "{\n"
            "  \"a\": {\n"
            "    \"x\": true,\n"
            "    \"y\": false\n"
            "  },\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"c\": null\n"
            "    },\n"
            "    [],\n"
            "    {}\n"
            "  ],\n"
            "  \"d\": [],\n"
            "  \"e\": {}\n"
            "}");
  // Top-level empty containers and scalars print on one line with no indentation.
  EXPECT_EQ(print_pretty(json::object()), "{}");
  EXPECT_EQ(print_pretty(json::array()), "[]");
  EXPECT_EQ(print_pretty(json("x")), "\"x\"");
}

// This overload appends to whatever the buffer already holds rather than replacing it.
TEST(PrintPretty, AppendsToTheGivenBuffer) {
  std::string out = "prefix ";
  print_pretty(json{{"k", 1}}, out);
  EXPECT_EQ(out, "prefix {\n  \"k\": 1\n}");
}

// White space between tokens is dropped, but the space inside "s p" is part of the string and is
// kept.
TEST(PrintCompact, WritesNoWhiteSpace) {
  const json value = parse_ok(R"({ "b" : [ 1 , 2.5 , "s p" ] , "a" : { } , "c" : [ ] })");
  EXPECT_EQ(print_compact(value), R"({"a":{},"b":[1,2.5,"s p"],"c":[]})");
}

TEST(PrintPretty, EscapesOnlyWhatJsonRequires) {
  std::string text = "q\" b\\ /\x7f é ☃ \b\t\n\f\r";
  // The explicit length of 3 keeps the leading NUL byte in the appended piece instead of ending it
  // there.
  text += std::string("\0\x01\x1f", 3);
  EXPECT_EQ(print_compact(json(text)),
            "\"q\\\" b\\\\ /\x7f é ☃ \\b\\t\\n\\f\\r\\u0000\\u0001\\u001f\"");
  // Keys take the same escapes.
  EXPECT_EQ(print_compact(json{{"a\"\n", 1}}), "{\"a\\\"\\n\":1}");
}

// The cases show the rule. Magnitudes from 1e-5 up to below 1e16 are written in plain decimal,
// with ".0" added to integral values (1e15 gives "1000000000000000.0"). Other magnitudes use an
// exponent with no '+' sign and no padding (1e16 gives "1e16", 0.000001 gives "1e-6"). Zero keeps
// its sign.
TEST(FormatDouble, WritesTheShortestRoundTripForm) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {3.0, "3.0"},
      {0.5, "0.5"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {0.00001, "0.00001"},
      {0.000012, "0.000012"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {123.456, "123.456"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.0, "1234567890123456.0"},
      {1e16, "1e16"},
      {1.25e17, "1.25e17"},
      {1e300, "1e300"},
      {-2.5, "-2.5"},
      {-1e16, "-1e16"},
      {-0.00001, "-0.00001"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
  };
  // Each case is checked three ways: `format_double` directly, the float printer, and a parse back
  // of the expected text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_double(c.value), c.text);
    EXPECT_EQ(print_compact(json(c.value)), c.text);
    // What is printed reads back as the same double.
    const json back = parse_ok(c.text);
    ASSERT_TRUE(back.is_number_float());
    EXPECT_EQ(back.get<double>(), c.value);
    // `==` treats 0.0 and -0.0 as equal, so the sign is compared separately to prove "-0.0"
    // survives the round trip.
    EXPECT_EQ(std::signbit(back.get<double>()), std::signbit(c.value));
  }
}

// Non-negative integer literals read as unsigned and negative ones as signed. Anything with a
// fraction or an exponent reads as a float and prints back in float form: "1e2" prints as "100.0".
// Integers past the 64-bit range fall back to double. Underflow such as 1e-400 becomes a zero that
// keeps its sign, while overflow (1e400) is an error in the error cases below.
TEST(Parse, KeepsEachNumberKind) {
  const struct {
    const char* text;
    json::value_t kind;
    const char* printed;
  } cases[] = {
      {"0", json::value_t::number_unsigned, "0"},
      {"7", json::value_t::number_unsigned, "7"},
      {"18446744073709551615", json::value_t::number_unsigned, "18446744073709551615"},
      {"-1", json::value_t::number_integer, "-1"},
      {"-9223372036854775808", json::value_t::number_integer, "-9223372036854775808"},
      {"1.0", json::value_t::number_float, "1.0"},
      {"1e2", json::value_t::number_float, "100.0"},
      {"-0.0", json::value_t::number_float, "-0.0"},
      {"2E-3", json::value_t::number_float, "0.002"},
      // Integers beyond 64 bits become doubles.
      {"18446744073709551616", json::value_t::number_float, "1.8446744073709552e19"},
      {"-9223372036854775809", json::value_t::number_float, "-9.223372036854776e18"},
      {"1e-400", json::value_t::number_float, "0.0"},
      {"-1e-400", json::value_t::number_float, "-0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const json value = parse_ok(c.text);
    EXPECT_EQ(value.type(), c.kind);
    EXPECT_EQ(print_compact(value), c.printed);
  }
}

TEST(Parse, ReadsStringsAndStructure) {
  const json value = parse_ok(
      " {\"s\": \"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\uD83D\\uDE00\\u0000é\", "
      "\"a\": [true, false, null], \"k\": 1, \"k\": 2}\r\n\t");
  // The NUL is appended as a char, because a string literal would stop at it.
  EXPECT_EQ(value["s"].get<std::string>(),
            std::string("a\"\\/\b\f\n\r\té\xF0\x9F\x98\x80") + '\0' + "é");
  EXPECT_EQ(value["a"], json::parse("[true, false, null]"));
  // A repeated key keeps the last value.
  EXPECT_EQ(value["k"], 2u);
  // Three members, not four, because the repeated "k" is stored once.
  EXPECT_EQ(value.size(), 3u);
}

TEST(Parse, ParseThenPrintGivesTheCanonicalText) {
  const std::string text =
      "{\n"
      "  \"a\": [\n"
      "    -3,\n"
      "    4,\n"
      "    0.25,\n"
      "    1e16,\n"
      "    \"\\u0001 \\\" /\"\n"
      "  ],\n"
      "  \"z\": {}\n"
      "}";
  EXPECT_EQ(print_pretty(parse_ok(text)), text);
}

// Random values of every kind, with strings mixing escapes, control characters and non-ASCII.
class RandomValues {
 public:
  // A fixed seed makes every run produce the same sequence of values.
  explicit RandomValues(std::uint64_t seed) : random_(seed) {}

  // Below depth 4, `pick(8)` can reach the array and object cases. From depth 4 on, only scalars
  // (cases 0 to 5) are chosen, so at most four levels of containers are nested, far under
  // `kMaxDepth`.
  json value(int depth) {
    switch (pick(depth < 4 ? 8 : 6)) {
      case 0:
        return nullptr;
      case 1:
        return pick(2) == 0;
      case 2:
        // A signed value built from all 64 random bits is often negative. A non-negative one reads
        // back as unsigned, so the round trip relies on json equality comparing integer kinds by
        // value.
        return static_cast<std::int64_t>(random_());
      case 3:
        return static_cast<std::uint64_t>(random_());
      case 4:
        return finite_double();
      case 5:
        return text();
      case 6: {
        json array = json::array();
        for (int n = pick(5); n > 0; --n) array.push_back(value(depth + 1));
        return array;
      }
      default: {
        json object = json::object();
        // A repeated generated key overwrites the earlier member, so an object may end up with
        // fewer than `n` members.
        for (int n = pick(5); n > 0; --n) object[text()] = value(depth + 1);
        return object;
      }
    }
  }

 private:
  // Returns 0 to n-1; `n` must be positive, or the modulo divides by zero.
  int pick(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }

  // Random bit patterns are reinterpreted as doubles, and NaN and infinities are retried. Half the
  // time the value is scaled by 1e-300 and rounded, which gives small integral doubles, often a
  // signed zero, that exercise the ".0" form.
  double finite_double() {
    for (;;) {
      const double value = std::bit_cast<double>(random_());
      if (std::isfinite(value)) return pick(2) == 0 ? value : std::round(value * 1e-300);
    }
  }

  std::string text() {
    static const char* const kPieces[] = {"a", "Z", " ", "\"", "\\", "/", "\x7f", "\n", "\x01",
                                          "\x1f", "é", "☃", "😀", "\t", "u0041"};
    std::string out;
    for (int n = pick(6); n > 0; --n) out += kPieces[pick(std::size(kPieces))];
    if (pick(8) == 0) out.push_back('\0');
    return out;
  }

  std::mt19937_64 random_;
};

// Each of 2,000 values is printed both pretty and compact. Each text must parse back to an equal
// value and reprint identically, and nlohmann::json::parse must read it to the same value.
TEST(Parse, ReadsBackWhateverThePrintersWrite) {
  RandomValues values(7);
  for (int i = 0; i < 2'000; ++i) {
    const json value = values.value(0);
    for (const std::string& text : {print_pretty(value), print_compact(value)}) {
      SCOPED_TRACE(text);
      const json back = parse_ok(text);
      EXPECT_EQ(back, value);
      EXPECT_EQ(print_compact(back), print_compact(value));
      // The JSON library reads the same text to the same value.
      EXPECT_EQ(json::parse(text), value);
    }
  }
}

// Lines and columns start at 1. Columns point at the offending character, for example the "2" in
// "[1 2]" at column 4, or one past the end of the input when it ends early: "[1," ends at column
// 4.
TEST(Parse, ReportsErrorsWithLineAndColumn) {
  const struct {
    const char* text;
    const char* message;
    std::size_t line, column;
  } cases[] = {
      {"", "EOF while parsing a value", 1, 1},
      {"  \n ", "EOF while parsing a value", 2, 2},
      {"[1,", "EOF while parsing a value", 1, 4},
      {"{\"a\":1", "EOF while parsing an object", 1, 7},
      {"{\"a\"", "EOF while parsing an object", 1, 5},
      {"[1", "EOF while parsing a list", 1, 3},
      {"\"abc", "EOF while parsing a string", 1, 5},
      {"x", "expected value", 1, 1},
      {"[1,\n  ?]", "expected value", 2, 3},
      {"[1 2]", "expected `,` or `]`", 1, 4},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
      {"{\"a\" 1}", "expected `:`", 1, 6},
      {"{1:2}", "key must be a string", 1, 2},
      {"[1,]", "trailing comma", 1, 4},
      {"{\"a\":1,}", "trailing comma", 1, 8},
      {"{} x", "trailing characters", 1, 4},
      {"1 2", "trailing characters", 1, 3},
      {"tru", "EOF while parsing a value", 1, 4},
      {"nul!", "expected ident", 1, 4},
      {"\"a\\x\"", "invalid escape", 1, 4},
      {"\"\\u12g4\"", "invalid escape", 1, 6},
      {"\"\\uD800\"", "lone leading surrogate in hex escape", 1, 2},
      {"\"\\uDC00\"", "invalid unicode code point", 1, 2},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"\xC3\x28\"", "invalid unicode code point", 1, 2},
      {"\"\xED\xA0\x80\"", "invalid unicode code point", 1, 2},
      {"-", "EOF while parsing a value", 1, 2},
      {"-a", "invalid number", 1, 2},
      {"01", "invalid number", 1, 2},
      {"1.", "EOF while parsing a value", 1, 3},
      {"1.e3", "invalid number", 1, 3},
      {"1e+", "EOF while parsing a value", 1, 4},
      {"[1e400]", "number out of range", 1, 2},
      {"+1", "expected value", 1, 1},
      // Columns count characters, not bytes.
      {"[\"é☃\", x]", "expected value", 1, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto result = parse(c.text);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().line, c.line);
    EXPECT_EQ(result.error().column, c.column);
  }
  // `to_string` joins the message and the position as "<message> at line L column C".
  EXPECT_EQ(parse("[1 2]").error().to_string(), "expected `,` or `]` at line 1 column 4");
}

// Exactly `kMaxDepth` nested containers parse.
TEST(Parse, RefusesNestingBeyondTheLimit) {
  EXPECT_TRUE(parse(nested_arrays(kMaxDepth)).has_value());
  // Objects and arrays count together.
  std::string mixed;
  // Each "{\"k\":[" opens two levels, so half as many repetitions as `kMaxDepth` reach the limit
  // when it is even.
  for (std::size_t i = 0; i < kMaxDepth / 2; ++i) mixed += "{\"k\":[";
  for (std::size_t i = 0; i < kMaxDepth / 2; ++i) mixed += "]}";
  EXPECT_TRUE(parse(mixed).has_value());

  const auto over = parse(nested_arrays(kMaxDepth + 1));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message, "recursion limit exceeded");
  EXPECT_EQ(over.error().line, 1u);
  // The error points at the opening bracket that crosses the limit, here the 257th.
  EXPECT_EQ(over.error().column, kMaxDepth + 1);

  // One more object around the mixed value goes one level past the limit.
  const auto mixed_over = parse("{\"k\":" + mixed + "}");
  ASSERT_FALSE(mixed_over.has_value());
  EXPECT_EQ(mixed_over.error().message, "recursion limit exceeded");

  // Far deeper input fails the same way instead of exhausting the stack.
  const auto deep = parse(std::string(1'000'000, '['));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().to_string(), "recursion limit exceeded at line 1 column 257");
}

TEST(CheckPrintable, RefusesWhatTheParserWouldRefuse) {
  const std::string too_deep = "document would be nested deeper than the limit of 256 levels";
  // The second argument of `check_printable` counts the containers the value will be printed
  // inside.
  const json at_limit = parse_ok(nested_arrays(kMaxDepth));
  EXPECT_TRUE(check_printable(at_limit));
  // Printed inside one more container, the same value passes the limit.
  EXPECT_EQ(check_printable(at_limit, 1).error().message, too_deep);
  // Putting the value inside an object member has the same effect as passing a depth of 1.
  EXPECT_EQ(check_printable(json::object_t{{"k", at_limit}}).error().message, too_deep);

  // Far deeper values are checked without exhausting the stack.
  json deep = 1;
  for (int i = 0; i < 1'000'000; ++i) {
    json wrapper = json::object();
    wrapper["k"] = std::move(deep);
    deep = std::move(wrapper);
  }
  EXPECT_EQ(check_printable(deep).error().message, too_deep);
}

TEST(CheckPrintable, RefusesTextThatIsNotUtf8) {
  // Each valid text is accepted both as an object key and as a value.
  for (const std::string text : {"", "a", "\u00fc", "\u20ac", "\U0001F600", "\xF4\x8F\xBF\xBF"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(is_valid_utf8(text));
    EXPECT_TRUE(check_printable(json{{text, text}}));
  }
  const std::string not_utf8 = "document holds text that is not valid UTF-8";
  // Each invalid text gives the same message whether it appears as an array element, as a key, or
  // as bare text, and the parser rejects it as well.
  for (const std::string text : {"\xC3", "a\xFF", "\x80", "\xC0\xAF", "\xED\xA0\x80",
                                 "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xE2\x82"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(is_valid_utf8(text));
    EXPECT_FALSE(parse("\"" + text + "\"").has_value());  // the parser refuses it too
    EXPECT_EQ(check_printable(json::array({"ok", text})).error().message, not_utf8);
    EXPECT_EQ(check_printable(json{{text, 1}}).error().message, not_utf8);
    EXPECT_EQ(check_printable_text(text).error().message, not_utf8);
  }
}

}  // namespace
}  // namespace vemo::json_text

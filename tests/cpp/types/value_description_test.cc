#include "core/types/value_description.h"

#include <gtest/gtest.h>

#include <string>

namespace vemo {
namespace {

TEST(ValueDescription, StringsEscapeControlsInvisiblesAndCombiningMarks) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", R"(string "plain text")"},
      {"a\"b\\c", R"(string "a\"b\\c")"},
      {std::string("\0\t\r\n", 4), R"(string "\0\t\r\n")"},
      {"\x01\x1f\x7f", R"(string "\u{1}\u{1f}\u{7f}")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "string \"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"e\xcc\x81", R"(string "e\u{301}")"},                   // combining acute accent
      {"a\xc2\xa0" "b", R"(string "a\u{a0}b")"},               // no-break space
      {"\xe2\x80\x8b\xe2\x80\xa8", R"(string "\u{200b}\u{2028}")"},  // format, line separator
      {"/'", R"(string "/'")"},
  };
  for (const auto& [text, description] : cases) {
    SCOPED_TRACE(description);
    EXPECT_EQ(describe::string(text), description);
  }
}

// Integers print exactly at both 64-bit extremes; floats keep ".0" on whole values and use
// exponent form for 1e16 and 1.5e-7 but not for 0.00001.
TEST(ValueDescription, NumbersAndOtherKinds) {
  EXPECT_EQ(describe::signed_integer(-9223372036854775807 - 1),
            "integer `-9223372036854775808`");
  EXPECT_EQ(describe::unsigned_integer(18446744073709551615u), "integer `18446744073709551615`");
  EXPECT_EQ(describe::floating(1.0), "floating point `1.0`");
  EXPECT_EQ(describe::floating(1e16), "floating point `1e16`");
  EXPECT_EQ(describe::floating(1.5e-7), "floating point `1.5e-7`");
  EXPECT_EQ(describe::floating(0.00001), "floating point `0.00001`");
  EXPECT_EQ(describe::boolean(false), "boolean `false`");
}

}  // namespace
}  // namespace vemo

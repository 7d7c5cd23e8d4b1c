/*
 * Checks ChecksumMode::parse. Each of the five accepted words yields its set of flags. Any other
 * text fails with InvalidChecksumMode and a message quoting the text exactly as given, including
 * case changes, surrounding whitespace, the empty text and a trailing newline.
 */
#include "core/checksum/checksum_mode.h"

#include <gtest/gtest.h>

namespace vemo {
namespace {

struct ModeCase {
  const char* text;
  ChecksumMode mode;
};

// "none" maps to a default mode with no flag set, and "all" sets all three flags.
constexpr ModeCase kAccepted[] = {
    {"none", {}},
    {"source", {.source = true}},
    {"converted", {.converted = true}},
    {"snapshot", {.snapshot = true}},
    {"all", {.source = true, .converted = true, .snapshot = true}},
};

TEST(ChecksumMode, ParsesEachText) {
  for (const auto& c : kAccepted) {
    SCOPED_TRACE(c.text);
    auto mode = ChecksumMode::parse(c.text);
    ASSERT_TRUE(mode.has_value());
    EXPECT_EQ(*mode, c.mode);
  }
  // any() is false only when no flag is set.
  EXPECT_FALSE(ChecksumMode::parse("none")->any());
  EXPECT_TRUE(ChecksumMode::parse("snapshot")->any());
}

TEST(ChecksumMode, RefusesAnyOtherTextAsGiven) {
  for (const char* text : {"ALL", "All", " all", "all ", "", "sources", "none\n"}) {
    SCOPED_TRACE(text);
    auto mode = ChecksumMode::parse(text);
    ASSERT_FALSE(mode.has_value());
    EXPECT_EQ(mode.error().kind(), ErrorKind::InvalidChecksumMode);
    EXPECT_EQ(mode.error().message(),
              std::string("Invalid checksum mode '") + text +
                  "': expected one of none, source, converted, snapshot, all");
  }
}

}  // namespace
}  // namespace vemo

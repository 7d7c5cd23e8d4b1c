#pragma once

// The instants of `updatedAt` fields: UTC with nanosecond resolution, exchanged as RFC 3339
// text.

#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vemo {

struct Timestamp {
  std::chrono::sys_seconds seconds{};  // whole seconds since 1970-01-01T00:00:00Z
  // Sub-second part. From 1'000'000'000 up it marks a leap second: written as second 60 with
  // the fraction beyond the full second.
  std::uint32_t nanos = 0;

  auto operator<=>(const Timestamp&) const = default;

  // The current instant; `whole_seconds` cuts it to the second.
  static Timestamp now(bool whole_seconds = false);
};

// Reads an RFC 3339 date and time with any offset (and the relaxed forms the documents
// accept) into the same instant in UTC. The year is four digits, or a sign and at least four
// digits; second 60 reads as a leap second of the second before it. A failure is one of the
// parser's seven messages: "input is out of range", "no possible date and time matching input",
// "input is not enough for unique date and time", "input contains invalid characters",
// "premature end of input", "trailing input", "bad or unsupported format string". Every field,
// date or offset outside its range (a 13th month, 30 February, an offset of a day) is "input is
// out of range"; the text itself is read left to right and its first fault decides first.
[[nodiscard]] std::expected<Timestamp, std::string> parse_timestamp(std::string_view text);

// "2024-03-05T07:08:09Z", with ".120", ".000005" or ".000000007" style fractions (3, 6 or 9
// digits) only when the sub-second part is not zero, and signed years of at least four digits
// outside 0 to 9999. parse_timestamp reads back every text this writes.
// REQUIRES: the instant lies in the years -32767 to 32767 (those of std::chrono::year, and all
// that parse_timestamp yields) and nanos is below 2'000'000'000.
std::string format_timestamp(const Timestamp& value);

}  // namespace vemo

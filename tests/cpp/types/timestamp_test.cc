/*
 * Tests the timestamp parser and formatter on fixed tables and on a random round trip. Timestamp
 * pairs a sys_time seconds value with a nanos count. Nanos from kLeap upward mark a leap second:
 * second 60 is stored as second 59 plus kLeap. Parsing accepts RFC 3339 and several relaxed
 * spellings and returns an error text on failure, which the failure table pins word for word.
 * Formatting writes UTC with the fraction cut to three, six or nine digits, whichever is fewest
 * without loss.
 */
#include "core/types/timestamp.h"

#include <gtest/gtest.h>

#include <random>

namespace vemo {
namespace {

namespace chrono = std::chrono;
using namespace std::chrono_literals;

// Nanos at or above this value turn the stored second into the leap second after it; ordinary
// fractions stay below it.
constexpr std::uint32_t kLeap = 1'000'000'000;

// time_of_day is any offset from midnight, so kNoon - 23h - 59min is -11h59m and lands on
// 2024-04-30 at 12:01.
Timestamp at(chrono::year_month_day date, chrono::seconds time_of_day, std::uint32_t nanos = 0) {
  return Timestamp{chrono::sys_days(date) + time_of_day, nanos};
}

constexpr auto kMay1 = chrono::year(2024) / 5 / 1;
constexpr auto kNoon = 12h + 0min + 0s;

// Offsets are subtracted to reach UTC: 12:00 at +02:00 is 10:00Z, and at -02:30 it is 14:30Z. The
// relaxed forms include a Unicode minus sign, offsets without a colon or with spaces and extra
// colons, a space or lowercase t, lowercase z, UTC in any case with trailing blanks, and blanks
// before separators. Years may be 0000, signed or longer than four digits. Fraction digits past
// nine are dropped, not rounded: .1234567891 gives 123456789.
TEST(ParseTimestamp, AcceptsRfc3339AndTheRelaxedForms) {
  const struct {
    const char* text;
    Timestamp expected;
  } cases[] = {
      {"2024-05-01T12:00:00Z", at(kMay1, kNoon)},
      {"2024-05-01T12:00:00+02:00", at(kMay1, 10h)},
      {"2024-05-01T12:00:00-02:30", at(kMay1, 14h + 30min)},
      {"2024-05-01T12:00:00\u221201:00", at(kMay1, 13h)},
      {"2024-05-01T12:00:00+0200", at(kMay1, 10h)},
      {"2024-05-01T12:00:00+02 : :00", at(kMay1, 10h)},
      {"2024-05-01T12:00:00+23:59", at(kMay1, kNoon - 23h - 59min)},
      {"2024-05-01 12:00:00Z", at(kMay1, kNoon)},
      {"2024-05-01t12:00:00z", at(kMay1, kNoon)},
      {"2024-05-01T12:00:00 UTC", at(kMay1, kNoon)},
      {"2024-05-01T12:00:00uTc  ", at(kMay1, kNoon)},
      {"2024 -05\t-01T12 :00 :00 Z", at(kMay1, kNoon)},
      {"2024-05-01T12:00:00.5Z", at(kMay1, kNoon, 500'000'000)},
      {"2024-05-01T12:00:00.000000007Z", at(kMay1, kNoon, 7)},
      {"2024-05-01T12:00:00.1234567891Z", at(kMay1, kNoon, 123'456'789)},
      {"2024-05-01T12:00:00.25 +01:00", at(kMay1, 11h, 250'000'000)},
      // Second 60 is a leap second of the second before it.
      {"2016-12-31T23:59:60Z", at(chrono::year(2016) / 12 / 31, 23h + 59min + 59s, kLeap)},
      {"2016-12-31T23:59:60.5Z",
       at(chrono::year(2016) / 12 / 31, 23h + 59min + 59s, kLeap + 500'000'000)},
      {"2024-02-29T00:00:00Z", at(chrono::year(2024) / 2 / 29, 0s)},
      {"0000-01-01T00:00:00Z", at(chrono::year(0) / 1 / 1, 0s)},
      {"+10000-01-01T00:00:00Z", at(chrono::year(10000) / 1 / 1, 0s)},
      {"-0001-12-31T23:59:59Z", at(chrono::year(-1) / 12 / 31, 23h + 59min + 59s)},
      {"+2024-05-01T12:00:00Z", at(kMay1, kNoon)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_timestamp(c.text);
    // ASSERT keeps a failed parse from being dereferenced and prints its error.
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(*parsed, c.expected);
  }
}

// Input that stops early, such as a lone "+02", "U" or ".", is premature end. A wrong character, a
// one-digit month, an unsigned year of two or five digits, or a blank at the start or after a
// separator is invalid characters. Anything after a complete timestamp is trailing input. Fields
// past their bounds are out of range, including offsets 24:00 or minute 60, Feb 29 2023 and second
// 61. So is +32767-12-31T23:59:59-01:00, which in UTC falls in year 32768.
TEST(ParseTimestamp, ReportsEachFailureWithItsMessage) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "premature end of input"},
      {"2024-05-01", "premature end of input"},
      {"2024-05-01T12:00:00", "premature end of input"},
      {"2024-05-01T12:00:00+02", "premature end of input"},
      {"2024-05-01T12:00:00+02:", "premature end of input"},
      {"2024-05-01T12:00:00U", "premature end of input"},
      {"2024-05-01T12:00:00.", "premature end of input"},
      {"2024-05-01X12:00:00Z", "input contains invalid characters"},
      {"2024-05-01T12:00:00UTX", "input contains invalid characters"},
      {"2024-05-01T12:00:00+2:00", "input contains invalid characters"},
      {"2024-05-01T12:00:00 GMT", "input contains invalid characters"},
      {"2024-05-01T12:00:00.Z", "input contains invalid characters"},
      {"2024-5-01T12:00:00Z", "input contains invalid characters"},
      {"24-05-01T12:00:00Z", "input contains invalid characters"},
      {"20245-05-01T12:00:00Z", "input contains invalid characters"},
      {" 2024-05-01T12:00:00Z", "input contains invalid characters"},
      {"2024- 05-01T12:00:00Z", "input contains invalid characters"},
      {"2024-05-01T12:00:00Zx", "trailing input"},
      {"2024-05-01T12:00:00+02:00 1", "trailing input"},
      {"2024-05-01T12:00:00+02:60", "input is out of range"},
      {"2024-05-01T12:00:00+24:00", "input is out of range"},
      {"2024-13-01T12:00:00Z", "input is out of range"},
      {"2024-00-01T12:00:00Z", "input is out of range"},
      {"2024-05-32T12:00:00Z", "input is out of range"},
      {"2023-02-29T12:00:00Z", "input is out of range"},
      {"2024-05-01T24:00:00Z", "input is out of range"},
      {"2024-05-01T12:60:00Z", "input is out of range"},
      {"2024-05-01T12:00:61Z", "input is out of range"},
      {"+32768-01-01T00:00:00Z", "input is out of range"},
      {"+32767-12-31T23:59:59-01:00", "input is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_timestamp(c.text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), c.message);
  }
}

// 120'000'000 nanos writes .120 and 5'000 writes .000005, padded to whole groups of three. Nanos
// from kLeap write second 60 with the remainder as the fraction. Years 0 to 9999 take four digits,
// larger years a leading +, negative years a - with at least four digits. The default Timestamp is
// the Unix epoch, and before it a positive nanos still adds to the earlier second.
TEST(FormatTimestamp, WritesUtcWithTheShortestWholeFraction) {
  const auto base = chrono::year(2024) / 3 / 5;
  const auto time = 7h + 8min + 9s;
  const struct {
    Timestamp value;
    const char* text;
  } cases[] = {
      {at(base, time), "2024-03-05T07:08:09Z"},
      {at(base, time, 120'000'000), "2024-03-05T07:08:09.120Z"},
      {at(base, time, 5'000), "2024-03-05T07:08:09.000005Z"},
      {at(base, time, 7), "2024-03-05T07:08:09.000000007Z"},
      {at(base, time, 123'456'000), "2024-03-05T07:08:09.123456Z"},
      {at(base, time, 999'999'999), "2024-03-05T07:08:09.999999999Z"},
      {at(chrono::year(2016) / 12 / 31, 23h + 59min + 59s, kLeap),
       "2016-12-31T23:59:60Z"},
      {at(chrono::year(2016) / 12 / 31, 23h + 59min + 59s, kLeap + 250'000'000),
       "2016-12-31T23:59:60.250Z"},
      {Timestamp{}, "1970-01-01T00:00:00Z"},
      {at(chrono::year(1969) / 12 / 31, 23h + 59min + 59s, 1), "1969-12-31T23:59:59.000000001Z"},
      {at(chrono::year(33) / 1 / 2, 0s), "0033-01-02T00:00:00Z"},
      {at(chrono::year(0) / 1 / 1, 0s), "0000-01-01T00:00:00Z"},
      {at(chrono::year(9999) / 12 / 31, 0s), "9999-12-31T00:00:00Z"},
      {at(chrono::year(10000) / 1 / 1, 0s), "+10000-01-01T00:00:00Z"},
      {at(chrono::year(-1) / 1 / 1, 0s), "-0001-01-01T00:00:00Z"},
      {at(chrono::year(-32767) / 1 / 1, 0s), "-32767-01-01T00:00:00Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_timestamp(c.value), c.text);
  }
}

// Draws from a fixed seed so any failure repeats, over every day from year -32767 to 32767. Each
// of the five shapes is equally likely: 0 and 1 reach the short fraction forms, 2 builds a leap
// second, and 3 and 4 keep full nanosecond precision.
TEST(Timestamp, EveryWrittenTextReadsBackAsTheSameInstant) {
  const auto first = chrono::sys_days(chrono::year(-32767) / 1 / 1);
  const auto last = chrono::sys_days(chrono::year(32767) / 12 / 31);
  std::mt19937_64 random(20240501);
  std::uniform_int_distribution<std::int64_t> day_of(first.time_since_epoch().count(),
                                                     last.time_since_epoch().count());
  std::uniform_int_distribution<std::int64_t> second_of(0, 86'399);
  std::uniform_int_distribution<std::uint32_t> nanos_of(0, kLeap - 1);
  std::uniform_int_distribution<int> shape_of(0, 4);
  for (int i = 0; i < 20'000; ++i) {
    const chrono::sys_days day{chrono::days(day_of(random))};
    Timestamp value{day + chrono::seconds(second_of(random)), nanos_of(random)};
    switch (shape_of(random)) {
      case 0:  // whole seconds
        value.nanos = 0;
        break;
      case 1:  // milliseconds
        // Drops the sub-millisecond part so the formatter writes three digits.
        value.nanos -= value.nanos % 1'000'000;
        break;
      case 2:  // a leap second ends its day
        // The leap form is built on the day's last second, 23:59:59, with at most 999 extra nanos,
        // the same form the parser makes from second 60.
        value.seconds = day + 86'399s;
        value.nanos = kLeap + value.nanos % 1'000;
        break;
      default:
        break;
    }
    const std::string text = format_timestamp(value);
    SCOPED_TRACE(text);
    const auto back = parse_timestamp(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, value);
  }
}

// now(true) clears nanos; the later precise call must not be earlier in whole seconds, and its
// nanos must stay below kLeap.
TEST(Timestamp, NowCutsToTheSecondWhenAsked) {
  const Timestamp whole = Timestamp::now(true);
  EXPECT_EQ(whole.nanos, 0u);
  const Timestamp precise = Timestamp::now();
  EXPECT_LT(precise.nanos, kLeap);
  EXPECT_GE(precise.seconds, whole.seconds);
}

}  // namespace
}  // namespace vemo

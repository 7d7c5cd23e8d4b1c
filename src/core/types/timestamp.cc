#include "core/types/timestamp.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include <fmt/format.h>

namespace vemo {
namespace {

namespace chrono = std::chrono;

constexpr char kOutOfRange[] = "input is out of range";
constexpr char kInvalid[] = "input contains invalid characters";
constexpr char kTooShort[] = "premature end of input";
constexpr char kTrailing[] = "trailing input";

constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;
// The years that the calendar types represent.
constexpr std::int64_t kMinYear = -32767;
constexpr std::int64_t kMaxYear = 32767;
constexpr std::int64_t kMaxOffsetSeconds = 86'399;

// The fields of a date and time text as written, before any range check.
struct Fields {
  std::int64_t year = 0;
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint32_t nanos = 0;
  std::int64_t offset_seconds = 0;  // east of UTC
};

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the text left to right. Each step returns false once it has recorded its failure.
class TimestampReader {
 public:
  explicit TimestampReader(std::string_view text) : text_(text) {}

  // On failure, failure() holds the message.
  bool read(Fields& f) {
    return year(f.year) && separator('-') && two_digits(f.month) && separator('-') &&
           two_digits(f.day) && date_time_separator() && two_digits(f.hour) &&
           separator(':') && two_digits(f.minute) && separator(':') && two_digits(f.second) &&
           fraction(f.nanos) && zone(f.offset_seconds) && end();
  }
  const char* failure() const { return failure_; }

 private:
  bool at_end() const { return pos_ == text_.size(); }
  char peek() const { return text_[pos_]; }
  void skip_white_space() {
    while (!at_end() && is_white_space(peek())) ++pos_;
  }
  bool fail(const char* message) {
    failure_ = message;
    return false;
  }
  // A character other than the expected one, or none.
  bool fail_missing() { return fail(at_end() ? kTooShort : kInvalid); }

  bool expect(char c);
  bool separator(char c);
  bool date_time_separator();
  bool two_digits(int& value);
  bool year(std::int64_t& value);
  bool fraction(std::uint32_t& nanos);
  bool zone(std::int64_t& offset_seconds);
  bool offset(int sign, std::int64_t& offset_seconds);
  bool end();

  std::string_view text_;
  std::size_t pos_ = 0;
  const char* failure_ = nullptr;
};

bool TimestampReader::expect(char c) {
  if (at_end() || peek() != c) return fail_missing();
  ++pos_;
  return true;
}

// White space may stand before each "-" of the date and each ":" of the time.
bool TimestampReader::separator(char c) {
  skip_white_space();
  return expect(c);
}

bool TimestampReader::date_time_separator() {
  if (at_end() || (peek() != 'T' && peek() != 't' && peek() != ' ')) return fail_missing();
  ++pos_;
  return true;
}

bool TimestampReader::two_digits(int& value) {
  value = 0;
  for (int i = 0; i < 2; ++i) {
    if (at_end() || !is_digit(peek())) return fail_missing();
    value = value * 10 + (peek() - '0');
    ++pos_;
  }
  return true;
}

// Four digits, or a sign and at least four digits (the years outside 0 to 9999 are written so).
// A value beyond what fits is kept saturated for the range check.
bool TimestampReader::year(std::int64_t& value) {
  int sign = 0;
  if (!at_end() && (peek() == '+' || peek() == '-')) {
    sign = peek() == '-' ? -1 : 1;
    ++pos_;
  }
  value = 0;
  std::size_t count = 0;
  for (; !at_end() && is_digit(peek()) && (sign != 0 || count < 4); ++pos_, ++count) {
    value = std::min<std::int64_t>(value * 10 + (peek() - '0'), kMaxYear + 1);
  }
  if (count < 4) return fail_missing();
  if (sign < 0) value = -value;
  return true;
}

// Up to nine digits count; further digits are read and dropped.
bool TimestampReader::fraction(std::uint32_t& nanos) {
  nanos = 0;
  if (at_end() || peek() != '.') return true;
  ++pos_;
  if (at_end() || !is_digit(peek())) return fail_missing();
  std::uint32_t scale = kNanosPerSecond;
  for (; !at_end() && is_digit(peek()); ++pos_) {
    if (scale > 1) {
      scale /= 10;
      nanos += static_cast<std::uint32_t>(peek() - '0') * scale;
    }
  }
  return true;
}

// "Z", "UTC" in any case, or a numeric offset; white space may stand before it.
bool TimestampReader::zone(std::int64_t& offset_seconds) {
  offset_seconds = 0;
  skip_white_space();
  if (at_end()) return fail(kTooShort);
  const char c = peek();
  if (c == 'Z' || c == 'z') {
    ++pos_;
    return true;
  }
  if (c == 'U' || c == 'u') {
    for (const char letter : {'U', 'T', 'C'}) {
      if (at_end()) return fail(kTooShort);
      if ((peek() & ~0x20) != letter) return fail(kInvalid);
      ++pos_;
    }
    return true;
  }
  if (c == '+' || c == '-') {
    ++pos_;
    return offset(c == '-' ? -1 : 1, offset_seconds);
  }
  constexpr std::string_view kMinusSign = "\u2212";
  if (text_.substr(pos_).starts_with(kMinusSign)) {
    pos_ += kMinusSign.size();
    return offset(-1, offset_seconds);
  }
  return fail(kInvalid);
}

// Two digits of hours, any run of ":" and white space, two digits of minutes.
bool TimestampReader::offset(int sign, std::int64_t& offset_seconds) {
  int hours = 0;
  if (!two_digits(hours)) return false;
  while (!at_end() && (peek() == ':' || is_white_space(peek()))) ++pos_;
  if (!at_end() && peek() >= '6' && peek() <= '9') return fail(kOutOfRange);
  int minutes = 0;
  if (!two_digits(minutes)) return false;
  offset_seconds = sign * (hours * 3600 + minutes * 60);
  if (std::abs(offset_seconds) > kMaxOffsetSeconds) return fail(kOutOfRange);
  return true;
}

// Only white space may follow the zone.
bool TimestampReader::end() {
  skip_white_space();
  return at_end() || fail(kTrailing);
}

bool year_in_range(std::int64_t year) { return year >= kMinYear && year <= kMaxYear; }

std::expected<Timestamp, std::string> to_timestamp(const Fields& f) {
  if (!year_in_range(f.year) || f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 ||
      f.hour > 23 || f.minute > 59 || f.second > 60) {
    return std::unexpected(kOutOfRange);
  }
  const chrono::year_month_day date{chrono::year(static_cast<int>(f.year)),
                                    chrono::month(static_cast<unsigned>(f.month)),
                                    chrono::day(static_cast<unsigned>(f.day))};
  if (!date.ok()) return std::unexpected(kOutOfRange);
  // Second 60 is a leap second: the preceding second with one more second of fraction.
  const bool leap = f.second == 60;
  Timestamp result;
  result.seconds = chrono::sys_days(date) + chrono::hours(f.hour) + chrono::minutes(f.minute) +
                   chrono::seconds(leap ? 59 : f.second) - chrono::seconds(f.offset_seconds);
  result.nanos = f.nanos + (leap ? kNanosPerSecond : 0);
  const chrono::year_month_day utc_date{chrono::floor<chrono::days>(result.seconds)};
  if (!year_in_range(static_cast<int>(utc_date.year()))) return std::unexpected(kOutOfRange);
  return result;
}

}  // namespace

Timestamp Timestamp::now(bool whole_seconds) {
  const auto now = chrono::system_clock::now();
  Timestamp result;
  result.seconds = chrono::floor<chrono::seconds>(now);
  if (!whole_seconds) {
    result.nanos = static_cast<std::uint32_t>(
        chrono::duration_cast<chrono::nanoseconds>(now - result.seconds).count());
  }
  return result;
}

std::expected<Timestamp, std::string> parse_timestamp(std::string_view text) {
  Fields fields;
  TimestampReader reader(text);
  if (!reader.read(fields)) return std::unexpected(reader.failure());
  return to_timestamp(fields);
}

std::string format_timestamp(const Timestamp& value) {
  const auto day = chrono::floor<chrono::days>(value.seconds);
  const chrono::year_month_day date{day};
  const chrono::hh_mm_ss time{value.seconds - day};
  const int year = static_cast<int>(date.year());
  std::uint32_t nanos = value.nanos;
  auto second = time.seconds().count();
  if (nanos >= kNanosPerSecond) {
    second = 60;
    nanos -= kNanosPerSecond;
  }

  std::string out;
  auto it = std::back_inserter(out);
  if (year >= 0 && year <= 9999) {
    it = fmt::format_to(it, "{:04}", year);
  } else {
    it = fmt::format_to(it, "{}{:04}", year < 0 ? '-' : '+', std::abs(year));
  }
  it = fmt::format_to(it, "-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<unsigned>(date.month()),
                      static_cast<unsigned>(date.day()), time.hours().count(),
                      time.minutes().count(), second);
  if (nanos % 1'000'000 == 0) {
    if (nanos != 0) it = fmt::format_to(it, ".{:03}", nanos / 1'000'000);
  } else if (nanos % 1'000 == 0) {
    it = fmt::format_to(it, ".{:06}", nanos / 1'000);
  } else {
    it = fmt::format_to(it, ".{:09}", nanos);
  }
  out.push_back('Z');
  return out;
}

}  // namespace vemo

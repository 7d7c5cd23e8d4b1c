/*
 * Converts JSON values and text into filter values, and defines how the filter compares them and
 * tests them for truth. from_json maps each JSON type onto a FilterValue: numbers become doubles
 * and containers become compact JSON text. read_double parses text as a number, and
 * numeric_reading and text_form build numeric and textual readings on top of it. compare_values
 * orders numerically when both sides have a numeric reading and falls back to byte-wise text order
 * otherwise; Null on either side is always Incomparable.
 */
#include "core/filter/value.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/filter/ascii.h"
#include "core/types/json_text.h"

namespace vemo::filter {
namespace {

// Decides the direction of a reading that left the range of a double: true when the decimal
// exponent of the first significant digit is positive (the value overflows), false when it
// underflows. `text` is a valid unsigned decimal number.
bool overflows(std::string_view text) {
  const std::size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = text.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
      digits.remove_prefix(1);
    // Capping the exponent at 1e9 keeps the running sum from overflowing long long, and any larger
    // exponent gives the same answer anyway.
    for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
    if (negative) exponent = -exponent;
  }
  std::size_t point = mantissa.find('.');
  if (point == std::string_view::npos) point = mantissa.size();
  const std::size_t first = mantissa.find_first_of("123456789");
  // A mantissa with no nonzero digit is counted as underflow.
  if (first == std::string_view::npos) return false;
  // Example: for "123.4", point=3 and first=0, so lead=2. For "0.005", point=1 and first=4, so
  // lead=-3.
  const long long lead = first < point ? static_cast<long long>(point - first - 1)
                                       : -static_cast<long long>(first - point);
  return exponent + lead > 0;
}

}  // namespace

FilterValue from_json(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return Null{};
    case nlohmann::json::value_t::boolean:
      return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
      // Integers wider than 53 bits lose precision in this conversion.
      return static_cast<double>(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return static_cast<double>(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return value.get<double>();
    case nlohmann::json::value_t::string:
      return value.get<std::string>();
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::binary:
      // Arrays, objects and binary become text, so they compare and test for truth as strings.
      return json_text::print_compact(value);
  }
  return Null{};
}

std::optional<double> read_double(std::string_view text) {
  bool negative = false;
  // The sign is removed so that the special names and from_chars see unsigned text; from_chars
  // rejects a leading '+'. The sign is reapplied on return.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  const char lead = text.front();
  if (lead == 'n' || lead == 'N' || lead == 'i' || lead == 'I') {
    double special;
    if (equals_ignoring_case(text, "nan")) {
      special = std::numeric_limits<double>::quiet_NaN();
    } else if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
      special = std::numeric_limits<double>::infinity();
    } else {
      return std::nullopt;
    }
    return negative ? -special : special;
  }
  // This also rejects a second sign, as in "--5", which from_chars would otherwise accept.
  if (!(lead == '.' || (lead >= '0' && lead <= '9'))) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters make the whole text unreadable; for example, "12abc" gives nullopt rather
  // than 12.
  if (end != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // The direction is decided from the text itself, so "1e400" reads as infinity and "1e-400"
    // reads as 0.
    value = overflows(text) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// A number is formatted into `scratch`, and the returned view is only valid while `scratch` is
// unchanged.
std::optional<std::string_view> text_form(const FilterValue& value, std::string& scratch) {
  if (const auto* text = std::get_if<std::string>(&value)) return std::string_view(*text);
  if (const auto* number = std::get_if<double>(&value)) {
    scratch = json_text::format_double_plain(*number);
    return std::string_view(scratch);
  }
  if (const auto* flag = std::get_if<bool>(&value)) {
    return *flag ? std::string_view("true") : std::string_view("false");
  }
  return std::nullopt;
}

std::optional<double> numeric_reading(const FilterValue& value) {
  if (const auto* number = std::get_if<double>(&value)) return *number;
  // Reading true as 1.0 means that true compares Equal to 1 and to the text "1".
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? 1.0 : 0.0;
  if (const auto* text = std::get_if<std::string>(&value)) return read_double(*text);
  return std::nullopt;
}

Ordering compare_texts(std::string_view a, std::string_view b) {
  // Byte-wise comparison with no case folding, so "B" orders before "a".
  const int order = a.compare(b);
  return order < 0 ? Ordering::Less : order > 0 ? Ordering::Greater : Ordering::Equal;
}

Ordering compare_values(const FilterValue& a, const FilterValue& b) {
  if (std::holds_alternative<Null>(a) || std::holds_alternative<Null>(b)) {
    return Ordering::Incomparable;
  }
  const auto x = numeric_reading(a);
  const auto y = numeric_reading(b);
  if (x && y) {
    // NaN orders with nothing, just as Null does.
    if (std::isnan(*x) || std::isnan(*y)) return Ordering::Incomparable;
    return *x < *y ? Ordering::Less : *x > *y ? Ordering::Greater : Ordering::Equal;
  }
  std::string scratch_a, scratch_b;
  // Reached when at least one side has no numeric reading. For example, "abc" against 5 compares
  // "abc" with "5" as text.
  return compare_texts(*text_form(a, scratch_a), *text_form(b, scratch_b));
}

bool is_truthy(const FilterValue& value) {
  if (const auto* flag = std::get_if<bool>(&value)) return *flag;
  // NaN is truthy because it is not equal to 0.0.
  if (const auto* number = std::get_if<double>(&value)) return *number != 0.0;
  // Only the empty string is false, so the text "0" is truthy.
  if (const auto* text = std::get_if<std::string>(&value)) return !text->empty();
  return false;
}

}  // namespace vemo::filter

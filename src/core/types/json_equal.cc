/*
 * Compares JSON values recursively by kind. Numbers are first matched by category, integer or
 * floating point, and only then by value. Arrays and objects recurse into json_equal for each
 * element, and all other values use the library's own equality.
 */
#include "core/types/json_equal.h"

#include <algorithm>
#include <cstdint>

namespace vemo {
namespace {

bool is_integer(const nlohmann::json& value) {
  return value.is_number_integer();  // signed and unsigned alike
}

// Integers of equal value, whatever mix of signed and unsigned storage holds them.
bool integers_equal(const nlohmann::json& a, const nlohmann::json& b) {
  // When both have the same signedness, the library's comparison already compares the values
  // directly.
  if (a.is_number_unsigned() == b.is_number_unsigned()) return a == b;
  const auto& signed_one = a.is_number_unsigned() ? b : a;
  const auto& unsigned_one = a.is_number_unsigned() ? a : b;
  const auto number = signed_one.get<std::int64_t>();
  // A negative signed value never equals any unsigned one, so -1 against 2^64-1 is false, while a
  // signed 5 against an unsigned 5 is true.
  return number >= 0 && static_cast<std::uint64_t>(number) == unsigned_one.get<std::uint64_t>();
}

}  // namespace

bool json_equal(const nlohmann::json& a, const nlohmann::json& b) {
  if (a.is_number() || b.is_number()) {
    if (is_integer(a) && is_integer(b)) return integers_equal(a, b);
    if (a.is_number_float() && b.is_number_float()) {
      return a.get<double>() == b.get<double>();
    }
    // This covers an integer against a float, and a number against a non-number: 1 against 1.0 is
    // false.
    return false;
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    // std::ranges::equal also requires both arrays to have the same length.
    return std::ranges::equal(a, b, [](const auto& x, const auto& y) { return json_equal(x, y); });
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // nlohmann::json keeps object members in a std::map sorted by key, so two objects of equal
    // size walked in step line up key by key.
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if (x.key() != y.key() || !json_equal(x.value(), y.value())) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace vemo

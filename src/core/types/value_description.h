#pragma once

// The texts of reading errors. A reading error is one message without line, column or path,
// in one of four shapes, the first three naming the offending value by its description
// ("null", "boolean `true`", "integer `5`", "floating point `1.0`", "string \"a\"",
// "sequence", "map").

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error/error.h"
#include "core/types/json_view.h"

namespace vemo::describe {

std::string null_value();
std::string boolean(bool value);
std::string signed_integer(std::int64_t value);
std::string unsigned_integer(std::uint64_t value);
std::string floating(double value);
// The text between double quotes, with \" \\ \0 \t \r \n escaped and every other
// non-printable character and every combining mark written as \u{hex}.
std::string string(std::string_view text);
std::string sequence();
std::string map();

// The description of any viewed value.
template <JsonValueView View>
std::string value(const View& v) {
  switch (v.kind()) {
    case JsonKind::kNull:
      return null_value();
    case JsonKind::kBoolean:
      return boolean(v.boolean());
    case JsonKind::kSigned:
      return signed_integer(v.signed_integer());
    case JsonKind::kUnsigned:
      return unsigned_integer(v.unsigned_integer());
    case JsonKind::kFloat:
      return floating(v.floating());
    case JsonKind::kString:
      return string(v.string());
    case JsonKind::kArray:
      return sequence();
    case JsonKind::kObject:
      return map();
  }
  return null_value();
}

}  // namespace vemo::describe

namespace vemo::read_error {

// "invalid type: {description}, expected {expected}"
JsonError invalid_type(std::string_view description, std::string_view expected);
// "invalid value: {description}, expected {expected}"
JsonError invalid_value(std::string_view description, std::string_view expected);
// "invalid length {length}, expected {expected}"
JsonError invalid_length(std::size_t length, std::string_view expected);
// "unknown variant `{text}`, expected {expected}"
JsonError unknown_variant(std::string_view text, std::string_view expected);
// Any other message, as it stands.
JsonError message(std::string text);

template <JsonValueView View>
JsonError invalid_type(const View& v, std::string_view expected) {
  return invalid_type(describe::value(v), expected);
}

}  // namespace vemo::read_error

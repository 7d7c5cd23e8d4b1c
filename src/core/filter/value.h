#pragma once

// The readings of a FilterValue that the operators rely on: its text form, its numeric reading,
// and the ordering that comparisons use.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/filter/filter.h"

namespace vemo::filter {

// A JSON value as the filter sees it: arrays and objects become their compact JSON text.
FilterValue from_json(const nlohmann::json& value);

// The whole of `text` read as a double: an optional sign, then digits with an optional fraction
// and exponent, or "inf", "infinity", "nan" in any case. Nothing else, not even spaces.
std::optional<double> read_double(std::string_view text);

// The text form of a value, kept in `scratch` unless the value is Text; nullopt for Null. A
// Number is written as json_text::format_double_plain writes it: never with an exponent.
std::optional<std::string_view> text_form(const FilterValue& value, std::string& scratch);

// Number as is, Bool as 1 or 0, Text through read_double; nullopt otherwise.
std::optional<double> numeric_reading(const FilterValue& value);

enum class Ordering { Less, Equal, Greater, Incomparable };

// Null is incomparable; two numeric readings compare as doubles (NaN is incomparable); anything
// else compares by text form, byte by byte.
Ordering compare_values(const FilterValue& a, const FilterValue& b);

// Byte-wise ordering of two texts, a proper prefix being smaller.
Ordering compare_texts(std::string_view a, std::string_view b);

}  // namespace vemo::filter

#pragma once

// Equality of generic JSON values as the documents store them.

#include <nlohmann/json.hpp>

namespace vemo {

// Equality of JSON values by type: numbers are equal only when both are integers of equal value
// (whatever mix of signed and unsigned storage holds them, so -1 never equals 2^64-1) or both
// floating-point numbers that compare equal (1 is not 1.0; NaN equals nothing); arrays and
// objects element by element.
bool json_equal(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace vemo

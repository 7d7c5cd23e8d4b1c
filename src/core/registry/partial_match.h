#pragma once

// Comparing unit documents as generic JSON values.

#include <nlohmann/json.hpp>

namespace vemo::registry {

// Equality of JSON values by type: numbers are equal only when both are integers of equal value
// or both floating-point numbers that compare equal (1 is not 1.0; NaN equals nothing); arrays
// and objects element by element.
bool json_equal(const nlohmann::json& a, const nlohmann::json& b);

// Whether `value` holds `partial`: when both are objects, every key of the partial must be in
// the value with a member that matches the partial's, recursively (an empty object matches
// every object); otherwise the two must be json_equal, so inside arrays elements must be whole.
bool matches_partial(const nlohmann::json& partial, const nlohmann::json& value);

}  // namespace vemo::registry

#pragma once

// Matching unit documents against a partial document.

#include <nlohmann/json.hpp>

namespace vemo::registry {

// Whether `value` holds `partial`: when both are objects, every key of the partial must be in
// the value with a member that matches the partial's, recursively (an empty object matches
// every object); otherwise the two must be json_equal, so inside arrays elements must be whole.
bool matches_partial(const nlohmann::json& partial, const nlohmann::json& value);

}  // namespace vemo::registry

/*
 * Recursive subset matching of JSON: objects are compared key by key, while everything else,
 * arrays included, must be json_equal.
 */
#include "core/query/partial_match.h"

#include "core/types/json_equal.h"

namespace vemo::registry {

bool matches_partial(const nlohmann::json& partial, const nlohmann::json& value) {
  if (!partial.is_object() || !value.is_object()) return json_equal(partial, value);
  for (const auto& [key, member] : partial.items()) {
    const auto found = value.find(key);
    if (found == value.end() || !matches_partial(member, *found)) return false;
  }
  return true;
}

}  // namespace vemo::registry

#pragma once

// Walking a JSON value along a path of member names: the one walker that reads a dotted field
// path of a document, and the one setter that stores a value at such a path.

#include <cstddef>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <ranges>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/error.h"

namespace vemo::json_path {

// What a segment may step into. kIndexes: a segment "0" or [1-9][0-9]* also picks an element of
// an array ("-", "01" and an index past the end pick nothing).
enum class Arrays : bool { kMembersOnly, kIndexes };

// The index a segment names under kIndexes in an array of `size` elements: "0" or digits
// without a leading zero, below `size`.
std::optional<std::size_t> array_index(std::string_view segment, std::size_t size);

// One step: the member `segment` of an object, or the element it names in an array under
// kIndexes. Null when there is none, or when `value` is neither.
const nlohmann::json* step(const nlohmann::json& value, std::string_view segment,
                           Arrays arrays = Arrays::kMembersOnly);
inline nlohmann::json* step(nlohmann::json& value, std::string_view segment,
                            Arrays arrays = Arrays::kMembersOnly) {
  return const_cast<nlohmann::json*>(step(std::as_const(value), segment, arrays));
}

// The value the segments lead to from `root` (the root itself for no segment); null when a
// step finds nothing. Json is nlohmann::json or const nlohmann::json.
template <typename Json, std::ranges::input_range Segments>
Json* find(Json& root, const Segments& segments, Arrays arrays = Arrays::kMembersOnly) {
  Json* current = &root;
  for (const auto& segment : segments) {
    current = step(*current, std::string_view(segment), arrays);
    if (!current) return nullptr;
  }
  return current;
}
template <typename Json>
Json* find(Json& root, std::initializer_list<std::string_view> segments,
           Arrays arrays = Arrays::kMembersOnly) {
  return find<Json, std::initializer_list<std::string_view>>(root, segments, arrays);
}

// The segments of a dotted path: split on every ".", empty pieces kept ("a..b" has three).
std::vector<std::string_view> split(std::string_view dotted);

// Sets the member that the dotted path names, creating missing intermediate objects. Every
// segment is an object key (a number does not index an array). ValidationError "Cannot set
// path '<path>': intermediate value is not an object" or "...: parent is not an object".
[[nodiscard]] Result<void> set(nlohmann::json& root, std::string_view dotted, nlohmann::json value);

}  // namespace vemo::json_path

#pragma once

// Field projection: keeping only the listed dotted paths of a unit document.

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error/error.h"
#include "core/types/records.h"

namespace vemo::registry {

// A new object holding, for each path in order that `value` has, a copy of the value found there
// stored at the same dotted path. A path is looked up as the JSON Pointer "/" + path with every
// "." read as "/" (so "~1" and "~0" escape within a segment, and a segment of digits indexes an
// array); a path found nowhere is skipped. Stored with json_path::set, whose failure (an
// earlier path stored a non-object where this one needs an object) is returned.
[[nodiscard]] Result<nlohmann::json> project_include_paths(const nlohmann::json& value,
                                                           std::span<const std::string> paths);

}  // namespace vemo::registry

namespace vemo::in_memory {

// The unit with only the listed paths kept, read back as a CodeUnit: everything else absent, or
// at its default where the document model has one. JsonError when the projected object is no
// CodeUnit (a path through an array index stores an object where a list belongs).
[[nodiscard]] Result<CodeUnit> project_unit(const CodeUnit& unit,
                                            std::span<const std::string> paths);

// The units, each projected to `fields` (in parallel) when a field list is given, else as they
// are. A projection's failure is returned instead of the list.
[[nodiscard]] Result<std::vector<CodeUnit>> project_units(
    std::vector<CodeUnit> units, const std::optional<std::vector<std::string>>& fields);

}  // namespace vemo::in_memory

#pragma once

// The read operations of a registry, over its root: one unit by id, and the units that a filter
// or a partial document selects, with dependency expansion, projection and binding
// substitution. None takes the writer's lock, and each reads the disk afresh.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.h"
#include "core/query/find_options.h"
#include "core/types/records.h"

namespace vemo::registry {

// The unit stored under this id, projected to `include` when given. CodeUnitNotFound when the
// id has no file (or names none the registry could hold); the read's errors otherwise. The
// stored id is not compared with the file name.
[[nodiscard]] Result<CodeUnit> get_by_id(const std::filesystem::path& root, std::string_view id,
                                         const std::optional<std::vector<std::string>>& include);

// The units the filter selects (all without one), in load order. Loading errors come before
// FilterError for a filter that does not parse.
[[nodiscard]] Result<std::vector<CodeUnit>> find_all(const std::filesystem::path& root,
                                                     const FindOptions& options);

// The units whose JSON value holds the partial document, in load order.
[[nodiscard]] Result<std::vector<CodeUnit>> find_by_object(
    const std::filesystem::path& root, const nlohmann::json& partial,
    const std::optional<std::vector<std::string>>& include);

}  // namespace vemo::registry

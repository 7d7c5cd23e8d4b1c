#include "core/query/projection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/storage/loader.h"
#include "core/storage/parallel_pass.h"
#include "core/types/json_path.h"
#include "core/types/record_path.h"

namespace vemo {
namespace registry {
namespace {

// The segments of the JSON Pointer "/" + path with every "." read as "/": the path split on "."
// and "/", "~1" read as "/" and "~0" as "~" within a segment. None when a "~" is followed by
// neither, as no pointer holds that.
std::optional<std::vector<std::string>> pointer_segments(std::string_view path) {
  std::vector<std::string> segments(1);
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '.' || c == '/') {
      segments.emplace_back();
    } else if (c != '~') {
      segments.back().push_back(c);
    } else if (i + 1 < path.size() && (path[i + 1] == '0' || path[i + 1] == '1')) {
      segments.back().push_back(path[++i] == '0' ? '~' : '/');
    } else {
      return std::nullopt;
    }
  }
  return segments;
}

}  // namespace

namespace {

// The projection of a document that `find` reads: for each path, the segments it names, and
// what is there, if anything.
template <typename Find>
Result<nlohmann::json> project_paths(std::span<const std::string> paths, const Find& find) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& path : paths) {
    const auto segments = pointer_segments(path);
    if (!segments) continue;
    std::optional<nlohmann::json> found = find(std::span<const std::string>(*segments));
    if (!found) continue;
    if (auto set = json_path::set(out, path, std::move(*found)); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  return out;
}

}  // namespace

Result<nlohmann::json> project_include_paths(const nlohmann::json& value,
                                             std::span<const std::string> paths) {
  return project_paths(paths, [&](std::span<const std::string> segments) {
    const auto* found = json_path::find(value, segments, json_path::Arrays::kIndexes);
    return found ? std::optional<nlohmann::json>(*found) : std::nullopt;
  });
}

}  // namespace registry

namespace in_memory {

Result<CodeUnit> project_unit(const CodeUnit& unit, std::span<const std::string> paths) {
  // Read from the record's fields where they stand, as from its written value.
  auto projected = registry::project_paths(paths, [&](std::span<const std::string> segments) {
    return record_path::find_json(unit, segments, json_path::Arrays::kIndexes);
  });
  if (!projected) return std::unexpected(std::move(projected.error()));
  return registry::decode_unit(std::move(*projected));
}

Result<std::vector<CodeUnit>> project_units(std::vector<CodeUnit> units,
                                            const std::optional<std::vector<std::string>>& fields) {
  if (!fields) return units;
  auto project = [&](std::size_t i) -> Result<void> {
    auto unit = project_unit(units[i], *fields);
    if (!unit) return std::unexpected(std::move(unit.error()));
    units[i] = std::move(*unit);
    return {};
  };
  auto failed =
      registry::run_parallel_pass(units.size(), registry::OnFailure::kStopAtFirstStored, project);
  if (failed) return std::unexpected(std::move(*failed));
  return units;
}

}  // namespace in_memory
}  // namespace vemo

#include "core/registry/projection.h"

#include "core/registry/write_planning.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>

namespace vemo {
namespace registry {
namespace {

// The value at the dotted path read as a JSON Pointer; null when there is none, including a
// path that is no valid pointer (a "~" not followed by 0 or 1).
const nlohmann::json* find_at_path(const nlohmann::json& value, std::string_view path) {
  std::string pointer_text = "/";
  pointer_text.append(path);
  for (auto& c : pointer_text) {
    if (c == '.') c = '/';
  }
  try {
    const nlohmann::json::json_pointer pointer(pointer_text);
    if (!value.contains(pointer)) return nullptr;
    return &value.at(pointer);
  } catch (const nlohmann::json::exception&) {
    return nullptr;
  }
}

}  // namespace

Result<nlohmann::json> project_include_paths(const nlohmann::json& value,
                                             std::span<const std::string> paths) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& path : paths) {
    const auto* found = find_at_path(value, path);
    if (!found) continue;
    if (auto set = set_value_at_path(out, path, *found); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  return out;
}

}  // namespace registry

namespace in_memory {

Result<CodeUnit> project_unit(const CodeUnit& unit, std::span<const std::string> paths) {
  auto projected = registry::project_include_paths(unit.to_json_value(), paths);
  if (!projected) return std::unexpected(std::move(projected.error()));
  auto read = CodeUnit::from_json_value(std::move(*projected));
  if (!read) return std::unexpected(Error::json(std::move(read.error())));
  return std::move(*read);
}

}  // namespace in_memory
}  // namespace vemo

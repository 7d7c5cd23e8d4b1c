/*
 * Compares a script unit's declared IO references with a caller's list by putting each side into a
 * map from reference key to direction, then walking both maps to fill the missing, extra and
 * direction-mismatch lists. Because std::map iterates in byte order of its keys, each list comes
 * out already sorted. The unit is checked to be a script before either map is built, so a
 * non-script unit produces only the error.
 */
#include "core/validation/script_io/script_io.h"

#include <fmt/format.h>

#include <map>
#include <string_view>
#include <utility>

#include "core/bindings/bindings.h"

namespace vemo::script_io {
namespace {

// Reference key to the direction recorded for it; a std::map keeps the keys in byte order.
using DirectionsByKey = std::map<std::string, std::optional<ScriptIoDirection>, std::less<>>;

DirectionsByKey declared_references(const CodeUnit& script) {
  DirectionsByKey declared;
  if (!script.script_metadata) return declared;
  for (const ScriptIoEntry& entry : script.script_metadata->io) {
    if (!entry.path) continue;
    // A later entry with the same key overwrites the earlier one, which is why the last direction
    // counts; entries without a path or without a key are dropped.
    if (auto key = reference_key(*entry.path)) declared[std::move(*key)] = entry.direction;
  }
  return declared;
}

// Every provided reference carries a direction, so each value stored here is set.
DirectionsByKey provided_references(const std::vector<ProvidedIo>& provided) {
  DirectionsByKey references;
  for (const ProvidedIo& reference : provided) {
    if (auto key = reference_key(reference.path)) references[std::move(*key)] = reference.direction;
  }
  return references;
}

}  // namespace

std::optional<std::string> reference_key(const ScriptIoPath& path) {
  if (!path.kind) return std::nullopt;
  switch (*path.kind) {
    case ScriptIoPathKind::kBinding:
      if (!path.name) return std::nullopt;
      return fmt::format("binding:{}", *path.name);
    case ScriptIoPathKind::kLiteral:
      if (path.source) return fmt::format("literal:{}", *path.source);
      if (path.target) return fmt::format("literal:{}", *path.target);
      return std::nullopt;
  }
  return std::nullopt;
}

Result<ScriptIoDiff> validate_script_io(const CodeUnit& script,
                                        const std::vector<ProvidedIo>& provided) {
  if (auto checked = bindings::require_script(script, "validate_script_io"); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  const DirectionsByKey declared = declared_references(script);
  const DirectionsByKey given = provided_references(provided);
  ScriptIoDiff diff;
  for (const auto& [key, direction] : declared) {
    const auto match = given.find(key);
    if (match == given.end()) {
      diff.missing.push_back(key);
    } else if (direction && direction != match->second) {
      diff.direction_mismatch.push_back(key);
    }
  }
  // A second pass is needed because the first only visits declared keys; any provided key not
  // declared is extra.
  for (const auto& [key, direction] : given) {
    if (!declared.contains(key)) diff.extra.push_back(key);
  }
  return diff;
}

}  // namespace vemo::script_io

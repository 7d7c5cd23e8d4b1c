#pragma once

// The script-IO diff: compares the file references that a script declares in
// `scriptMetadata.IO` with the ones a caller supplies. References are compared by key:
// "binding:NAME" for a binding path, "literal:TEXT" for a literal path (its `source`, else its
// `target`), inserted as they stand. A path without a key is skipped. Runs on the caller's
// thread and reads nothing from the registry.

#include <optional>
#include <string>
#include <vector>

#include "core/error/error.h"
#include "core/types/enums.h"
#include "core/types/records.h"

namespace vemo::script_io {

// One file reference supplied by a caller.
struct ProvidedIo {
  ScriptIoDirection direction = ScriptIoDirection::kRead;
  ScriptIoPath path{};
  bool operator==(const ProvidedIo&) const = default;
};

// Each list holds reference keys in ascending byte order.
struct ScriptIoDiff {
  std::vector<std::string> missing{};             // declared, not provided
  std::vector<std::string> extra{};               // provided, not declared
  std::vector<std::string> direction_mismatch{};  // both, with a declared direction that differs
  bool operator==(const ScriptIoDiff&) const = default;
};

// The key of a path, or none for a path without `kind`, a binding without `name` or a literal
// with neither `source` nor `target`.
[[nodiscard]] std::optional<std::string> reference_key(const ScriptIoPath& path);

// Diffs the unit's declared references against `provided`. When a key comes more than once on
// either side, its last direction counts; a declared entry without `direction` never
// mismatches. ValidationError when the unit's kind is not script.
[[nodiscard]] Result<ScriptIoDiff> validate_script_io(const CodeUnit& script,
                                                      const std::vector<ProvidedIo>& provided);

}  // namespace vemo::script_io

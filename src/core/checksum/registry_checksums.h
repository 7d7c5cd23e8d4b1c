#pragma once

// The checksum operations over a registry: the check of one unit's stored checksums and the scan
// of the repository for changed, removed and untracked files. Neither takes the writer's lock.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/checksum/checksum.h"
#include "core/error/error.h"

namespace vemo::checksum {

// The stored checksums of unit `id` that `mode` selects, checked against the files under the
// root (validate_checksums). The errors of load_stored_unit: InvalidPath, CodeUnitNotFound when
// its file cannot be looked up, and the unit's read errors.
[[nodiscard]] Result<ChecksumValidation> validate_unit_checksums(const std::filesystem::path& root,
                                                                 std::string_view id,
                                                                 ChecksumMode mode);

// Changed and removed files of the units that `filter` selects (all without one), and the files
// under <root>/source and <root>/quillmore that none of them tracks (find_sql_file_changes).
// The registry's load errors, then FilterError for a filter that does not parse.
[[nodiscard]] Result<SqlFileChanges> find_registry_file_changes(
    const std::filesystem::path& root, ChecksumMode mode, std::optional<std::string_view> filter);

}  // namespace vemo::checksum

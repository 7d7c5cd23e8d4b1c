/*
 * Runs the checksum checks against a registry root. It either loads one unit by id and validates
 * it, or scans the units a filter selects against the root's source and quillmore trees. Load and
 * filter errors are returned unchanged, and the checks themselves never fail.
 */
#include "core/checksum/registry_checksums.h"

#include <utility>
#include <vector>

#include "core/filter/filter.h"
#include "core/storage/loader.h"

namespace vemo::checksum {

Result<ChecksumValidation> validate_unit_checksums(const std::filesystem::path& root,
                                                   std::string_view id, ChecksumMode mode) {
  auto unit = registry::load_stored_unit(root, id);
  if (!unit) return std::unexpected(std::move(unit.error()));
  return validate_checksums(*unit, mode, root);
}

Result<SqlFileChanges> find_registry_file_changes(const std::filesystem::path& root,
                                                  ChecksumMode mode,
                                                  std::optional<std::string_view> filter) {
  auto units = filter::load_matching(root, filter);
  if (!units) return std::unexpected(std::move(units.error()));
  // Both scanned trees are fixed subdirectories of the root, and file paths are joined to that
  // same root.
  return find_sql_file_changes(*units, mode, root, root / "source", root / "quillmore");
}

}  // namespace vemo::checksum

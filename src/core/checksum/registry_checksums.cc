// The registry's checksum operations: the check of one unit's stored checksums and the scan of
// the repository for changed, removed and untracked files. Neither takes the writer's lock.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/checksum/checksum.h"
#include "core/filter/filter.h"
#include "core/registry/registry.h"
#include "core/storage/in_memory.h"
#include "core/storage/loader.h"

namespace vemo {

Result<ChecksumValidation> CodeUnitRegistry::validate_checksum(std::string_view id,
                                                               ChecksumMode mode) const {
  auto unit = registry::load_stored_unit(root_, id);
  if (!unit) return std::unexpected(std::move(unit.error()));
  return checksum::validate_checksums(*unit, mode, root_);
}

Result<SqlFileChanges> CodeUnitRegistry::find_sql_file_changes(
    ChecksumMode mode, std::optional<std::string_view> filter_text) const {
  auto index = loader::load_registry(root_);
  if (!index) return std::unexpected(std::move(index.error()));
  std::vector<CodeUnit> units;
  if (!filter_text) {
    units = std::move(*index).into_units();
  } else {
    auto selected = filter::select_matching(*index, *filter_text);
    if (!selected) return std::unexpected(std::move(selected.error()));
    units = std::move(*index).take_selected(*selected);
  }
  return checksum::find_sql_file_changes(units, mode, root_, root_ / "source",
                                         root_ / "quillmore");
}

}  // namespace vemo

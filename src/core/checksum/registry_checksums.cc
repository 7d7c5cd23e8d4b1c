// The registry's checksum operations: the check of one unit's stored checksums and the scan of
// the repository for changed, removed and untracked files. Neither takes the writer's lock.

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "core/checksum/checksum.h"
#include "core/filter/filter.h"
#include "core/registry/registry.h"
#include "core/storage/loader.h"
#include "core/storage/paths.h"

namespace vemo {
namespace {

// The units on which `expression` is truthy, in load order; evaluated in the data-parallel pool.
std::vector<CodeUnit> select_units(std::vector<CodeUnit> units,
                                   const filter::Expression& expression) {
  std::vector<char> keep(units.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, units.size()), [&](const auto& range) {
    for (std::size_t i = range.begin(); i != range.end(); ++i) {
      keep[i] = filter::is_truthy(filter::evaluate(expression, units[i].to_json_value()));
    }
  });
  std::vector<CodeUnit> selected;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (keep[i]) selected.push_back(std::move(units[i]));
  }
  return selected;
}

}  // namespace

Result<ChecksumValidation> CodeUnitRegistry::validate_checksum(std::string_view id,
                                                               ChecksumMode mode) const {
  auto file = registry::unit_file_path(root_, id);
  if (!file) return std::unexpected(std::move(file.error()));
  std::error_code ec;
  const auto status = std::filesystem::status(*file, ec);
  if (ec || !std::filesystem::exists(status)) {
    return std::unexpected(Error::code_unit_not_found(std::string(id)));
  }
  auto unit = registry::load_unit_from_path(*file);
  if (!unit) return std::unexpected(std::move(unit.error()));
  return checksum::validate_checksums(*unit, mode, root_);
}

Result<SqlFileChanges> CodeUnitRegistry::find_sql_file_changes(
    ChecksumMode mode, std::optional<std::string_view> filter_text) const {
  auto index = loader::load_registry(root_);
  if (!index) return std::unexpected(std::move(index.error()));
  // Without a field list nothing is projected, so this cannot fail.
  std::vector<CodeUnit> units = *std::move(*index).into_units();
  if (filter_text) {
    auto expression = filter::parse_filter(*filter_text);
    if (!expression) return std::unexpected(std::move(expression.error()));
    units = select_units(std::move(units), *expression);
  }
  return checksum::find_sql_file_changes(units, mode, root_, root_ / "source",
                                         root_ / "quillmore");
}

}  // namespace vemo

#include "core/query/query.h"

#include <utility>

#include "core/bindings/bindings.h"
#include "core/filter/filter.h"
#include "core/query/partial_match.h"
#include "core/query/projection.h"
#include "core/storage/in_memory.h"
#include "core/storage/loader.h"

namespace vemo::registry {
namespace {

// Adds to the selection every unit that a selected unit depends on through its unit-level
// dependsOn, to any depth. Entries without id or naming no loaded unit are skipped; each
// position is added once, so cycles end.
void add_dependencies(const InMemoryIndex& index, Selection& selected) {
  std::vector<std::size_t> work;
  for (std::size_t position = 0; position < selected.size(); ++position) {
    if (selected[position]) work.push_back(position);
  }
  while (!work.empty()) {
    const auto& unit = index.at(work.back());
    work.pop_back();
    if (!unit.dependencies) continue;
    for (const auto& dependency : unit.dependencies->depends_on) {
      if (!dependency.id) continue;
      const auto position = index.position_of(*dependency.id);
      if (!position || selected[*position]) continue;
      selected[*position] = 1;
      work.push_back(*position);
    }
  }
}

}  // namespace

Result<CodeUnit> get_by_id(const std::filesystem::path& root, std::string_view id,
                           const std::optional<std::vector<std::string>>& include) {
  auto unit = load_stored_unit(root, id);
  // An id that cannot name a unit file has no unit.
  if (!unit && unit.error().kind() == ErrorKind::InvalidPath) {
    return std::unexpected(Error::code_unit_not_found(std::string(id)));
  }
  if (!unit || !include) return unit;
  return in_memory::project_unit(*unit, *include);
}

namespace {

// The units find_all returns, before projection and bindings.
Result<std::vector<CodeUnit>> find_units(const std::filesystem::path& root,
                                         const FindOptions& options) {
  if (!options.filter || !options.include_dependencies) {
    return filter::load_matching(root, options.filter);
  }
  auto index = loader::load_registry(root);
  if (!index) return std::unexpected(std::move(index.error()));
  auto selected = filter::select_matching(*index, *options.filter);
  if (!selected) return std::unexpected(std::move(selected.error()));
  add_dependencies(*index, *selected);
  return std::move(*index).take_selected(*selected);
}

}  // namespace

Result<std::vector<CodeUnit>> find_all(const std::filesystem::path& root,
                                       const FindOptions& options) {
  auto kept = find_units(root, options);
  if (!kept) return kept;
  auto units = in_memory::project_units(std::move(*kept), options.fields);
  if (units && options.bindings) {
    for (auto& unit : *units) bindings::apply_bindings(unit, *options.bindings);
  }
  return units;
}

Result<std::vector<CodeUnit>> find_by_object(
    const std::filesystem::path& root, const nlohmann::json& partial,
    const std::optional<std::vector<std::string>>& include) {
  auto index = loader::load_registry(root);
  if (!index) return std::unexpected(std::move(index.error()));
  auto selected = select_units(
      *index, [&](const CodeUnit& unit) { return matches_partial(partial, unit.to_json_value()); });
  return in_memory::project_units(std::move(*index).take_selected(selected), include);
}

}  // namespace vemo::registry

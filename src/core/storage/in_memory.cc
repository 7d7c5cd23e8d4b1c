#include "core/storage/in_memory.h"

#include "core/registry/projection.h"
#include "core/storage/parallel_pass.h"

namespace vemo {
namespace {

// The units, each projected to `fields` in parallel when a field list is given.
Result<std::vector<CodeUnit>> projected(std::vector<CodeUnit> units,
                                        const std::optional<std::vector<std::string>>& fields) {
  if (!fields) return units;
  auto failed = registry::run_parallel_pass(units.size(), [&](std::size_t i) -> Result<void> {
    auto unit = in_memory::project_unit(units[i], *fields);
    if (!unit) return std::unexpected(std::move(unit.error()));
    units[i] = std::move(*unit);
    return {};
  });
  if (failed) return std::unexpected(std::move(*failed));
  return units;
}

}  // namespace

InMemoryIndex InMemoryIndex::from_units(std::vector<CodeUnit> units) {
  InMemoryIndex index;
  index.units_ = std::move(units);
  index.by_id_.reserve(index.units_.size());
  for (std::size_t position = 0; position < index.units_.size(); ++position) {
    if (const auto& id = index.units_[position].id) index.by_id_.insert_or_assign(*id, position);
  }
  return index;
}

std::optional<std::size_t> InMemoryIndex::position_of(std::string_view id) const {
  const auto it = by_id_.find(id);
  if (it == by_id_.end()) return std::nullopt;
  return it->second;
}

std::size_t InMemoryIndex::insert(CodeUnit unit) {
  const std::size_t position = units_.size();
  if (unit.id) by_id_.insert_or_assign(*unit.id, position);
  units_.push_back(std::move(unit));
  return position;
}

void InMemoryIndex::remove(std::string_view id) {
  const auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  auto& tombstone = units_[it->second];
  tombstone.id.reset();
  tombstone.dependencies.reset();
  by_id_.erase(it);
}

Result<std::vector<CodeUnit>> InMemoryIndex::take_selected(
    const Selection& selected, const std::optional<std::vector<std::string>>& fields) && {
  std::vector<CodeUnit> kept;
  for (std::size_t position = 0; position < units_.size() && position < selected.size();
       ++position) {
    if (selected[position]) kept.push_back(std::move(units_[position]));
  }
  return projected(std::move(kept), fields);
}

Result<std::vector<CodeUnit>> InMemoryIndex::into_units(
    const std::optional<std::vector<std::string>>& fields) && {
  return projected(std::move(units_), fields);
}

}  // namespace vemo

/*
 * Keeps the units in a vector and maps each id to its position, so a unit's position never
 * changes: insert appends, and remove blanks the slot in place rather than erasing it.
 */
#include "core/registry/in_memory.h"

namespace vemo {

InMemoryIndex InMemoryIndex::from_units(std::vector<CodeUnit> units) {
  InMemoryIndex index;
  index.units_ = std::move(units);
  index.by_id_.reserve(index.units_.size());
  for (std::size_t position = 0; position < index.units_.size(); ++position) {
    // With duplicate ids the later position wins; the earlier unit stays in units_, but
    // position_of no longer reaches it.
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
  // Clearing the id and dependencies keeps the slot, so positions held elsewhere stay valid.
  auto& tombstone = units_[it->second];
  tombstone.id.reset();
  tombstone.dependencies.reset();
  by_id_.erase(it);
}

}  // namespace vemo

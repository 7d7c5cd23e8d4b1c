/*
 * Holds one operation's loaded units as boxes in a vector, addressed by position, with a hash map
 * from each id to the last position that holds it. Removal leaves a tombstone in place instead of
 * shifting the vector, so positions already handed out stay valid. take_selected moves the chosen
 * units out and consumes the index. Destruction and move assignment hand the old boxes to
 * release_in_parallel, and select_units tests every unit in one parallel pass that sets one byte
 * per position.
 */
#include "core/storage/in_memory.h"

#include <algorithm>
#include <utility>

#include "core/storage/parallel_pass.h"

namespace vemo {
InMemoryIndex& InMemoryIndex::operator=(InMemoryIndex&& other) noexcept {
  // units_ is emptied before blocks_ is replaced, because the units must go before the blocks that
  // may hold them.
  registry::release_in_parallel(std::exchange(units_, {}));
  units_ = std::move(other.units_);
  blocks_ = std::move(other.blocks_);
  by_id_ = std::move(other.by_id_);
  return *this;
}

InMemoryIndex::~InMemoryIndex() { registry::release_in_parallel(std::exchange(units_, {})); }

InMemoryIndex InMemoryIndex::from_units(std::vector<CodeUnit> units) {
  std::vector<UnitBox> boxed;
  boxed.reserve(units.size());
  for (auto& unit : units) boxed.push_back(box_unit(std::move(unit)));
  // None of these boxes is in a block, so an empty UnitBlocks goes with them.
  return from_boxed_units(std::move(boxed), UnitBlocks());
}

InMemoryIndex InMemoryIndex::from_boxed_units(std::vector<UnitBox> units, UnitBlocks blocks) {
  InMemoryIndex index;
  index.blocks_ = std::move(blocks);
  index.units_ = std::move(units);
  index.map_ids();
  return index;
}

void InMemoryIndex::map_ids() {
  by_id_.reserve(units_.size());
  for (std::size_t position = 0; position < units_.size(); ++position) {
    // insert_or_assign lets a later position win: with ids a, b, a at positions 0, 1, 2, a maps to
    // 2. Units without an id are not mapped.
    if (const auto& id = units_[position]->id) by_id_.insert_or_assign(*id, position);
  }
}

std::vector<CodeUnit> InMemoryIndex::units() const {
  std::vector<CodeUnit> copies;
  copies.reserve(units_.size());
  for (const auto& unit : units_) copies.push_back(*unit);
  return copies;
}

std::optional<std::size_t> InMemoryIndex::position_of(std::string_view id) const {
  const auto it = by_id_.find(id);
  if (it == by_id_.end()) return std::nullopt;
  return it->second;
}

std::size_t InMemoryIndex::insert(CodeUnit unit) {
  const std::size_t position = units_.size();
  if (unit.id) by_id_.insert_or_assign(*unit.id, position);
  units_.push_back(box_unit(std::move(unit)));
  return position;
}

void InMemoryIndex::remove(std::string_view id) {
  const auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  // The box stays at its position and at() still reaches it; only the id and dependencies are
  // cleared, so no other position moves.
  auto& tombstone = *units_[it->second];
  tombstone.id.reset();
  tombstone.dependencies.reset();
  by_id_.erase(it);
}

std::vector<CodeUnit> InMemoryIndex::take_selected(const Selection& selected) && {
  // A selection shorter than the index leaves the index's tail unselected, and a longer one is
  // clipped. The first loop counts the selected units so that `kept` is reserved exactly.
  const std::size_t end = std::min(units_.size(), selected.size());
  std::size_t count = 0;
  for (std::size_t position = 0; position < end; ++position) count += selected[position] ? 1 : 0;
  std::vector<CodeUnit> kept;
  kept.reserve(count);
  for (std::size_t position = 0; position < end; ++position) {
    if (selected[position]) kept.push_back(std::move(*units_[position]));
  }
  return kept;
}

Selection select_units(const InMemoryIndex& index,
                       const std::function<bool(const CodeUnit&)>& keep) {
  Selection selected(index.size(), 0);
  // Nothing here fails, so the pass returns no error.
  (void)registry::run_parallel_pass(index.size(), registry::OnFailure::kRunEvery,
                                    [&](std::size_t position) -> Result<void> {
                                      if (keep(index.at(position))) selected[position] = 1;
                                      return {};
                                    });
  return selected;
}

}  // namespace vemo

#include "core/storage/in_memory.h"

#include "core/storage/parallel_pass.h"

namespace vemo {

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

std::vector<CodeUnit> InMemoryIndex::take_selected(const Selection& selected) && {
  std::vector<CodeUnit> kept;
  for (std::size_t position = 0; position < units_.size() && position < selected.size();
       ++position) {
    if (selected[position]) kept.push_back(std::move(units_[position]));
  }
  return kept;
}

std::vector<CodeUnit> InMemoryIndex::into_units() && { return std::move(units_); }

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

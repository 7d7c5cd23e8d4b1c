/*
 * Puts units either into slots of preallocated blocks or into allocations of their own. The
 * UnitDeleter flag, set by whichever function made the box, chooses between destroying the unit in
 * place and deleting it.
 */
#include "core/storage/unit_blocks.h"

#include <new>

namespace vemo {

void UnitDeleter::operator()(CodeUnit* unit) const {
  if (in_block) {
    std::destroy_at(unit);
  } else {
    delete unit;
  }
}

UnitBox box_unit(CodeUnit unit) {
  return UnitBox(new CodeUnit(std::move(unit)), UnitDeleter{.in_block = false});
}

UnitBlocks::UnitBlocks(std::size_t count) {
  // Allocated, not initialised: the pages are touched by the threads that fill the places.
  blocks_.reserve((count + kUnitsPerBlock - 1) / kUnitsPerBlock);
  for (std::size_t filled = 0; filled < count; filled += kUnitsPerBlock) {
    blocks_.push_back(std::unique_ptr<Block>(new Block));
  }
}

UnitBox UnitBlocks::emplace(std::size_t position, CodeUnit&& unit) {
  std::byte* place =
      blocks_[position / kUnitsPerBlock]->bytes + position % kUnitsPerBlock * sizeof(CodeUnit);
  return UnitBox(::new (place) CodeUnit(std::move(unit)), UnitDeleter{.in_block = true});
}

}  // namespace vemo

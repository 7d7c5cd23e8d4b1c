#pragma once

// Memory for the units of one load of the registry, set aside before the files are read: the
// unit of listing position i has a place of its own, filled by the thread that loads it. No
// unit is then an allocation of its own (a block serves many), and the memory of each unit is
// first touched by the thread that loads it.

#include <cstddef>
#include <memory>
#include <vector>

#include "core/types/records.h"

namespace vemo {

// Ends a unit's life: a unit in a block is only destroyed (the block's memory goes with its
// UnitBlocks), any other is deleted.
struct UnitDeleter {
  bool in_block = false;
  void operator()(CodeUnit* unit) const;
};

// A unit held by the index: in a block of a UnitBlocks, or in an allocation of its own.
using UnitBox = std::unique_ptr<CodeUnit, UnitDeleter>;

// A unit in an allocation of its own.
UnitBox box_unit(CodeUnit unit);

class UnitBlocks {
 public:
  UnitBlocks() = default;
  // Places for `count` units, none of them constructed.
  explicit UnitBlocks(std::size_t count);

  // Moves `unit` into place `position`. Once per place; any thread may fill any place, different
  // places at once. The box must be released before this UnitBlocks goes.
  UnitBox emplace(std::size_t position, CodeUnit&& unit);

 private:
  static constexpr std::size_t kUnitsPerBlock = 32;

  struct Block {
    alignas(CodeUnit) std::byte bytes[kUnitsPerBlock * sizeof(CodeUnit)];
  };
  std::vector<std::unique_ptr<Block>> blocks_;
};

}  // namespace vemo

#pragma once

// The whole registry as one operation read it: the units in load order (the order of the
// directory listing) and a map from id to position. Units are identified by position, which
// never changes while the index lives. Used by one thread at a time.
//
// A loaded unit lives in the place its load set aside for it (storage/unit_blocks.h), first
// touched by the thread that loaded it, so that no thread has to touch the memory of every unit
// when an index is built; an index is dropped on the pool.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error/error.h"
#include "core/storage/unit_blocks.h"
#include "core/types/records.h"

namespace vemo {

// A set of positions of an index: one flag per position, set when the position is selected.
// Bytes rather than bits, so that a parallel pass may set flags of different positions at once.
using Selection = std::vector<std::uint8_t>;

class InMemoryIndex {
 public:
  InMemoryIndex() = default;
  InMemoryIndex(InMemoryIndex&&) noexcept = default;
  InMemoryIndex& operator=(InMemoryIndex&&) noexcept;
  ~InMemoryIndex();

  // Keeps the list as it is and maps each unit that has an id to its position; a later position
  // wins over an earlier one with the same id.
  static InMemoryIndex from_units(std::vector<CodeUnit> units);

  // The same over loaded units; `blocks` holds those of them that are in a block.
  // REQUIRES: no null entry.
  static InMemoryIndex from_boxed_units(std::vector<UnitBox> units, UnitBlocks blocks);

  std::size_t size() const { return units_.size(); }

  // A copy of every unit in load order, tombstones included.
  std::vector<CodeUnit> units() const;

  // The position of the unit with this id, if one is mapped.
  std::optional<std::size_t> position_of(std::string_view id) const;

  // REQUIRES: position < size(). The mutable form lets a caller replace a unit in place.
  const CodeUnit& at(std::size_t position) const { return *units_[position]; }
  CodeUnit& at(std::size_t position) { return *units_[position]; }

  // Appends the unit and, when it has an id, maps the id to the new position (the unit at an
  // earlier position of the same id stays in the list). Returns the new position.
  std::size_t insert(CodeUnit unit);

  // Unmaps the id; the unit at its position becomes a tombstone, without id and dependencies,
  // so that every other position stays valid. An unmapped id changes nothing.
  void remove(std::string_view id);

  // The units whose flag is set in `selected` (one flag per position; missing flags count as
  // unset), in load order. The index is consumed.
  std::vector<CodeUnit> take_selected(const Selection& selected) &&;

 private:
  // Looks ids up by string_view without building a std::string.
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };

  void map_ids();

  UnitBlocks blocks_;  // before units_, which must go first
  std::vector<UnitBox> units_;
  std::unordered_map<std::string, std::size_t, IdHash, std::equal_to<>> by_id_;
};

// The positions of the units that `keep` accepts, tested in one parallel pass; `keep` runs on
// pool threads and cannot fail.
Selection select_units(const InMemoryIndex& index,
                       const std::function<bool(const CodeUnit&)>& keep);

}  // namespace vemo

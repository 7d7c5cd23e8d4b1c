#pragma once

// The dependency graph of a registry and the fields derived from it: `planning.topologicalRank`,
// the `isMissing` of every dependency entry, the unit-level `requiredBy` and
// `hasTransitiveMissingDependencies`.
//
// Units are identified by their position in the index. Everything here runs on the caller's
// thread, in memory: the refresh functions change the units of the index in place and report
// which ones changed; the caller decides what is written to disk. The graph exists only for the
// duration of one call.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error/error.h"
#include "core/storage/in_memory.h"
#include "core/types/records.h"

namespace vemo::graph {

// The units a refresh reads and changes: those of a loaded index, at their positions, followed
// by units appended after the index's last position. Appending never moves the index's units,
// so a write that adds units to a whole registry costs no copy of it. Ids map to positions as
// in InMemoryIndex, and removing a unit leaves the same tombstone. Used by one thread at a
// time; a refresh reads it from the pool.
class RegistryImage {
 public:
  explicit RegistryImage(InMemoryIndex& index);

  std::size_t size() const { return index_.size() + appended_.size(); }

  // REQUIRES: position < size().
  const CodeUnit& at(std::size_t position) const {
    return position < index_.size() ? index_.at(position) : appended_[position - index_.size()];
  }
  CodeUnit& at(std::size_t position) {
    return position < index_.size() ? index_.at(position) : appended_[position - index_.size()];
  }

  std::optional<std::size_t> position_of(std::string_view id) const;

  // Appends the unit, mapping its id to the new position, and returns that position.
  // REQUIRES: the unit's id, if any, is not mapped.
  std::size_t insert(CodeUnit unit);

  // Unmaps the id and leaves a tombstone, without id and dependencies, at its position.
  void remove(std::string_view id);

  // The appended units, in order, taken out of the image.
  std::vector<CodeUnit> take_appended() && { return std::move(appended_); }

 private:
  struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
  };

  InMemoryIndex& index_;
  std::vector<CodeUnit> appended_;
  std::unordered_map<std::string, std::size_t, IdHash, std::equal_to<>> appended_ids_;
};

// Called with a unit that a refresh is about to change, before anything of it changes, and its
// position; at most once per unit and call.
using BeforeChange = std::function<void(std::size_t position, const CodeUnit& unit)>;

// One dependency entry of a unit: a record of `dependencies.dependsOn` at unit level (`part`
// null), or of a part's `dependencies.dependsOn`. Valid while the unit is neither changed nor
// moved.
struct DependencyEntry {
  const Dependency* dependency = nullptr;
  const Part* part = nullptr;
};

// The unit-level entries in list order, then those of each part that has `dependencies`, in
// the order of `parts`.
std::vector<DependencyEntry> dependency_entries(const CodeUnit& unit);

// The positions that the unit's entries resolve to, one per entry, in entry order. An entry
// resolves when its id is mapped, except a unit-level entry naming the unit's own id; a
// part-level entry naming its own unit resolves to the unit itself.
std::vector<std::size_t> resolved_dependencies(const InMemoryIndex& index, const CodeUnit& unit);

// The positions of the ids stored in the unit's `requiredBy` and then in each part's
// `requiredBy`, in list order; unmapped ids are left out.
std::vector<std::size_t> required_by_positions(const InMemoryIndex& index, const CodeUnit& unit);

// Recomputes the derived fields of the selected units (a set of positions; repeats are ignored)
// and returns the positions of the units that changed, in selection order. Units outside the
// selection are read, never changed. A selected unit that cannot be ranked (it lies on a cycle
// among selected units, or depends on one) gets rank -1 and a true flag; with `strict` the call
// instead fails with CycleDetected listing those units, and no unit is changed.
// REQUIRES: every selected position is a position of the index.
[[nodiscard]] Result<std::vector<std::size_t>> refresh_selected(
    RegistryImage& index, std::span<const std::size_t> selection, bool strict,
    const BeforeChange& before_change = {});

// refresh_selected over every position of the index.
[[nodiscard]] Result<std::vector<std::size_t>> refresh_full(RegistryImage& index, bool strict,
                                                            const BeforeChange& before_change = {});

// refresh_selected over the closure of the seeds: the smallest set holding every seed and, for
// each position in it, its resolved dependencies and the positions named by its stored
// `requiredBy` lists. Dependents missing from the stored lists are not reached.
// REQUIRES: every seed is a position of the index.
[[nodiscard]] Result<std::vector<std::size_t>> refresh_scoped(
    RegistryImage& index, std::span<const std::size_t> seeds, bool strict,
    const BeforeChange& before_change = {});

// The same refreshes over the units of an index alone.
[[nodiscard]] Result<std::vector<std::size_t>> refresh_selected(
    InMemoryIndex& index, std::span<const std::size_t> selection, bool strict,
    const BeforeChange& before_change = {});
[[nodiscard]] Result<std::vector<std::size_t>> refresh_full(InMemoryIndex& index, bool strict,
                                                            const BeforeChange& before_change = {});
[[nodiscard]] Result<std::vector<std::size_t>> refresh_scoped(
    InMemoryIndex& index, std::span<const std::size_t> seeds, bool strict,
    const BeforeChange& before_change = {});

}  // namespace vemo::graph

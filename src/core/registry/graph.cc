#include "core/registry/graph.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>

namespace vemo::graph {
namespace {

constexpr std::size_t kUnmapped = std::numeric_limits<std::size_t>::max();

// Calls fn(dependency, part) for every entry of the unit in entry order; `part` is null at unit
// level. Unit is CodeUnit or const CodeUnit, so the same walk reads and writes entries.
template <typename Unit, typename Fn>
void for_each_entry(Unit& unit, Fn&& fn) {
  if (unit.dependencies) {
    for (auto& dependency : unit.dependencies->depends_on) fn(dependency, nullptr);
  }
  if (!unit.parts) return;
  for (auto& part : *unit.parts) {
    if (!part.dependencies) continue;
    for (auto& dependency : part.dependencies->depends_on) fn(dependency, &part);
  }
}

// Where one entry points: the mapped position of its id (kUnmapped when it has no id or the id
// is not mapped), and whether that makes an edge. A unit-level entry naming its own unit is
// mapped but makes no edge.
struct EntryLink {
  std::size_t target = kUnmapped;
  bool edge = false;
};

EntryLink link_of(const IndexView& index, const CodeUnit& unit, const Dependency& dependency,
                  bool unit_level) {
  if (!dependency.id) return {};
  const auto position = index.position_of(*dependency.id);
  if (!position) return {};
  const bool names_itself = unit_level && unit.id && *unit.id == *dependency.id;
  return {*position, !names_itself};
}

template <typename Fn>
void for_each_link(const IndexView& index, const CodeUnit& unit, Fn&& fn) {
  for_each_entry(unit, [&](const Dependency& dependency, const Part* part) {
    fn(link_of(index, unit, dependency, part == nullptr));
  });
}

// The links of every unit of the index and, from them, the dependents of every unit, both as
// flat lists with per-position offsets.
class DependencyGraph {
 public:
  explicit DependencyGraph(const IndexView& index) {
    const std::size_t count = index.units.size();
    link_offsets_.reserve(count + 1);
    link_offsets_.push_back(0);
    for (const CodeUnit& unit : index.units) {
      for_each_link(index, unit, [&](EntryLink link) { links_.push_back(link); });
      link_offsets_.push_back(links_.size());
    }
    collect_dependents(count);
  }

  // The entries of the unit at `position`, in entry order.
  std::span<const EntryLink> links(std::size_t position) const {
    return std::span(links_).subspan(link_offsets_[position],
                                     link_offsets_[position + 1] - link_offsets_[position]);
  }

  // The units with an edge to `position`, in order of their position and then of their entries.
  std::span<const std::size_t> dependents(std::size_t position) const {
    return std::span(dependents_).subspan(
        dependent_offsets_[position],
        dependent_offsets_[position + 1] - dependent_offsets_[position]);
  }

 private:
  // Counting sort of the edges by target: visiting the units in position order keeps each
  // list in position and entry order.
  void collect_dependents(std::size_t count) {
    dependent_offsets_.assign(count + 1, 0);
    for (const EntryLink& link : links_) {
      if (link.edge) ++dependent_offsets_[link.target + 1];
    }
    std::partial_sum(dependent_offsets_.begin(), dependent_offsets_.end(),
                     dependent_offsets_.begin());
    dependents_.resize(dependent_offsets_[count]);
    std::vector<std::size_t> next(dependent_offsets_.begin(), dependent_offsets_.end() - 1);
    for (std::size_t position = 0; position < count; ++position) {
      for (const EntryLink& link : links(position)) {
        if (link.edge) dependents_[next[link.target]++] = position;
      }
    }
  }

  std::vector<EntryLink> links_;
  std::vector<std::size_t> link_offsets_;
  std::vector<std::size_t> dependents_;
  std::vector<std::size_t> dependent_offsets_;
};

void for_each_required_by_id(const CodeUnit& unit, auto&& fn) {
  if (unit.dependencies) {
    for (const std::string& id : unit.dependencies->required_by) fn(id);
  }
  if (!unit.parts) return;
  for (const Part& part : *unit.parts) {
    if (!part.dependencies) continue;
    for (const std::string& id : part.dependencies->required_by) fn(id);
  }
}

// Breadth first from the seeds over resolved dependencies and stored `requiredBy` lists.
std::vector<std::size_t> closure_of(const IndexView& index, const DependencyGraph& graph,
                                    std::span<const std::size_t> seeds) {
  std::vector<char> visited(index.units.size(), 0);
  std::vector<std::size_t> queue;
  const auto visit = [&](std::size_t position) {
    if (visited[position]) return;
    visited[position] = 1;
    queue.push_back(position);
  };
  for (const std::size_t seed : seeds) visit(seed);
  for (std::size_t next = 0; next < queue.size(); ++next) {
    const std::size_t position = queue[next];
    for (const EntryLink& link : graph.links(position)) {
      if (link.edge) visit(link.target);
    }
    for_each_required_by_id(index.units[position], [&](const std::string& id) {
      if (const auto mapped = index.position_of(id)) visit(*mapped);
    });
  }
  return queue;
}

// The derived values of one refresh, indexed by position; only selected positions are filled.
struct Derived {
  std::vector<std::int64_t> rank;
  std::vector<char> flag;
};

class Refresh {
 public:
  Refresh(const IndexView& index, const DependencyGraph& graph,
          std::span<const std::size_t> selection)
      : index_(index), graph_(graph), selected_(index.units.size(), 0) {
    selection_.reserve(selection.size());
    for (const std::size_t position : selection) {
      if (selected_[position]) continue;
      selected_[position] = 1;
      selection_.push_back(position);
    }
  }

  Result<std::vector<std::size_t>> run(bool strict) {
    if (selection_.empty()) return {};
    const std::vector<std::size_t> order = topological_order();
    if (strict && order.size() < selection_.size()) {
      return std::unexpected(Error::cycle_detected(unranked_ids(order)));
    }
    const Derived derived = rank_and_flag(order);
    std::vector<std::size_t> changed;
    for (const std::size_t position : selection_) {
      if (write_back(position, derived)) changed.push_back(position);
    }
    return changed;
  }

 private:
  // Kahn's ordering of the selected units over the edges among them. Units on a cycle, and the
  // units that depend on them, never reach an in-degree of zero and are left out.
  std::vector<std::size_t> topological_order() const {
    std::vector<std::size_t> in_degree(index_.units.size(), 0);
    for (const std::size_t position : selection_) {
      for (const std::size_t dependent : graph_.dependents(position)) {
        if (selected_[dependent]) ++in_degree[dependent];
      }
    }
    std::vector<std::size_t> order;
    order.reserve(selection_.size());
    for (const std::size_t position : selection_) {
      if (in_degree[position] == 0) order.push_back(position);
    }
    for (std::size_t next = 0; next < order.size(); ++next) {
      for (const std::size_t dependent : graph_.dependents(order[next])) {
        if (selected_[dependent] && --in_degree[dependent] == 0) order.push_back(dependent);
      }
    }
    return order;
  }

  // The sorted ids of the selected units missing from `order`, joined with " -> ".
  std::string unranked_ids(const std::vector<std::size_t>& order) const {
    std::vector<char> ranked(index_.units.size(), 0);
    for (const std::size_t position : order) ranked[position] = 1;
    std::vector<const std::string*> ids;
    for (const std::size_t position : selection_) {
      const CodeUnit& unit = index_.units[position];
      if (!ranked[position] && unit.id) ids.push_back(&*unit.id);
    }
    std::sort(ids.begin(), ids.end(), [](auto* a, auto* b) { return *a < *b; });
    std::string text;
    for (const std::string* id : ids) {
      if (!text.empty()) text += " -> ";
      text += *id;
    }
    return text;
  }

  // Whether the entry is missing: no id, an unmapped id, or a unit that is itself missing.
  bool is_missing(const EntryLink& link) const {
    return link.target == kUnmapped || index_.units[link.target].is_missing;
  }

  Derived rank_and_flag(const std::vector<std::size_t>& order) const {
    Derived derived{std::vector<std::int64_t>(index_.units.size(), -1),
                    std::vector<char>(index_.units.size(), 1)};
    for (const std::size_t position : order) {
      std::int64_t rank = 0;
      bool flag = false;
      for (const EntryLink& link : graph_.links(position)) {
        flag = flag || is_missing(link);
        if (!link.edge) continue;
        const auto [dependency_rank, dependency_flag] = known_rank_and_flag(link.target, derived);
        rank = std::max(rank, dependency_rank + 1);
        flag = flag || dependency_flag;
      }
      derived.rank[position] = rank;
      derived.flag[position] = flag;
    }
    return derived;
  }

  // A selected dependency comes earlier in the order, so its values are final. A caller's
  // selection may leave a dependency out: its stored values stand in.
  std::pair<std::int64_t, bool> known_rank_and_flag(std::size_t position,
                                                    const Derived& derived) const {
    if (selected_[position]) return {derived.rank[position], derived.flag[position] != 0};
    const CodeUnit& unit = index_.units[position];
    const std::int64_t rank =
        unit.planning ? unit.planning->topological_rank.value_or(0) : std::int64_t{0};
    const bool flag = unit.dependencies && unit.dependencies->has_transitive_missing_dependencies;
    return {rank, flag};
  }

  bool write_back(std::size_t position, const Derived& derived) {
    CodeUnit& unit = index_.units[position];
    bool changed = write_rank(unit, derived.rank[position]);
    changed = write_entries(unit, graph_.links(position)) || changed;
    changed = write_required_by(unit, graph_.dependents(position)) || changed;
    return write_flag(unit, derived.flag[position] != 0) || changed;
  }

  static bool write_rank(CodeUnit& unit, std::int64_t rank) {
    if (!unit.planning) {
      unit.planning = Planning{.topological_rank = rank};
      return true;
    }
    if (unit.planning->topological_rank == rank) return false;
    unit.planning->topological_rank = rank;
    return true;
  }

  bool write_entries(CodeUnit& unit, std::span<const EntryLink> links) const {
    bool changed = false;
    std::size_t next = 0;
    for_each_entry(unit, [&](Dependency& dependency, const Part*) {
      const bool missing = is_missing(links[next++]);
      if (dependency.is_missing == missing) return;
      dependency.is_missing = missing;
      changed = true;
    });
    return changed;
  }

  // Rewrites `requiredBy` only when it differs from the dependents' ids as a sorted list, so a
  // stored list in another order stays as it is.
  bool write_required_by(CodeUnit& unit, std::span<const std::size_t> dependents) const {
    std::vector<const std::string*> ids;
    ids.reserve(dependents.size());
    for (const std::size_t dependent : dependents) {
      if (const auto& id = index_.units[dependent].id) ids.push_back(&*id);
    }
    std::sort(ids.begin(), ids.end(), [](auto* a, auto* b) { return *a < *b; });
    if (same_ids(unit, ids)) return false;
    Dependencies& dependencies = ensure_dependencies(unit);
    dependencies.required_by.clear();
    dependencies.required_by.reserve(ids.size());
    for (const std::string* id : ids) dependencies.required_by.push_back(*id);
    return true;
  }

  static bool same_ids(const CodeUnit& unit, const std::vector<const std::string*>& sorted) {
    static const std::vector<std::string> kNone;
    const auto& stored = unit.dependencies ? unit.dependencies->required_by : kNone;
    if (stored.size() != sorted.size()) return false;
    const auto equal = [](const std::string& a, const std::string* b) { return a == *b; };
    if (std::is_sorted(stored.begin(), stored.end())) {
      return std::equal(stored.begin(), stored.end(), sorted.begin(), equal);
    }
    std::vector<std::string> copy = stored;
    std::sort(copy.begin(), copy.end());
    return std::equal(copy.begin(), copy.end(), sorted.begin(), equal);
  }

  static bool write_flag(CodeUnit& unit, bool flag) {
    if (!unit.dependencies) {
      if (!flag) return false;
      ensure_dependencies(unit).has_transitive_missing_dependencies = true;
      return true;
    }
    if (unit.dependencies->has_transitive_missing_dependencies == flag) return false;
    unit.dependencies->has_transitive_missing_dependencies = flag;
    return true;
  }

  static Dependencies& ensure_dependencies(CodeUnit& unit) {
    if (!unit.dependencies) unit.dependencies = Dependencies{};
    return *unit.dependencies;
  }

  const IndexView& index_;
  const DependencyGraph& graph_;
  std::vector<char> selected_;          // by position
  std::vector<std::size_t> selection_;  // distinct, in the caller's order
};

}  // namespace

std::vector<DependencyEntry> dependency_entries(const CodeUnit& unit) {
  std::vector<DependencyEntry> entries;
  for_each_entry(unit, [&](const Dependency& dependency, const Part* part) {
    entries.push_back({&dependency, part});
  });
  return entries;
}

std::vector<std::size_t> resolved_dependencies(const IndexView& index, const CodeUnit& unit) {
  std::vector<std::size_t> positions;
  for_each_link(index, unit, [&](EntryLink link) {
    if (link.edge) positions.push_back(link.target);
  });
  return positions;
}

std::vector<std::size_t> required_by_positions(const IndexView& index, const CodeUnit& unit) {
  std::vector<std::size_t> positions;
  for_each_required_by_id(unit, [&](const std::string& id) {
    if (const auto position = index.position_of(id)) positions.push_back(*position);
  });
  return positions;
}

Result<std::vector<std::size_t>> refresh_selected(const IndexView& index,
                                                  std::span<const std::size_t> selection,
                                                  bool strict) {
  if (selection.empty()) return {};
  const DependencyGraph graph(index);
  return Refresh(index, graph, selection).run(strict);
}

Result<std::vector<std::size_t>> refresh_full(const IndexView& index, bool strict) {
  std::vector<std::size_t> all(index.units.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  return refresh_selected(index, all, strict);
}

Result<std::vector<std::size_t>> refresh_scoped(const IndexView& index,
                                                std::span<const std::size_t> seeds, bool strict) {
  if (seeds.empty()) return {};
  const DependencyGraph graph(index);
  const std::vector<std::size_t> selection = closure_of(index, graph, seeds);
  return Refresh(index, graph, selection).run(strict);
}

}  // namespace vemo::graph

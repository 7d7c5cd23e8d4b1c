#include "core/graph/graph.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>

#include "core/storage/parallel_pass.h"

namespace vemo::graph {
namespace {

constexpr std::size_t kUnmapped = std::numeric_limits<std::size_t>::max();

// Runs fn(i) for every i in [0, count) on the pool; fn cannot fail.
template <typename Fn>
void for_each_in_parallel(std::size_t count, Fn&& fn) {
  (void)registry::run_parallel_pass(count, registry::OnFailure::kRunEvery,
                                    [&](std::size_t i) -> Result<void> {
                                      fn(i);
                                      return {};
                                    });
}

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
// mapped but makes no edge. `missing`: the entry names no unit, or a unit that is itself
// missing (no refresh changes a unit's own `isMissing`).
struct EntryLink {
  std::size_t target = kUnmapped;
  bool edge = false;
  bool missing = true;
};

// Units is InMemoryIndex or RegistryImage.
template <typename Units>
EntryLink link_of(const Units& index, const CodeUnit& unit, const Dependency& dependency,
                  bool unit_level) {
  if (!dependency.id) return {};
  const auto position = index.position_of(*dependency.id);
  if (!position) return {};
  const bool names_itself = unit_level && unit.id && *unit.id == *dependency.id;
  return {*position, !names_itself, index.at(*position).is_missing};
}

template <typename Units, typename Fn>
void for_each_link(const Units& index, const CodeUnit& unit, Fn&& fn) {
  for_each_entry(unit, [&](const Dependency& dependency, const Part* part) {
    fn(link_of(index, unit, dependency, part == nullptr));
  });
}

// The links of every unit of the index and, from them, the dependents of every unit, both as
// flat lists with per-position offsets.
class DependencyGraph {
 public:
  // The units are read on the pool: counted, then their links written to their own slices.
  explicit DependencyGraph(const RegistryImage& index) {
    const std::size_t count = index.size();
    link_offsets_.assign(count + 1, 0);
    for_each_in_parallel(count, [&](std::size_t position) {
      std::size_t entries = 0;
      for_each_entry(index.at(position), [&](const Dependency&, const Part*) { ++entries; });
      link_offsets_[position + 1] = entries;
    });
    std::partial_sum(link_offsets_.begin(), link_offsets_.end(), link_offsets_.begin());
    links_.resize(link_offsets_[count]);
    for_each_in_parallel(count, [&](std::size_t position) {
      std::size_t next = link_offsets_[position];
      for_each_link(index, index.at(position), [&](EntryLink link) { links_[next++] = link; });
    });
    collect_dependents(count);
  }

  // The entries of the unit at `position`, in entry order.
  std::span<const EntryLink> links(std::size_t position) const {
    return std::span(links_).subspan(link_offsets_[position],
                                     link_offsets_[position + 1] - link_offsets_[position]);
  }

  // The units with an edge to `position`, in order of their position and then of their entries.
  std::span<const std::size_t> dependents(std::size_t position) const {
    return std::span(dependents_)
        .subspan(dependent_offsets_[position],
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

// The positions one unit leads to in the closure, in order: the targets of its edges, then the
// mapped ids of its stored `requiredBy` lists.
void append_neighbours(const RegistryImage& index, const DependencyGraph& graph,
                       std::size_t position, std::vector<std::size_t>& out) {
  for (const EntryLink& link : graph.links(position)) {
    if (link.edge) out.push_back(link.target);
  }
  for_each_required_by_id(index.at(position), [&](const std::string& id) {
    if (const auto mapped = index.position_of(id)) out.push_back(*mapped);
  });
}

// Breadth first from the seeds over resolved dependencies and stored `requiredBy` lists. A wide
// level has its neighbours looked up on the pool and merged in level order, which visits the
// units in the order of a plain queue.
std::vector<std::size_t> closure_of(const RegistryImage& index, const DependencyGraph& graph,
                                    std::span<const std::size_t> seeds) {
  constexpr std::size_t kPoolFrom = 64;
  std::vector<char> visited(index.size(), 0);
  std::vector<std::size_t> queue;
  const auto visit = [&](std::size_t position) {
    if (visited[position]) return;
    visited[position] = 1;
    queue.push_back(position);
  };
  for (const std::size_t seed : seeds) visit(seed);
  std::vector<std::size_t> neighbours;
  std::vector<std::vector<std::size_t>> level_neighbours;
  for (std::size_t begin = 0; begin < queue.size();) {
    const std::size_t end = queue.size();
    if (end - begin < kPoolFrom) {
      for (; begin < end; ++begin) {
        neighbours.clear();
        append_neighbours(index, graph, queue[begin], neighbours);
        for (const std::size_t position : neighbours) visit(position);
      }
      continue;
    }
    level_neighbours.assign(end - begin, {});
    for_each_in_parallel(end - begin, [&](std::size_t i) {
      append_neighbours(index, graph, queue[begin + i], level_neighbours[i]);
    });
    for (const auto& reached : level_neighbours) {
      for (const std::size_t position : reached) visit(position);
    }
    begin = end;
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
  Refresh(RegistryImage& index, const DependencyGraph& graph,
          std::span<const std::size_t> selection, const BeforeChange& before_change)
      : index_(index), graph_(graph), before_change_(before_change), selected_(index.size(), 0) {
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
    // The comparisons run on the pool; the observer then sees the stale units on this thread,
    // in selection order, before the pool writes their new values.
    std::vector<char> stale(selection_.size(), 0);
    for_each_in_parallel(selection_.size(), [&](std::size_t i) {
      stale[i] = !is_current(index_.at(selection_[i]), selection_[i], derived);
    });
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < selection_.size(); ++i) {
      if (!stale[i]) continue;
      if (before_change_) before_change_(selection_[i], index_.at(selection_[i]));
      changed.push_back(selection_[i]);
    }
    for_each_in_parallel(changed.size(), [&](std::size_t i) { write_back(changed[i], derived); });
    return changed;
  }

 private:
  using SortedIds = std::vector<const std::string*>;

  // Kahn's ordering of the selected units over the edges among them. Units on a cycle, and the
  // units that depend on them, never reach an in-degree of zero and are left out.
  std::vector<std::size_t> topological_order() const {
    std::vector<std::size_t> in_degree(index_.size(), 0);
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
    std::vector<char> ranked(index_.size(), 0);
    for (const std::size_t position : order) ranked[position] = 1;
    SortedIds ids;
    for (const std::size_t position : selection_) {
      const CodeUnit& unit = index_.at(position);
      if (!ranked[position] && unit.id) ids.push_back(&*unit.id);
    }
    sort_ids(ids);
    std::string text;
    for (const std::string* id : ids) {
      if (!text.empty()) text += " -> ";
      text += *id;
    }
    return text;
  }

  Derived rank_and_flag(const std::vector<std::size_t>& order) const {
    Derived derived{std::vector<std::int64_t>(index_.size(), -1),
                    std::vector<char>(index_.size(), 1)};
    for (const std::size_t position : order) {
      std::int64_t rank = 0;
      bool flag = false;
      for (const EntryLink& link : graph_.links(position)) {
        flag = flag || link.missing;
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
    const CodeUnit& unit = index_.at(position);
    const std::int64_t rank =
        unit.planning ? unit.planning->topological_rank.value_or(0) : std::int64_t{0};
    const bool flag = unit.dependencies && unit.dependencies->has_transitive_missing_dependencies;
    return {rank, flag};
  }

  // Whether every derived field of the unit holds the refreshed value.
  bool is_current(const CodeUnit& unit, std::size_t position, const Derived& derived) const {
    const std::int64_t rank = derived.rank[position];
    const bool flag = derived.flag[position] != 0;
    const bool rank_current = unit.planning && unit.planning->topological_rank == rank;
    const bool flag_current =
        unit.dependencies ? unit.dependencies->has_transitive_missing_dependencies == flag : !flag;
    return rank_current && flag_current && entries_match(unit, graph_.links(position)) &&
           same_ids(unit, dependent_ids(position));
  }

  // Writes the refreshed values of the derived fields that differ; the others stay as they are.
  void write_back(std::size_t position, const Derived& derived) {
    CodeUnit& unit = index_.at(position);
    const std::int64_t rank = derived.rank[position];
    const bool flag = derived.flag[position] != 0;
    const auto links = graph_.links(position);
    const SortedIds required_by = dependent_ids(position);
    if (!(unit.planning && unit.planning->topological_rank == rank)) write_rank(unit, rank);
    if (!entries_match(unit, links)) write_entries(unit, links);
    if (!same_ids(unit, required_by)) write_required_by(unit, required_by);
    const bool flag_current =
        unit.dependencies ? unit.dependencies->has_transitive_missing_dependencies == flag : !flag;
    if (!flag_current) ensure_dependencies(unit).has_transitive_missing_dependencies = flag;
  }

  // The ids of the unit's dependents, one per edge, sorted; dependents without id left out.
  SortedIds dependent_ids(std::size_t position) const {
    SortedIds ids;
    const auto dependents = graph_.dependents(position);
    ids.reserve(dependents.size());
    for (const std::size_t dependent : dependents) {
      if (const auto& id = index_.at(dependent).id) ids.push_back(&*id);
    }
    sort_ids(ids);
    return ids;
  }

  bool entries_match(const CodeUnit& unit, std::span<const EntryLink> links) const {
    bool match = true;
    std::size_t next = 0;
    for_each_entry(unit, [&](const Dependency& dependency, const Part*) {
      match = match && dependency.is_missing == links[next].missing;
      ++next;
    });
    return match;
  }

  void write_entries(CodeUnit& unit, std::span<const EntryLink> links) const {
    std::size_t next = 0;
    for_each_entry(unit, [&](Dependency& dependency, const Part*) {
      dependency.is_missing = links[next++].missing;
    });
  }

  static void write_rank(CodeUnit& unit, std::int64_t rank) {
    if (!unit.planning) unit.planning = Planning{};
    unit.planning->topological_rank = rank;
  }

  // A stored list holding the same ids in another order counts as current and is kept.
  static bool same_ids(const CodeUnit& unit, const SortedIds& sorted) {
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

  static void write_required_by(CodeUnit& unit, const SortedIds& sorted) {
    auto& required_by = ensure_dependencies(unit).required_by;
    required_by.clear();
    required_by.reserve(sorted.size());
    for (const std::string* id : sorted) required_by.push_back(*id);
  }

  static Dependencies& ensure_dependencies(CodeUnit& unit) {
    if (!unit.dependencies) unit.dependencies = Dependencies{};
    return *unit.dependencies;
  }

  // Byte-wise ascending, as std::string compares.
  static void sort_ids(SortedIds& ids) {
    std::sort(ids.begin(), ids.end(), [](auto* a, auto* b) { return *a < *b; });
  }

  RegistryImage& index_;
  const DependencyGraph& graph_;
  const BeforeChange& before_change_;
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

std::vector<std::size_t> resolved_dependencies(const InMemoryIndex& index, const CodeUnit& unit) {
  std::vector<std::size_t> positions;
  for_each_link(index, unit, [&](EntryLink link) {
    if (link.edge) positions.push_back(link.target);
  });
  return positions;
}

std::vector<std::size_t> required_by_positions(const InMemoryIndex& index, const CodeUnit& unit) {
  std::vector<std::size_t> positions;
  for_each_required_by_id(unit, [&](const std::string& id) {
    if (const auto position = index.position_of(id)) positions.push_back(*position);
  });
  return positions;
}

Result<std::vector<std::size_t>> refresh_selected(RegistryImage& index,
                                                  std::span<const std::size_t> selection,
                                                  bool strict, const BeforeChange& before_change) {
  if (selection.empty()) return {};
  const DependencyGraph graph(index);
  return Refresh(index, graph, selection, before_change).run(strict);
}

Result<std::vector<std::size_t>> refresh_full(RegistryImage& index, bool strict,
                                              const BeforeChange& before_change) {
  std::vector<std::size_t> all(index.size());
  std::iota(all.begin(), all.end(), std::size_t{0});
  return refresh_selected(index, all, strict, before_change);
}

Result<std::vector<std::size_t>> refresh_scoped(RegistryImage& index,
                                                std::span<const std::size_t> seeds, bool strict,
                                                const BeforeChange& before_change) {
  if (seeds.empty()) return {};
  const DependencyGraph graph(index);
  const std::vector<std::size_t> selection = closure_of(index, graph, seeds);
  return Refresh(index, graph, selection, before_change).run(strict);
}

Result<std::vector<std::size_t>> refresh_selected(InMemoryIndex& index,
                                                  std::span<const std::size_t> selection,
                                                  bool strict, const BeforeChange& before_change) {
  RegistryImage image(index);
  return refresh_selected(image, selection, strict, before_change);
}

Result<std::vector<std::size_t>> refresh_full(InMemoryIndex& index, bool strict,
                                              const BeforeChange& before_change) {
  RegistryImage image(index);
  return refresh_full(image, strict, before_change);
}

Result<std::vector<std::size_t>> refresh_scoped(InMemoryIndex& index,
                                                std::span<const std::size_t> seeds, bool strict,
                                                const BeforeChange& before_change) {
  RegistryImage image(index);
  return refresh_scoped(image, seeds, strict, before_change);
}

RegistryImage::RegistryImage(InMemoryIndex& index) : index_(index) {}

std::optional<std::size_t> RegistryImage::position_of(std::string_view id) const {
  if (!appended_ids_.empty()) {
    if (const auto it = appended_ids_.find(id); it != appended_ids_.end()) return it->second;
  }
  return index_.position_of(id);
}

std::size_t RegistryImage::insert(CodeUnit unit) {
  const std::size_t position = size();
  if (unit.id) appended_ids_.insert_or_assign(*unit.id, position);
  appended_.push_back(std::move(unit));
  return position;
}

void RegistryImage::remove(std::string_view id) {
  const auto it = appended_ids_.find(id);
  if (it == appended_ids_.end()) return index_.remove(id);
  CodeUnit& tombstone = at(it->second);
  tombstone.id.reset();
  tombstone.dependencies.reset();
  appended_ids_.erase(it);
}

}  // namespace vemo::graph

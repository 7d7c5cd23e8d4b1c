#include "core/graph/refresh.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/graph/graph.h"
#include "core/storage/files.h"
#include "core/storage/in_memory.h"
#include "core/storage/loader.h"
#include "core/storage/lock.h"
#include "core/storage/parallel_pass.h"
#include "core/storage/paths.h"

namespace vemo::registry {
namespace {

// Every id a document names in its `dependsOn` and `requiredBy` lists, unit level first, then
// part by part; per list of dependencies, the `dependsOn` ids before the `requiredBy` ones.
void append_named_ids(const CodeUnit& unit, std::vector<std::string>& ids) {
  const auto append = [&](const Dependencies& dependencies) {
    for (const Dependency& entry : dependencies.depends_on) {
      if (entry.id) ids.push_back(*entry.id);
    }
    ids.insert(ids.end(), dependencies.required_by.begin(), dependencies.required_by.end());
  };
  if (unit.dependencies) append(*unit.dependencies);
  if (!unit.parts) return;
  for (const Part& part : *unit.parts) {
    if (part.dependencies) append(*part.dependencies);
  }
}

// Brings the image to the state the writes leave behind: a removed unit becomes a tombstone,
// a written one replaces the stored unit or is appended. The replacements, which touch
// distinct positions since no two writes share an id, are copied on the pool.
void apply_writes(graph::RegistryImage& image, const std::vector<PendingWrite>& writes) {
  std::vector<std::pair<std::size_t, const CodeUnit*>> replaced;
  for (const PendingWrite& write : writes) {
    if (const auto position = image.position_of(write.id)) {
      if (write.after) {
        replaced.emplace_back(*position, &*write.after);
      } else {
        image.remove(write.id);
      }
    } else if (write.after) {
      image.insert(*write.after);
    }
  }
  (void)run_parallel_pass(replaced.size(), OnFailure::kRunEvery, [&](std::size_t i) {
    image.at(replaced[i].first) = *replaced[i].second;
    return Result<void>();
  });
}

// The refresh that the seeds call for: of every unit when a seed names a unit that was never
// refreshed (it has no `planning`), else of the units reachable from the seeds.
Result<std::vector<std::size_t>> refresh_from_seeds(graph::RegistryImage& index,
                                                    const std::vector<std::string>& seed_ids,
                                                    const graph::BeforeChange& before_change) {
  std::vector<std::size_t> seeds;
  seeds.reserve(seed_ids.size());
  for (const std::string& id : seed_ids) {
    const auto position = index.position_of(id);
    if (!position) continue;
    if (!index.at(*position).planning) return graph::refresh_full(index, false, before_change);
    seeds.push_back(*position);
  }
  return graph::refresh_scoped(index, seeds, false, before_change);
}

// Writes the changed units on the pool. The first failure recorded is kept, and no unit is
// started after it; units already written stay written.
std::optional<Error> write_changed_units(const std::filesystem::path& root,
                                         const InMemoryIndex& index,
                                         const std::vector<std::size_t>& changed,
                                         std::atomic<bool>& wrote_any) {
  return run_parallel_pass(changed.size(), OnFailure::kStopAtFirstStored, [&](std::size_t i) {
    return write_refreshed_unit(root, index.at(changed[i]), wrote_any);
  });
}

}  // namespace

Result<std::vector<PendingWrite>> refresh_planned_writes(const std::filesystem::path& root,
                                                         std::vector<PendingWrite> writes,
                                                         std::optional<InMemoryIndex> loaded) {
  auto registry = loaded ? Result<InMemoryIndex>(std::move(*loaded)) : loader::load_registry(root);
  if (!registry) return std::unexpected(std::move(registry.error()));
  graph::RegistryImage image(*registry);

  std::vector<std::string> seed_ids;
  std::unordered_map<std::string, std::size_t> write_positions;
  for (std::size_t k = 0; k < writes.size(); ++k) {
    const PendingWrite& write = writes[k];
    seed_ids.push_back(write.id);
    if (write.before) append_named_ids(*write.before, seed_ids);
    if (write.after) append_named_ids(*write.after, seed_ids);
    write_positions.insert_or_assign(write.id, k);
  }
  apply_writes(image, writes);

  // The units as they stood before the refresh, kept only for those it changes that no write
  // names: they become the `before` of the writes added for them.
  std::unordered_map<std::size_t, CodeUnit> unrefreshed;
  const auto keep_unrefreshed = [&](std::size_t position, const CodeUnit& unit) {
    if (unit.id && !write_positions.contains(*unit.id)) unrefreshed.emplace(position, unit);
  };
  auto changed = refresh_from_seeds(image, seed_ids, keep_unrefreshed);
  if (!changed) return std::unexpected(std::move(changed.error()));

  for (const std::size_t position : *changed) {
    CodeUnit& unit = image.at(position);
    if (!unit.id) continue;  // a tombstone
    std::string id = *unit.id;
    if (const auto planned = write_positions.find(id); planned != write_positions.end()) {
      PendingWrite& write = writes[planned->second];
      if (write.after) write.after = std::move(unit);
      continue;
    }
    write_positions.insert_or_assign(id, writes.size());
    writes.push_back({std::move(unrefreshed.at(position)), std::move(unit), std::move(id)});
  }
  release_in_parallel(std::move(image).take_appended());
  return writes;
}

Result<void> write_refreshed_unit(const std::filesystem::path& root, const CodeUnit& unit,
                                  std::atomic<bool>& wrote_any) {
  auto path = unit_file_path(root, *unit.id);
  if (!path) return std::unexpected(std::move(path.error()));
  auto written = write_unit_file(*path, unit);
  if (!written) return written;
  wrote_any.store(true, std::memory_order_relaxed);
  return {};
}

Result<void> refresh_dependencies(const std::filesystem::path& root,
                                  const OnLockInterrupted& on_lock_interrupted) {
  auto lock = acquire_lock(root, LeftoverCleanup::kBeside, on_lock_interrupted);
  if (!lock) return std::unexpected(std::move(lock.error()));

  std::optional<Error> retained;
  std::atomic<bool> wrote_any{false};
  auto index = loader::load_registry(root);
  // The clean-up of leftover files ran beside the load; it ends before anything is written.
  lock->finish_cleanup();
  if (!index) {
    retained = std::move(index.error());
  } else if (auto changed = graph::refresh_full(*index, true); !changed) {
    retained = std::move(changed.error());
  } else {
    retained = write_changed_units(root, *index, *changed, wrote_any);
  }

  // Synchronised on every path once the lock is held, so that what was written is durable.
  if (auto synced = sync_registry_dir(root); !synced) return synced;
  if (!retained) return {};
  if (wrote_any.load()) return std::unexpected(Error::write_succeeded_refresh_failed(*retained));
  return std::unexpected(std::move(*retained));
}

}  // namespace vemo::registry

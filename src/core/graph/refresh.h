#pragma once

// Keeping the dependency-derived fields of the stored documents current: on every write, for
// the units the write can affect, and on demand for the whole registry.

#include <atomic>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/error/error.h"
#include "core/storage/in_memory.h"
#include "core/storage/lock.h"
#include "core/storage/pending_write.h"
#include "core/types/records.h"

namespace vemo::registry {

// The work of the dependency refresh hook. Loads the registry, applies the planned writes to
// it, recomputes the derived fields of the units they can reach (of every unit when one of them
// names a unit without `planning`) and returns the writes with each planned `after` refreshed,
// followed by one new write for every other unit whose derived fields changed. Cycles do not
// fail: their units get rank -1. The loader's error when the registry cannot be loaded.
// `loaded`, when given, is the registry as loaded under the same lock; it is used instead of
// a new load.
// REQUIRES: the writer's lock is held; no two writes share an id.
[[nodiscard]] Result<std::vector<PendingWrite>> refresh_planned_writes(
    const std::filesystem::path& root, std::vector<PendingWrite> writes,
    std::optional<InMemoryIndex> loaded = std::nullopt);

// Merges the unit over its stored file <root>/registry/<id>.json and replaces the file
// atomically; sets `wrote_any` when that succeeds. Safe to call from several threads at once
// for different units. REQUIRES: the unit has an id.
[[nodiscard]] Result<void> write_refreshed_unit(const std::filesystem::path& root,
                                                const CodeUnit& unit, std::atomic<bool>& wrote_any);

// Recomputes the dependency-derived fields of every unit of the registry at `root` under the
// writer's lock and writes the units whose fields changed. CycleDetected, and nothing written,
// when a unit lies on or behind a dependency cycle. When a write fails after another succeeded,
// WriteSucceededRefreshFailed around the failure. The registry directory is synchronised
// whenever the lock was taken. A signal that interrupts the wait for the lock asks
// `on_lock_interrupted` whether to wait on (acquire_lock).
[[nodiscard]] Result<void> refresh_dependencies(const std::filesystem::path& root,
                                                const OnLockInterrupted& on_lock_interrupted = {});

}  // namespace vemo::registry

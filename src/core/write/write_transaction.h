#pragma once

// The write transaction that every write operation runs: refuse re-entry from a hook, take the
// writer's lock, plan, hand the planned writes through the registry's hooks, apply them on the
// data-parallel pool and force the registry directory to stable storage.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error/error.h"
#include "core/storage/in_memory.h"
#include "core/storage/lock.h"
#include "core/storage/pending_write.h"
#include "core/write/persist_hook.h"
#include "core/write/write_options.h"

namespace vemo::registry {

// What a write needs of the registry it writes: the root, the hooks in the order they run, the
// flag set while they run, by which a write that a hook starts is refused, and what the wait for
// the writer's lock does when a signal interrupts it. Valid while the registry lives.
struct WriteContext {
  const std::filesystem::path& root;
  std::span<const std::shared_ptr<const PersistHook>> hooks;
  bool& in_before_persist;
  const OnLockInterrupted& on_lock_interrupted;
};

// Plans the one write of a single-unit operation; runs under the lock, before any hook.
using SinglePlanner = std::function<Result<PendingWrite>()>;

// Runs one single-unit transaction and returns the id of the planned write. A planning failure,
// a write that check_planned_write refuses (before or after the hooks) and a hook failure write
// nothing; a failed write leaves the writes already applied in place.
[[nodiscard]] Result<std::string> run_single_write(WriteContext context, WriteOp op,
                                                   const WriteOptions& options,
                                                   const SinglePlanner& plan);

// HookReentrant while the registry's hooks run; the first step of every write operation.
[[nodiscard]] Result<void> refuse_reentry(WriteContext context);

// Runs the registry's hooks in order over the planned writes, with in_before_persist set until
// the last hook returns or the first one fails, and returns the writes the last hook hands back,
// each accepted by check_planned_write: one it refuses (a document that a hook made unloadable,
// or a side-effect write of such a document) fails the call with the refusal of the lowest
// position, as a failed hook does. `loaded`: the registry when planning loaded it under the
// lock, for the hooks to take over.
[[nodiscard]] Result<std::vector<PendingWrite>> run_hooks(
    WriteContext context, WriteOp op, std::vector<PendingWrite> writes, const WriteOptions& options,
    std::optional<InMemoryIndex> loaded = std::nullopt);

// Applies every write, several at once on the pool; a single write runs on the calling thread.
// After a failure no further write starts; the error is that of the failed write with the
// lowest position among those tried.
[[nodiscard]] Result<void> apply_pending_writes(const std::filesystem::path& root,
                                                const std::vector<PendingWrite>& writes);

// Applies every write on the pool, whatever the others do; the outcomes in list order.
std::vector<Result<void>> apply_each_pending_write(const std::filesystem::path& root,
                                                   const std::vector<PendingWrite>& writes);

}  // namespace vemo::registry

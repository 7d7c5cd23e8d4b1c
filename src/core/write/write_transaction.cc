#include "core/write/write_transaction.h"

#include <functional>

#include "core/storage/files.h"
#include "core/storage/lock.h"
#include "core/storage/parallel_pass.h"
#include "core/write/write_planning.h"

namespace vemo::registry {

namespace {

// Clears the registry's hook flag on every way out of the hook phase.
class HookPhase {
 public:
  explicit HookPhase(bool& in_before_persist) : in_before_persist_(in_before_persist) {
    in_before_persist_ = true;
  }
  HookPhase(const HookPhase&) = delete;
  HookPhase& operator=(const HookPhase&) = delete;
  ~HookPhase() { in_before_persist_ = false; }

 private:
  bool& in_before_persist_;
};

// Runs `step` over every write, several at once on the pool; a single write runs on the calling
// thread. After a failure no further write starts; the error is that of the failed write with
// the lowest position among those tried.
Result<void> run_over_writes(const std::vector<PendingWrite>& writes,
                             const std::function<Result<void>(const PendingWrite&)>& step) {
  if (writes.size() == 1) return step(writes.front());
  auto failed = run_parallel_pass(writes.size(), OnFailure::kStopAtLowestPosition,
                                  [&](std::size_t i) { return step(writes[i]); });
  if (failed) return std::unexpected(std::move(*failed));
  return {};
}

Result<std::vector<PendingWrite>> run_each_hook(WriteContext context, WriteOp op,
                                                std::vector<PendingWrite> writes,
                                                const WriteOptions& options,
                                                std::optional<InMemoryIndex> loaded) {
  HookPhase phase(context.in_before_persist);
  for (const auto& hook : context.hooks) {
    auto next = hook->before_persist(op, std::move(writes), context.root, options, loaded);
    if (!next) return next;
    writes = std::move(*next);
  }
  return writes;
}

}  // namespace

Result<void> refuse_reentry(WriteContext context) {
  if (context.in_before_persist) return std::unexpected(Error::hook_reentrant());
  return {};
}

Result<std::vector<PendingWrite>> run_hooks(WriteContext context, WriteOp op,
                                            std::vector<PendingWrite> writes,
                                            const WriteOptions& options,
                                            std::optional<InMemoryIndex> loaded) {
  auto final_writes = run_each_hook(context, op, std::move(writes), options, std::move(loaded));
  if (!final_writes) return final_writes;
  // What the hooks hand back is what is written, side-effect writes included. A refused write
  // fails the whole call: the hooks derived the other documents as if every write were made.
  if (auto checked = run_over_writes(*final_writes, check_planned_write); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return final_writes;
}

Result<void> apply_pending_writes(const std::filesystem::path& root,
                                  const std::vector<PendingWrite>& writes) {
  return run_over_writes(
      writes, [&](const PendingWrite& write) { return apply_pending_write(root, write); });
}

std::vector<Result<void>> apply_each_pending_write(const std::filesystem::path& root,
                                                   const std::vector<PendingWrite>& writes) {
  std::vector<Result<void>> outcomes(writes.size());
  (void)run_parallel_pass(writes.size(), OnFailure::kRunEvery, [&](std::size_t i) -> Result<void> {
    outcomes[i] = apply_pending_write(root, writes[i]);
    return {};
  });
  return outcomes;
}

Result<std::string> run_single_write(WriteContext context, WriteOp op, const WriteOptions& options,
                                     const SinglePlanner& plan) {
  if (auto allowed = refuse_reentry(context); !allowed) {
    return std::unexpected(std::move(allowed.error()));
  }
  auto lock = acquire_lock(context.root, LeftoverCleanup::kBeside, context.on_lock_interrupted);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto planned = plan();
  if (!planned) return std::unexpected(std::move(planned.error()));
  if (auto checked = check_planned_write(*planned); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto id = planned->id;
  std::vector<PendingWrite> writes;
  writes.push_back(std::move(*planned));
  auto final_writes = run_hooks(context, op, std::move(writes), options);
  if (!final_writes) return std::unexpected(std::move(final_writes.error()));
  lock->finish_cleanup();
  if (auto applied = apply_pending_writes(context.root, *final_writes); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  if (auto synced = sync_registry_dir(context.root); !synced) {
    return std::unexpected(std::move(synced.error()));
  }
  return id;
}

}  // namespace vemo::registry

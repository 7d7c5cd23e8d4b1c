/*
 * Runs a batch write as a fixed sequence: refuse reentry, take the lock, let the planner fill a
 * BatchPlan, refuse a repeated id, pass the planned writes through the hooks, then apply each
 * final write and synchronise the directory. BatchPlan gathers the planned writes and the items
 * that failed in planning into one BatchResult, which the apply step then extends with each
 * write's outcome. Ids that only the hooks' list names are reported as side effects.
 */
#include "core/write/batch_transaction.h"

#include <unordered_map>

#include "core/storage/files.h"
#include "core/storage/lock.h"
#include "core/storage/parallel_pass.h"
#include "core/write/write_planning.h"
#include "core/write/write_transaction.h"

namespace vemo::registry {

void BatchPlan::add(PendingWrite write) {
  // check_planned_write accepts a write without `after` (a deletion) as it is, so only writes
  // carrying a document can be refused here; a refused item goes to `failed` and never to
  // `writes`.
  if (auto checked = check_planned_write(write); !checked) return fail(write.id, checked.error());
  add_checked(std::move(write));
}

void BatchPlan::add_checked(PendingWrite write) { writes.push_back(std::move(write)); }

void BatchPlan::fail(std::string id, const Error& error) {
  result.failed.push_back(BatchFailure{std::move(id), error.to_error_info()});
}

Result<std::unordered_set<std::string>> check_duplicate_batch_ids(
    const std::vector<PendingWrite>& planned) {
  // Keeps each id's first position so that a repeat can name both places: ids a, b, a stop at
  // index 2 with DuplicateBatchId(a, 0, 2, 3).
  std::unordered_map<std::string, std::size_t> first_positions;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    auto [seen, inserted] = first_positions.try_emplace(planned[i].id, i);
    if (!inserted) {
      return std::unexpected(
          Error::duplicate_batch_id(planned[i].id, seen->second, i, planned.size()));
    }
  }
  // The set is only built once no id repeats, so it holds exactly the planned ids.
  std::unordered_set<std::string> ids;
  for (auto& [id, position] : first_positions) ids.insert(id);
  return ids;
}

std::vector<std::string> side_effect_ids(const std::vector<PendingWrite>& final_writes,
                                         const std::unordered_set<std::string>& planned_ids) {
  std::vector<std::string> ids;
  for (const auto& write : final_writes) {
    // Planned {a} and final writes a, c, c give c, c: order and repeats are kept.
    if (!planned_ids.contains(write.id)) ids.push_back(write.id);
  }
  return ids;
}

void execute_batch_writes(const std::filesystem::path& root,
                          const std::vector<PendingWrite>& final_writes, BatchResult& result) {
  // One outcome per write in the same order, so index i of `outcomes` and `final_writes` match.
  auto outcomes = apply_each_pending_write(root, final_writes);
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (outcomes[i]) {
      result.succeeded.push_back(final_writes[i].id);
    } else {
      result.failed.push_back(
          BatchFailure{final_writes[i].id, outcomes[i].error().to_error_info()});
    }
  }
  // Runs even when every write failed; its failure is recorded beside the items' outcomes instead
  // of failing the call.
  if (auto synced = sync_registry_dir(root); !synced) {
    result.failed.push_back(BatchFailure{"_sync", synced.error().to_error_info()});
  }
}

Result<BatchResult> run_batch_write(WriteContext context, WriteOp op, const WriteOptions& options,
                                    const BatchPlanner& plan) {
  // Checked before acquire_lock, so a write started from inside a hook returns HookReentrant
  // without reaching the lock.
  if (auto allowed = refuse_reentry(context); !allowed) {
    return std::unexpected(std::move(allowed.error()));
  }
  auto lock = acquire_lock(context.root, LeftoverCleanup::kBeside, context.on_lock_interrupted);
  if (!lock) return std::unexpected(std::move(lock.error()));
  BatchPlan planned;
  // A planner error ends the call before any hook runs; items that merely failed stay in
  // planned.result.
  if (auto done = plan(planned); !done) return std::unexpected(std::move(done.error()));
  auto planned_ids = check_duplicate_batch_ids(planned.writes);
  if (!planned_ids) return std::unexpected(std::move(planned_ids.error()));
  // The registry loaded during planning goes to the hooks, so they need not read the disk again.
  auto final_writes =
      run_hooks(context, op, std::move(planned.writes), options, std::move(planned.loaded));
  if (!final_writes) return std::unexpected(std::move(final_writes.error()));
  planned.result.side_effect_ids = side_effect_ids(*final_writes, *planned_ids);
  // Reached only after the hooks succeed and just before anything is written; every earlier return
  // skips it.
  lock->finish_cleanup();
  execute_batch_writes(context.root, *final_writes, planned.result);
  release_in_parallel(std::move(*final_writes));
  return std::move(planned.result);
}

}  // namespace vemo::registry

#pragma once

// The batch transaction: one lock, one planning pass over the items, one run of the hooks over
// every planned write, one parallel application and one directory synchronisation. An item
// that cannot be planned, and a write that cannot be applied, is reported in the result while
// the others go ahead.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/error/error.h"
#include "core/storage/batch_result.h"
#include "core/storage/in_memory.h"
#include "core/storage/pending_write.h"
#include "core/write/write_options.h"
#include "core/write/write_transaction.h"

namespace vemo::registry {

// What the planning pass of a batch builds: the planned writes in item order and the result,
// whose `failed` list holds the items that could not be planned.
struct BatchPlan {
  std::vector<PendingWrite> writes;  // filled through add()
  BatchResult result;
  // The whole registry, when planning loaded it; handed to the hooks.
  std::optional<InMemoryIndex> loaded;

  // Adds an item's planned write, or records the item as failed, under the write's id, when
  // check_planned_write refuses it.
  void add(PendingWrite write);
  // Adds a planned write that check_planned_write has already accepted.
  void add_checked(PendingWrite write);
  // Records an item that failed in planning.
  void fail(std::string id, const Error& error);
};

// Plans every item into `plan`; an error fails the whole call.
using BatchPlanner = std::function<Result<void>(BatchPlan& plan)>;

// Runs one batch transaction. The call fails as a whole, writing nothing, on HookReentrant, a
// lock failure, a planner failure, DuplicateBatchId, a hook failure or a write the hooks hand
// back that check_planned_write refuses; everything else is in the result.
[[nodiscard]] Result<BatchResult> run_batch_write(WriteContext context, WriteOp op,
                                                  const WriteOptions& options,
                                                  const BatchPlanner& plan);

// The ids of the planned writes; DuplicateBatchId at the first id planned twice, its indexes
// and batch size counting planned writes only.
[[nodiscard]] Result<std::unordered_set<std::string>> check_duplicate_batch_ids(
    const std::vector<PendingWrite>& planned);

// The ids of the final writes that no planned item named, in list order, repeats kept.
std::vector<std::string> side_effect_ids(const std::vector<PendingWrite>& final_writes,
                                         const std::unordered_set<std::string>& planned_ids);

// Applies every write, appends each outcome to `succeeded` or `failed` in list order, then
// synchronises the registry directory, whose failure is recorded under the id "_sync".
void execute_batch_writes(const std::filesystem::path& root,
                          const std::vector<PendingWrite>& final_writes, BatchResult& result);

}  // namespace vemo::registry

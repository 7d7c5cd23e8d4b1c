#pragma once

// The batch write operations: one lock, one run of the hooks and one directory synchronisation
// for all items. Items that cannot be planned or written are reported in the result; the call
// fails as a whole only on HookReentrant, the lock, DuplicateBatchId, a hook's error and the
// failures each operation names.

#include <string_view>
#include <vector>

#include "core/error/error.h"
#include "core/storage/batch_result.h"
#include "core/types/records.h"
#include "core/write/write_options.h"
#include "core/write/write_planning.h"
#include "core/write/write_transaction.h"

namespace vemo::registry {

[[nodiscard]] Result<BatchResult> create_batch(WriteContext context, std::vector<CodeUnit> items,
                                               const WriteOptions& options);

[[nodiscard]] Result<BatchResult> update_batch(WriteContext context,
                                               const std::vector<UpdateItem>& items,
                                               const WriteOptions& options);

// The same updates on every unit the filter selects; a load failure of any unit file or a
// filter that does not parse fails the call.
[[nodiscard]] Result<BatchResult> update_where(WriteContext context, std::string_view filter,
                                               const UpdateList& updates,
                                               const WriteOptions& options);

// A stored unit that exists but cannot be read fails the call.
[[nodiscard]] Result<BatchResult> upsert_batch(WriteContext context, std::vector<CodeUnit> items,
                                               const WriteOptions& options);

}  // namespace vemo::registry

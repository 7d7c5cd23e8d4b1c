#pragma once

// The single-unit write operations. Each refuses to run while the registry's hooks run
// (HookReentrant), takes the writer's lock for its whole duration, runs the hooks over its
// planned write and applies the result merged over the stored files. Without options no
// checksum is recomputed.

#include <string>
#include <string_view>

#include "core/checksum/checksum_mode.h"
#include "core/error/error.h"
#include "core/types/records.h"
#include "core/write/write_options.h"
#include "core/write/write_planning.h"
#include "core/write/write_transaction.h"

namespace vemo::registry {

// Stores a new unit and returns its id, drawn when the document has none;
// CodeUnitAlreadyExists when the id has a file.
[[nodiscard]] Result<std::string> create(WriteContext context, CodeUnit document,
                                         const WriteOptions& options);

// Sets each dotted path of `updates`, in order, on the stored unit; CodeUnitNotFound when the
// id has no file.
[[nodiscard]] Result<void> update(WriteContext context, std::string_view id,
                                  const UpdateList& updates, const WriteOptions& options);

// Merges the document over the stored unit of its id, or stores it as a new unit.
[[nodiscard]] Result<std::string> upsert(WriteContext context, CodeUnit document,
                                         const WriteOptions& options);

// Removes the unit's file; CodeUnitNotFound when the id has none.
[[nodiscard]] Result<void> remove(WriteContext context, std::string_view id);

// Rewrites the stored unit with the checksums that `mode` selects recomputed from the files
// under the root; the hooks then run as for an update without options. CodeUnitNotFound when
// the id has no file; the digest's FileIoError, and nothing written, when a file cannot be read.
[[nodiscard]] Result<void> update_checksum(WriteContext context, std::string_view id,
                                           ChecksumMode mode);

}  // namespace vemo::registry

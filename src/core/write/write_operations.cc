/*
 * Each single-unit operation builds a planning lambda that loads what it needs and returns one
 * PendingWrite, then gives it to run_single_write with its WriteOp and options. `before` holds the
 * stored unit or nothing, and `after` the new document or nothing for a removal. update, remove
 * and update_checksum return nothing, so without_id drops the id that run_single_write returns.
 */
#include "core/write/write_operations.h"

#include <optional>
#include <utility>

#include "core/checksum/checksum.h"
#include "core/storage/loader.h"

namespace vemo::registry {
namespace {

// The outcome of an operation that returns nothing: the planned id is dropped.
Result<void> without_id(Result<std::string> written) {
  // The error is passed on unchanged; only a success loses its id.
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

}  // namespace

Result<std::string> create(WriteContext context, CodeUnit document, const WriteOptions& options) {
  return run_single_write(context, WriteOp::Create, options, [&]() -> Result<PendingWrite> {
    // prepare_create may store a drawn id in `document` before it is moved, so the write's `after`
    // carries that id.
    auto id = prepare_create(context.root, document);
    if (!id) return std::unexpected(std::move(id.error()));
    return PendingWrite{std::nullopt, std::move(document), std::move(*id)};
  });
}

Result<void> update(WriteContext context, std::string_view id, const UpdateList& updates,
                    const WriteOptions& options) {
  // The lambda runs inside run_single_write, so the stored unit is read under the writer's lock.
  auto plan = [&]() -> Result<PendingWrite> {
    auto before = load_existing_unit(context.root, id);
    if (!before) return std::unexpected(std::move(before.error()));
    // apply_updates builds a new unit from a JSON copy, so `*before` is still whole when it is
    // moved into the write.
    auto after = apply_updates(*before, updates);
    if (!after) return std::unexpected(std::move(after.error()));
    return PendingWrite{std::move(*before), std::move(*after), std::string(id)};
  };
  return without_id(run_single_write(context, WriteOp::Update, options, plan));
}

Result<std::string> upsert(WriteContext context, CodeUnit document, const WriteOptions& options) {
  return run_single_write(context, WriteOp::Upsert, options, [&]() -> Result<PendingWrite> {
    // No id, or no stored file, yields an empty optional, making `before` empty so the write
    // stores a new unit; any other load error fails the call.
    auto stored = load_upsert_target(context.root, document);
    if (!stored) return std::unexpected(std::move(stored.error()));
    auto merged = merge_for_upsert(document, *stored);
    if (!merged) return std::unexpected(std::move(merged.error()));
    return PendingWrite{std::move(*stored), std::move(merged->second), std::move(merged->first)};
  });
}

Result<void> remove(WriteContext context, std::string_view id) {
  auto plan = [&]() -> Result<PendingWrite> {
    auto before = load_existing_unit(context.root, id);
    if (!before) return std::unexpected(std::move(before.error()));
    // An empty `after` makes apply_pending_write delete the file instead of writing it.
    return PendingWrite{std::move(*before), std::nullopt, std::string(id)};
  };
  // No options are passed, so the hooks see the default checksum mode.
  return without_id(run_single_write(context, WriteOp::Delete, {}, plan));
}

Result<void> update_checksum(WriteContext context, std::string_view id, ChecksumMode mode) {
  // The mode is applied here, in planning; the hooks get the default options.
  auto plan = [&]() -> Result<PendingWrite> {
    auto before = load_existing_unit(context.root, id);
    if (!before) return std::unexpected(std::move(before.error()));
    // A copy, so `before` keeps the old checksums while `after` gets the new ones.
    CodeUnit after = *before;
    // A file that cannot be read fails planning, so no hook runs and nothing is written.
    if (auto applied = checksum::apply_checksum_mode(after, mode, context.root); !applied) {
      return std::unexpected(std::move(applied.error()));
    }
    return PendingWrite{std::move(*before), std::move(after), std::string(id)};
  };
  return without_id(run_single_write(context, WriteOp::Update, {}, plan));
}

}  // namespace vemo::registry

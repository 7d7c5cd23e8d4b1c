// The single-unit write operations of CodeUnitRegistry.

#include "core/checksum/checksum.h"
#include "core/registry/registry.h"
#include "core/storage/loader.h"
#include "core/write/write_planning.h"
#include "core/write/write_transaction.h"

namespace vemo {

using registry::run_single_write;

namespace {

// The outcome of an operation that returns nothing: the planned id is dropped.
Result<void> without_id(Result<std::string> written) {
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

}  // namespace

Result<std::string> CodeUnitRegistry::create(CodeUnit document, const WriteOptions& options) {
  return run_single_write(*this, WriteOp::Create, options, [&]() -> Result<PendingWrite> {
    auto id = registry::prepare_create(*this, document);
    if (!id) return std::unexpected(std::move(id.error()));
    return PendingWrite{std::nullopt, std::move(document), std::move(*id)};
  });
}

Result<void> CodeUnitRegistry::update(std::string_view id, const registry::UpdateList& updates,
                                      const WriteOptions& options) {
  auto plan = [&]() -> Result<PendingWrite> {
    auto before = registry::load_stored_unit(root_, id);
    if (!before) return std::unexpected(std::move(before.error()));
    auto after = registry::apply_updates(*before, updates);
    if (!after) return std::unexpected(std::move(after.error()));
    return PendingWrite{std::move(*before), std::move(*after), std::string(id)};
  };
  return without_id(run_single_write(*this, WriteOp::Update, options, plan));
}

Result<std::string> CodeUnitRegistry::upsert(CodeUnit document, const WriteOptions& options) {
  return run_single_write(*this, WriteOp::Upsert, options, [&]() -> Result<PendingWrite> {
    auto stored = registry::load_upsert_target(*this, document);
    if (!stored) return std::unexpected(std::move(stored.error()));
    auto merged = registry::merge_for_upsert(document, *stored);
    if (!merged) return std::unexpected(std::move(merged.error()));
    return PendingWrite{std::move(*stored), std::move(merged->second), std::move(merged->first)};
  });
}

Result<void> CodeUnitRegistry::remove(std::string_view id) {
  auto plan = [&]() -> Result<PendingWrite> {
    auto before = registry::load_stored_unit(root_, id);
    if (!before) return std::unexpected(std::move(before.error()));
    return PendingWrite{std::move(*before), std::nullopt, std::string(id)};
  };
  return without_id(run_single_write(*this, WriteOp::Delete, {}, plan));
}

Result<void> CodeUnitRegistry::update_checksum(std::string_view id, ChecksumMode mode) {
  // The mode is applied here, in planning; the hooks get the default options.
  auto plan = [&]() -> Result<PendingWrite> {
    auto before = registry::load_stored_unit(root_, id);
    if (!before) return std::unexpected(std::move(before.error()));
    CodeUnit after = *before;
    if (auto applied = checksum::apply_checksum_mode(after, mode, root_); !applied) {
      return std::unexpected(std::move(applied.error()));
    }
    return PendingWrite{std::move(*before), std::move(after), std::string(id)};
  };
  return without_id(run_single_write(*this, WriteOp::Update, {}, plan));
}

}  // namespace vemo

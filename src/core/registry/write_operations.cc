// The single-unit write operations of CodeUnitRegistry.

#include "core/registry/registry.h"
#include "core/registry/write_planning.h"
#include "core/registry/write_transaction.h"

namespace vemo {

using registry::run_single_write;

Result<std::string> CodeUnitRegistry::create(CodeUnit document, const WriteOptions& options) {
  // The lambda only plans the one write, which run_single_write then passes through the hooks. A
  // create has no `before` document, and its id comes from prepare_create.
  return run_single_write(*this, WriteOp::Create, options, [&]() -> Result<PendingWrite> {
    auto id = registry::prepare_create(*this, document);
    if (!id) return std::unexpected(std::move(id.error()));
    return PendingWrite{std::nullopt, std::move(document), std::move(*id)};
  });
}

Result<void> CodeUnitRegistry::update(std::string_view id, const registry::UpdateList& updates,
                                      const WriteOptions& options) {
  // apply_updates reads `before` before it is moved into the write, so the write carries both the
  // stored unit and the updated one. The id that run_single_write returns is dropped, and only an
  // error is passed on.
  auto written = run_single_write(*this, WriteOp::Update, options, [&]() -> Result<PendingWrite> {
    auto before = registry::load_existing_unit(*this, id);
    if (!before) return std::unexpected(std::move(before.error()));
    auto after = registry::apply_updates(*before, updates);
    if (!after) return std::unexpected(std::move(after.error()));
    return PendingWrite{std::move(*before), std::move(*after), std::string(id)};
  });
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

Result<std::string> CodeUnitRegistry::upsert(CodeUnit document, const WriteOptions& options) {
  return run_single_write(*this, WriteOp::Upsert, options, [&]() -> Result<PendingWrite> {
    // Whatever load_upsert_target found becomes the write's `before`. merge_for_upsert gives the
    // id as `first` and the merged unit as `second`.
    auto stored = registry::load_upsert_target(*this, document);
    if (!stored) return std::unexpected(std::move(stored.error()));
    auto merged = registry::merge_for_upsert(document, *stored);
    if (!merged) return std::unexpected(std::move(merged.error()));
    return PendingWrite{std::move(*stored), std::move(merged->second), std::move(merged->first)};
  });
}

Result<void> CodeUnitRegistry::remove(std::string_view id) {
  // A delete passes default options, so no checksum is recomputed. Its write carries the stored
  // unit and no `after` document.
  auto written = run_single_write(*this, WriteOp::Delete, {}, [&]() -> Result<PendingWrite> {
    auto before = registry::load_existing_unit(*this, id);
    if (!before) return std::unexpected(std::move(before.error()));
    return PendingWrite{std::move(*before), std::nullopt, std::string(id)};
  });
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

}  // namespace vemo

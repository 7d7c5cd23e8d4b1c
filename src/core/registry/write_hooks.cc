/*
 * Implements the hooks that run before a write is persisted: each takes one operation's planned
 * writes by value and returns them, changing only the documents to be stored (`after`), so a
 * deletion's write passes these hooks untouched. default_hooks builds one shared, immutable list
 * of five hooks, the first time it is called.
 */
#include "core/registry/write_hooks.h"

#include "core/canonical_name/canonical_name.h"
#include "core/registry/paths.h"
#include "core/registry/registry.h"
#include "core/registry/write_options.h"

namespace vemo {

Result<std::vector<PendingWrite>> NormalizePathsHook::before_persist(
    WriteOp, std::vector<PendingWrite> writes, const CodeUnitRegistry&, const WriteOptions&) const {
  // Only writes that store a document are normalised; a deletion carries no `after` document.
  for (auto& write : writes) {
    if (write.after) paths::normalize_unit_paths(*write.after);
  }
  return writes;
}

Result<std::vector<PendingWrite>> ChecksumHook::before_persist(WriteOp,
                                                               std::vector<PendingWrite> writes,
                                                               const CodeUnitRegistry&,
                                                               const WriteOptions&) const {
  // Pass-through until the checksum recompute is available.
  return writes;
}

Result<std::vector<PendingWrite>> DependencyRefreshHook::before_persist(
    WriteOp, std::vector<PendingWrite> writes, const CodeUnitRegistry&, const WriteOptions&) const {
  // Pass-through until the dependency refresh is available.
  return writes;
}

Result<std::vector<PendingWrite>> CanonicalNamesHook::before_persist(
    WriteOp, std::vector<PendingWrite> writes, const CodeUnitRegistry&, const WriteOptions&) const {
  using canonical_name::Side;
  for (auto& write : writes) {
    if (!write.after) continue;
    auto& unit = *write.after;
    // Both names come from the document before either is stored.
    auto source_name = canonical_name::compute_canonical_name(unit, Side::kSource);
    auto target_name = canonical_name::compute_canonical_name(unit, Side::kTarget);
    // A side the unit lacks gets no name, and the name computed for that side is dropped.
    if (unit.source) unit.source->canonical_name = std::move(source_name);
    if (unit.target) unit.target->canonical_name = std::move(target_name);
  }
  return writes;
}

namespace registry {

const std::vector<std::shared_ptr<const PersistHook>>& default_hooks() {
  // A function-local static, built once and shared by every caller. The list keeps its given
  // order, so a caller that runs the hooks in order normalises paths before canonical names are
  // computed.
  static const std::vector<std::shared_ptr<const PersistHook>> hooks{
      std::make_shared<NormalizePathsHook>(), std::make_shared<ChecksumHook>(),
      std::make_shared<DependencyRefreshHook>(), std::make_shared<CanonicalNamesHook>(),
      std::make_shared<UpdatedAtHook>()};
  return hooks;
}

}  // namespace registry
}  // namespace vemo

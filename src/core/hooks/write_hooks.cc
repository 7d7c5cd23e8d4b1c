#include "core/hooks/write_hooks.h"

#include "core/canonical_name/canonical_name.h"
#include "core/checksum/checksum.h"
#include "core/graph/refresh.h"
#include "core/storage/paths.h"
#include "core/write/write_options.h"

namespace vemo {
namespace {

// The writes with `change` applied to every document to be written.
template <typename Change>
std::vector<PendingWrite> change_each_document(std::vector<PendingWrite> writes, Change change) {
  for (auto& write : writes) {
    if (write.after) change(*write.after);
  }
  return writes;
}

}  // namespace

Result<std::vector<PendingWrite>> NormalizePathsHook::before_persist(
    WriteOp, std::vector<PendingWrite> writes, const std::filesystem::path&,
    const WriteOptions&) const {
  return change_each_document(std::move(writes),
                              [](CodeUnit& unit) { paths::normalize_unit_paths(unit); });
}

Result<std::vector<PendingWrite>> ChecksumHook::before_persist(WriteOp,
                                                               std::vector<PendingWrite> writes,
                                                               const std::filesystem::path& root,
                                                               const WriteOptions& options) const {
  if (!options.checksum_mode.any()) return writes;
  for (auto& write : writes) {
    if (!write.after) continue;
    auto done = checksum::apply_checksum_mode(*write.after, options.checksum_mode, root);
    if (!done) return std::unexpected(std::move(done.error()));
  }
  return writes;
}

Result<std::vector<PendingWrite>> DependencyRefreshHook::before_persist(
    WriteOp, std::vector<PendingWrite> writes, const std::filesystem::path& root,
    const WriteOptions&) const {
  return registry::refresh_planned_writes(root, std::move(writes));
}

Result<std::vector<PendingWrite>> CanonicalNamesHook::before_persist(
    WriteOp, std::vector<PendingWrite> writes, const std::filesystem::path&,
    const WriteOptions&) const {
  return change_each_document(
      std::move(writes), [](CodeUnit& unit) { canonical_name::refresh_canonical_names(unit); });
}

namespace registry {

const std::vector<std::shared_ptr<const PersistHook>>& default_hooks() {
  static const std::vector<std::shared_ptr<const PersistHook>> hooks{
      std::make_shared<NormalizePathsHook>(), std::make_shared<ChecksumHook>(),
      std::make_shared<DependencyRefreshHook>(), std::make_shared<CanonicalNamesHook>(),
      std::make_shared<UpdatedAtHook>()};
  return hooks;
}

}  // namespace registry
}  // namespace vemo

/*
 * Runs before persisting: each hook takes the pending writes by value and returns them, possibly
 * changed, and default_hooks fixes the order in which they run. Each hook sees the documents as
 * the hooks before it left them. Because DependencyRefreshHook may append writes for other units,
 * the canonical-name and updatedAt hooks after it also process those added documents.
 * UpdatedAtHook, last, compares the final content. for_each_document is the shared driver: it
 * works inline for small batches and on the pool otherwise, and skips writes that remove a unit.
 */
#include "core/hooks/write_hooks.h"

#include "core/canonical_name/canonical_name.h"
#include "core/checksum/checksum.h"
#include "core/graph/refresh.h"
#include "core/storage/parallel_pass.h"
#include "core/storage/paths.h"
#include "core/write/write_options.h"

namespace vemo {
namespace {

// The writes with `change` applied, on the pool, to every document to be written.
template <typename Change>
std::vector<PendingWrite> change_each_document(std::vector<PendingWrite> writes, Change change) {
  (void)hooks::for_each_document(writes, [&](PendingWrite& write) -> Result<void> {
    // The change cannot fail, so the result of for_each_document is discarded; `after` is engaged
    // here because for_each_document skips removals.
    change(*write.after);
    return {};
  });
  return writes;
}

}  // namespace

namespace hooks {

Result<void> for_each_document(std::vector<PendingWrite>& writes,
                               const std::function<Result<void>(PendingWrite&)>& change) {
  // A single write's few documents are not worth waking the pool for.
  constexpr std::size_t kPoolFrom = 16;
  // Inline, the loop stops at the first failure, and that failure is also the one at the lowest
  // position, the error the pooled path reports.
  if (writes.size() < kPoolFrom) {
    for (auto& write : writes) {
      if (!write.after) continue;
      if (auto done = change(write); !done) return done;
    }
    return {};
  }
  // Every write is handed to exactly one worker, so no two workers touch the same PendingWrite.
  auto failed = registry::run_parallel_pass(writes.size(), registry::OnFailure::kRunEvery,
                                            [&](std::size_t i) -> Result<void> {
                                              // A removal has no document to change.
                                              if (!writes[i].after) return {};
                                              return change(writes[i]);
                                            });
  if (failed) return std::unexpected(std::move(*failed));
  return {};
}

}  // namespace hooks

Result<std::vector<PendingWrite>> NormalizePathsHook::before_persist(
    WriteOp, std::vector<PendingWrite> writes, const std::filesystem::path&, const WriteOptions&,
    std::optional<InMemoryIndex>&) const {
  return change_each_document(std::move(writes),
                              [](CodeUnit& unit) { paths::normalize_unit_paths(unit); });
}

Result<std::vector<PendingWrite>> ChecksumHook::before_persist(
    WriteOp, std::vector<PendingWrite> writes, const std::filesystem::path& root,
    const WriteOptions& options, std::optional<InMemoryIndex>&) const {
  // With no checksum selected, the writes are returned untouched and no pass is run.
  if (!options.checksum_mode.any()) return writes;
  auto done = hooks::for_each_document(writes, [&](PendingWrite& write) {
    return checksum::apply_checksum_mode(*write.after, options.checksum_mode, root);
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return writes;
}

Result<std::vector<PendingWrite>> DependencyRefreshHook::before_persist(
    WriteOp, std::vector<PendingWrite> writes, const std::filesystem::path& root,
    const WriteOptions&, std::optional<InMemoryIndex>& loaded) const {
  // Taking the index and resetting `loaded` leaves the caller's optional empty rather than holding
  // a moved-from index.
  std::optional<InMemoryIndex> index = std::move(loaded);
  loaded.reset();
  // With no index given, refresh_planned_writes loads the registry from `root` itself.
  return registry::refresh_planned_writes(root, std::move(writes), std::move(index));
}

Result<std::vector<PendingWrite>> CanonicalNamesHook::before_persist(
    WriteOp, std::vector<PendingWrite> writes, const std::filesystem::path&, const WriteOptions&,
    std::optional<InMemoryIndex>&) const {
  return change_each_document(
      std::move(writes), [](CodeUnit& unit) { canonical_name::refresh_canonical_names(unit); });
}

namespace registry {

const std::vector<std::shared_ptr<const PersistHook>>& default_hooks() {
  // A function-local static is built once, and thread-safely, on first call; every later call
  // returns the same hook objects.
  static const std::vector<std::shared_ptr<const PersistHook>> hooks{
      std::make_shared<NormalizePathsHook>(), std::make_shared<ChecksumHook>(),
      std::make_shared<DependencyRefreshHook>(), std::make_shared<CanonicalNamesHook>(),
      std::make_shared<UpdatedAtHook>()};
  return hooks;
}

}  // namespace registry
}  // namespace vemo

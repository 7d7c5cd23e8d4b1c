#pragma once

// The five write hooks, which keep the derived fields of the documents current on every write:
// normalised file paths, file checksums, dependency fields, canonical names and updatedAt
// stamps. Each registry runs them in the order of default_hooks().

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/write/persist_hook.h"

namespace vemo {

// Removes one leading "./" from the four file paths of every document to be written.
class NormalizePathsHook final : public PersistHook {
 public:
  Result<std::vector<PendingWrite>> before_persist(
      WriteOp op, std::vector<PendingWrite> writes, const std::filesystem::path& root,
      const WriteOptions& options, std::optional<InMemoryIndex>& loaded) const override;
};

// Recomputes the file checksums that the options select in every document to be written; the
// first file that cannot be read fails the write.
class ChecksumHook final : public PersistHook {
 public:
  Result<std::vector<PendingWrite>> before_persist(
      WriteOp op, std::vector<PendingWrite> writes, const std::filesystem::path& root,
      const WriteOptions& options, std::optional<InMemoryIndex>& loaded) const override;
};

// Refreshes the dependency fields of the written units and of every unit they reach, adding
// the other units whose fields changed as further writes.
class DependencyRefreshHook final : public PersistHook {
 public:
  Result<std::vector<PendingWrite>> before_persist(
      WriteOp op, std::vector<PendingWrite> writes, const std::filesystem::path& root,
      const WriteOptions& options, std::optional<InMemoryIndex>& loaded) const override;
};

// Recomputes source.canonicalName and target.canonicalName of every document to be written.
class CanonicalNamesHook final : public PersistHook {
 public:
  Result<std::vector<PendingWrite>> before_persist(
      WriteOp op, std::vector<PendingWrite> writes, const std::filesystem::path& root,
      const WriteOptions& options, std::optional<InMemoryIndex>& loaded) const override;
};

// Stamps updatedAt, one instant per call, on the document root and on every unit-level status
// section whose content differs from the stored document's.
class UpdatedAtHook final : public PersistHook {
 public:
  Result<std::vector<PendingWrite>> before_persist(
      WriteOp op, std::vector<PendingWrite> writes, const std::filesystem::path& root,
      const WriteOptions& options, std::optional<InMemoryIndex>& loaded) const override;
};

namespace hooks {

// Calls `change` on every write that has an `after` document, on the pool, each write once
// whatever the others do; the error of the failed write with the lowest position, the one a
// loop stopping at the first failure would report.
[[nodiscard]] Result<void> for_each_document(
    std::vector<PendingWrite>& writes, const std::function<Result<void>(PendingWrite&)>& change);

}  // namespace hooks

namespace registry {

// The five hooks in the order every write runs them. The objects have no state and are shared
// by every registry.
const std::vector<std::shared_ptr<const PersistHook>>& default_hooks();

}  // namespace registry
}  // namespace vemo

#pragma once

// A registry: one JSON document per code unit under <root>/registry/<id>.json. The value keeps
// only the root as given, the write hooks and the flag set while they run, and what the wait
// for the writer's lock does on a signal; every operation reads the disk afresh. Each method is
// one call of the operation that core/storage, core/query, core/write, core/graph,
// core/checksum, core/migration or core/validation defines over the root.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error/error.h"
#include "core/query/find_options.h"
#include "core/storage/batch_result.h"
#include "core/storage/lock.h"
#include "core/types/records.h"
#include "core/write/write_options.h"
#include "core/write/write_planning.h"

namespace vemo {

class PersistHook;
namespace registry {
struct WriteContext;
}
struct ChecksumMode;
struct ChecksumValidation;
struct SqlFileChanges;
struct ValidationResult;

class CodeUnitRegistry {
 public:
  // Creates <path>/registry, its .locks directory and .gitignore. RegistryAlreadyExists when
  // the registry directory (or any entry of that name) is there already; IoError when a
  // directory or the .gitignore cannot be made.
  [[nodiscard]] static Result<CodeUnitRegistry> init(const std::string& path);
  // Attaches to an existing registry; RegistryNotFound naming the root when there is none.
  [[nodiscard]] static Result<CodeUnitRegistry> open(const std::string& path);
  // Whether <path>/registry exists (following symbolic links). Never fails.
  static bool exists(const std::string& path);

  // Recomputes the dependency-derived fields of every unit under the writer's lock and writes
  // the units whose fields changed. CycleDetected, and nothing written, when a unit lies on or
  // behind a dependency cycle. When a write fails after another succeeded,
  // WriteSucceededRefreshFailed around the failure. The registry directory is synchronised
  // whenever the lock was taken.
  [[nodiscard]] Result<void> refresh_dependencies() const;

  // Reads. None takes the writer's lock, and each reads the disk afresh.

  // The unit stored under this id, projected to `include` when given. CodeUnitNotFound when the
  // id has no file (or names none the registry could hold); the read's errors otherwise. The
  // stored id is not compared with the file name.
  [[nodiscard]] Result<CodeUnit> get_by_id(
      std::string_view id,
      const std::optional<std::vector<std::string>>& include = std::nullopt) const;
  // The units the filter selects (all without one), in load order. Loading errors come before
  // FilterError for a filter that does not parse.
  [[nodiscard]] Result<std::vector<CodeUnit>> find_all(const FindOptions& options = {}) const;
  // The units whose JSON value holds the partial document, in load order.
  [[nodiscard]] Result<std::vector<CodeUnit>> find_by_object(
      const nlohmann::json& partial,
      const std::optional<std::vector<std::string>>& include = std::nullopt) const;

  // Rewrites every unit file whose document migrates to a different value, under the writer's
  // lock and without hooks. Per-file failures are listed in the result; only the lock, the
  // listing and the final directory sync fail the call.
  [[nodiscard]] Result<BatchResult> migrate_schema_all() const;

  // Write operations. Each takes the writer's lock for its whole duration, runs the hooks over
  // its planned writes and applies them merged over the stored files. HookReentrant while this
  // registry's hooks run. Without options no checksum is recomputed.

  // Stores a new unit and returns its id, drawn when the document has none;
  // CodeUnitAlreadyExists when the id has a file.
  [[nodiscard]] Result<std::string> create(CodeUnit document, const WriteOptions& options = {});
  // Sets each dotted path of `updates`, in order, on the stored unit; CodeUnitNotFound when the
  // id has no file.
  [[nodiscard]] Result<void> update(std::string_view id, const registry::UpdateList& updates,
                                    const WriteOptions& options = {});
  // Merges the document over the stored unit of its id, or stores it as a new unit.
  [[nodiscard]] Result<std::string> upsert(CodeUnit document, const WriteOptions& options = {});
  // Removes the unit's file; CodeUnitNotFound when the id has none.
  [[nodiscard]] Result<void> remove(std::string_view id);
  // Rewrites the stored unit with the checksums that `mode` selects recomputed from the files
  // under the root; the hooks then run as for an update without options. CodeUnitNotFound when
  // the id has no file; the digest's FileIoError, and nothing written, when a file cannot be read.
  [[nodiscard]] Result<void> update_checksum(std::string_view id, ChecksumMode mode);

  // Batch writes: one lock, one run of the hooks and one directory synchronisation for all
  // items. Items that cannot be planned or written are reported in the result; the call fails
  // as a whole only on HookReentrant, the lock, DuplicateBatchId, a hook's error and the
  // failures each operation names.
  using UpdateItem = registry::UpdateItem;
  [[nodiscard]] Result<BatchResult> create_batch(std::vector<CodeUnit> items,
                                                 const WriteOptions& options = {});
  [[nodiscard]] Result<BatchResult> update_batch(const std::vector<UpdateItem>& items,
                                                 const WriteOptions& options = {});
  // The same updates on every unit the filter selects; a load failure of any unit file or a
  // filter that does not parse fails the call.
  [[nodiscard]] Result<BatchResult> update_where(std::string_view filter,
                                                 const registry::UpdateList& updates,
                                                 const WriteOptions& options = {});
  // A stored unit that exists but cannot be read fails the call.
  [[nodiscard]] Result<BatchResult> upsert_batch(std::vector<CodeUnit> items,
                                                 const WriteOptions& options = {});

  const std::filesystem::path& root() const { return root_; }
  const std::vector<std::shared_ptr<const PersistHook>>& hooks() const { return hooks_; }
  bool in_before_persist() const { return in_before_persist_; }
  void set_in_before_persist(bool value) { in_before_persist_ = value; }

  // What every operation that takes the writer's lock does when a signal interrupts its wait
  // (registry::acquire_lock): by default nothing, and the operation fails with LockError.
  void set_on_lock_interrupted(registry::OnLockInterrupted handler) {
    on_lock_interrupted_ = std::move(handler);
  }

  // The stored checksums of unit `id` that `mode` selects, checked against the files under the
  // root (core/checksum/checksum.h). CodeUnitNotFound when its file cannot be looked up, and the
  // unit's read errors. Takes no lock.
  [[nodiscard]] Result<ChecksumValidation> validate_checksum(std::string_view id,
                                                             ChecksumMode mode) const;
  // Changed and removed files of the units that `filter` selects (all without one), and the
  // files under <root>/source and <root>/quillmore that none of them tracks. FilterError and the
  // registry's load errors. Takes no lock.
  [[nodiscard]] Result<SqlFileChanges> find_sql_file_changes(
      ChecksumMode mode, std::optional<std::string_view> filter) const;
  // Validation of every unit file, and of the file of one id (core/validation/validation.h).
  // Neither takes the lock or writes anything.
  [[nodiscard]] Result<ValidationResult> validate(ChecksumMode mode) const;
  [[nodiscard]] Result<ValidationResult> validate_unit(std::string_view id,
                                                       ChecksumMode mode) const;

 private:
  explicit CodeUnitRegistry(std::filesystem::path root);

  // The root, hooks and hook flag that the write operations work with.
  registry::WriteContext write_context();

  std::filesystem::path root_;  // as the caller gave it: never made absolute
  std::vector<std::shared_ptr<const PersistHook>> hooks_;  // run in this order on every write
  bool in_before_persist_ = false;
  registry::OnLockInterrupted on_lock_interrupted_;
};

}  // namespace vemo

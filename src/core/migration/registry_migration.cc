/*
 * Brings every unit file of a registry to the current schema version. migrate_registry takes the
 * writer's lock and lists the files, then runs migrate_file on each one on the pool. A file is
 * written only when migrating it changes its value and the result decodes as a CodeUnit. Each
 * file's outcome lands in its own slot and is then sorted into succeeded and failed ids. The
 * directory is synced only when a file was rewritten.
 */
#include "core/migration/registry_migration.h"

#include <vector>

#include "core/storage/files.h"
#include "core/storage/loader.h"
#include "core/storage/lock.h"
#include "core/storage/parallel_pass.h"
#include "core/storage/paths.h"
#include "core/storage/regular_file.h"
#include "core/types/json_equal.h"
#include "core/types/records.h"

namespace vemo::migration {
namespace {

// Whether the file was rewritten: false when its migrated value equals the stored one, and
// when the listed file is no longer there to be read.
Result<bool> rewrite_migrated(const std::filesystem::path& path, std::int64_t target,
                              std::span<const MigrationStep> steps) {
  auto stored = registry::read_json_file(path);
  // A file removed since the listing is treated as unchanged, not as a failure.
  if (!stored && registry::is_file_not_found(stored.error())) return false;
  if (!stored) return std::unexpected(std::move(stored.error()));
  auto migrated = migrate_document(*stored, target, steps);
  if (!migrated) return std::unexpected(std::move(migrated.error()));
  // An already current document is not rewritten, so a repeated migration writes nothing.
  if (json_equal(*migrated, *stored)) return false;
  // The decoded unit is only a check and is discarded; the migrated JSON itself is what gets
  // written.
  if (auto unit = registry::decode_unit(*migrated); !unit) {
    return std::unexpected(std::move(unit.error()));
  }
  if (auto written = registry::write_json_atomically(path, *migrated); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return true;
}

}  // namespace

FileMigration migrate_file(const std::filesystem::path& path, std::int64_t target,
                           std::span<const MigrationStep> steps) {
  // Starts as Unchanged, which stands unless the rewrite fails or actually writes; the id is empty
  // when the stem yields none.
  FileMigration result{paths::id_from_path(path).value_or(""), Unchanged{}};
  if (auto rewritten = rewrite_migrated(path, target, steps); !rewritten) {
    result.outcome = std::move(rewritten.error());
  } else if (*rewritten) {
    result.outcome = Rewritten{};
  }
  return result;
}

Result<BatchResult> migrate_registry(const std::filesystem::path& root,
                                     const registry::OnLockInterrupted& on_lock_interrupted) {
  // Leftover clean-up is asked to finish before the lock is returned, so, unlike
  // refresh_dependencies, no finish_cleanup step precedes the rewrites.
  auto lock = registry::acquire_lock(root, registry::LeftoverCleanup::kBeforeReturning,
                                     on_lock_interrupted);
  if (!lock) return std::unexpected(std::move(lock.error()));
  const auto dir = registry::registry_dir(root);
  auto files = paths::list_registry_files(dir);
  if (!files) return std::unexpected(std::move(files.error()));

  // Every file is tried: a failure is that file's outcome, never the pass's.
  std::vector<FileMigration> outcomes(files->size());
  (void)registry::run_parallel_pass(
      files->size(), registry::OnFailure::kRunEvery, [&](std::size_t i) -> Result<void> {
        outcomes[i] = migrate_file((*files)[i], current_schema_version(), migration_steps());
        return {};
      });

  BatchResult result;
  // Both lists follow the listing order; Unchanged files appear in neither.
  for (auto& file : outcomes) {
    if (std::holds_alternative<Rewritten>(file.outcome)) {
      result.succeeded.push_back(std::move(file.id));
    } else if (auto* error = std::get_if<Error>(&file.outcome)) {
      result.failed.push_back({std::move(file.id), error->to_error_info()});
    }
  }
  // A failed sync fails the call, even though files were already rewritten.
  if (!result.succeeded.empty()) {
    if (auto synced = registry::sync_registry_dir(root); !synced) {
      return std::unexpected(std::move(synced.error()));
    }
  }
  return result;
}

}  // namespace vemo::migration

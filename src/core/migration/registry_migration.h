#pragma once

// Bringing the unit files on disk to the current schema version: every file of a registry, and
// the work on one file.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>

#include "core/error/error.h"
#include "core/storage/batch_result.h"
#include "core/storage/lock.h"
#include "core/types/schema_migration.h"

namespace vemo::migration {

struct Unchanged {};
struct Rewritten {};

// What became of one file: its id (the file stem, or the empty text when the stem is not
// UTF-8) and whether it was left alone, rewritten, or failed.
struct FileMigration {
  std::string id;
  std::variant<Unchanged, Rewritten, Error> outcome;
};

// Reads the file as JSON (IoError, JsonError), migrates a copy to `target` through `steps` (the
// migration's errors) and, when the result differs from the stored value, checks that it reads
// as a CodeUnit (JsonError) and writes the migrated value itself atomically, without merging
// over the old file (IoError). A file that is not there to be read (gone since the listing) is
// left alone. Safe on any thread for distinct files.
FileMigration migrate_file(const std::filesystem::path& path, std::int64_t target,
                           std::span<const MigrationStep> steps);

// Rewrites every unit file of <root>/registry whose document migrates to a different value
// (migrate_file to the current version), under the writer's lock and without hooks. Per-file
// failures are listed in the result; only the lock, the listing and the final directory sync
// (made when a file was rewritten) fail the call. A signal that interrupts the wait for the lock
// asks `on_lock_interrupted` whether to wait on (registry::acquire_lock).
[[nodiscard]] Result<BatchResult> migrate_registry(
    const std::filesystem::path& root, const registry::OnLockInterrupted& on_lock_interrupted = {});

}  // namespace vemo::migration

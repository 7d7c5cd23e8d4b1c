#pragma once

// Bringing the unit files on disk to the current schema version: the per-file work of
// CodeUnitRegistry::migrate_schema_all.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>

#include "core/error/error.h"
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

}  // namespace vemo::migration

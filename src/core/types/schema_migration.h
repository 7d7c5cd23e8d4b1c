#pragma once

// Schema migration of one document's JSON value: reading and checking its schemaVersion, and
// the driver that walks a chain of steps up to a target version. Stateless; any thread may
// migrate its own documents.

#include <cstdint>
#include <functional>
#include <span>

#include <nlohmann/json.hpp>

#include "core/error/error.h"
#include "core/types/json_tape.h"
#include "core/types/schema_version.h"

namespace vemo::migration {

// One step of the chain: turns a document at version `from` into one at `from` + 1.
struct MigrationStep {
  std::int64_t from = 0;
  // The step needs the whole registry; the driver refuses it on a single document.
  bool requires_registry = false;
  std::function<Result<void>(nlohmann::json& document)> apply;
};

// The chain that brings a document to current_schema_version(): empty in this version.
std::span<const MigrationStep> migration_steps();

// The document's version: 1 when the root has no schemaVersion (a root that is neither an object
// nor a positional array long enough to hold it). SchemaMigrationError when the value is not an
// integer of at least 1.
[[nodiscard]] Result<std::int64_t> read_schema_version(const nlohmann::json& document);

// Whether migrate_document to `target` takes a document whose version is the integer `version`:
// the SchemaMigrationError of read_schema_version for a version below 1,
// SchemaVersionNewerThanSupported for one past the target. migrate_document refuses a document
// with these errors before any step runs; a writer refuses a document with them before storing it.
[[nodiscard]] Result<void> check_schema_version(std::int64_t version,
                                                std::int64_t target = current_schema_version());

// Whether migrate_to_current would give the parsed document back unchanged: its version, read
// as read_schema_version reads it, is the current one. False for a document that has to be
// migrated or whose version is refused; the generic value then tells which.
bool is_current_version(JsonTapeRef document);

// Sets the root member schemaVersion; SchemaMigrationError when the root is not an object.
[[nodiscard]] Result<void> set_schema_version(nlohmann::json& document, std::int64_t version);

// Brings `document` to version `target` through `steps`, in list order. A document already at
// the target comes back unchanged (a missing schemaVersion is not added). Errors:
// SchemaVersionNewerThanSupported when the document is past the target,
// RegistrySchemaMigrationRequired for a step that needs the whole registry, and
// SchemaMigrationError for a bad version, a failed step or a chain that stops short.
[[nodiscard]] Result<nlohmann::json> migrate_document(nlohmann::json document,
                                                      std::int64_t target,
                                                      std::span<const MigrationStep> steps);

// migrate_document to the current version with this library's chain.
[[nodiscard]] Result<nlohmann::json> migrate_to_current(nlohmann::json document);

}  // namespace vemo::migration

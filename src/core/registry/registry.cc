/*
 * CodeUnitRegistry is a thin front over free functions, and each method forwards to one of them
 * with the stored root. Reads, checksum checks, validation, dependency refresh and schema
 * migration get root_, with on_lock_interrupted_ added for refresh and migration. Writes get a
 * WriteContext that also bundles the hooks and the two flags. Objects come from init, which
 * creates a new registry, or open, which requires an existing one.
 */
#include "core/registry/registry.h"

#include "core/checksum/registry_checksums.h"
#include "core/graph/refresh.h"
#include "core/hooks/write_hooks.h"
#include "core/migration/registry_migration.h"
#include "core/query/query.h"
#include "core/storage/layout.h"
#include "core/validation/validation.h"
#include "core/write/batch_operations.h"
#include "core/write/write_operations.h"

namespace vemo {
namespace fs = std::filesystem;

// Stores the root and the default hooks without checking the disk; init and open make that check
// before calling it.
CodeUnitRegistry::CodeUnitRegistry(fs::path root)
    : root_(std::move(root)), hooks_(registry::default_hooks()) {}

Result<CodeUnitRegistry> CodeUnitRegistry::init(const std::string& path) {
  fs::path root(path);
  // Init refuses an existing registry, so it never lays a new layout over stored units.
  if (registry::registry_exists(root)) {
    return std::unexpected(Error::registry_already_exists(path));
  }
  if (auto made = registry::create_layout(root); !made) {
    return std::unexpected(std::move(made.error()));
  }
  return CodeUnitRegistry(std::move(root));
}

Result<CodeUnitRegistry> CodeUnitRegistry::open(const std::string& path) {
  fs::path root(path);
  // Only existence is checked here; no unit is loaded when opening.
  if (!registry::registry_exists(root)) return std::unexpected(Error::registry_not_found(path));
  return CodeUnitRegistry(std::move(root));
}

// Same test that open and init use, without building an object.
bool CodeUnitRegistry::exists(const std::string& path) { return registry::registry_exists(path); }

// Const because the object is unchanged; the refresh works on the files under root_.
Result<void> CodeUnitRegistry::refresh_dependencies() const {
  return registry::refresh_dependencies(root_, on_lock_interrupted_);
}

// Queries need only the root; hooks and write flags play no part in reads.
Result<CodeUnit> CodeUnitRegistry::get_by_id(
    std::string_view id, const std::optional<std::vector<std::string>>& include) const {
  return registry::get_by_id(root_, id, include);
}

Result<std::vector<CodeUnit>> CodeUnitRegistry::find_all(const FindOptions& options) const {
  return registry::find_all(root_, options);
}

Result<std::vector<CodeUnit>> CodeUnitRegistry::find_by_object(
    const nlohmann::json& partial, const std::optional<std::vector<std::string>>& include) const {
  return registry::find_by_object(root_, partial, include);
}

// Every single or batch write is non-const and goes through write_context, so the hooks and flags
// reach the write path.
Result<std::string> CodeUnitRegistry::create(CodeUnit document, const WriteOptions& options) {
  return registry::create(write_context(), std::move(document), options);
}

Result<void> CodeUnitRegistry::update(std::string_view id, const registry::UpdateList& updates,
                                      const WriteOptions& options) {
  return registry::update(write_context(), id, updates, options);
}

Result<std::string> CodeUnitRegistry::upsert(CodeUnit document, const WriteOptions& options) {
  return registry::upsert(write_context(), std::move(document), options);
}

Result<void> CodeUnitRegistry::remove(std::string_view id) {
  return registry::remove(write_context(), id);
}

Result<void> CodeUnitRegistry::update_checksum(std::string_view id, ChecksumMode mode) {
  return registry::update_checksum(write_context(), id, mode);
}

Result<BatchResult> CodeUnitRegistry::create_batch(std::vector<CodeUnit> items,
                                                   const WriteOptions& options) {
  return registry::create_batch(write_context(), std::move(items), options);
}

Result<BatchResult> CodeUnitRegistry::update_batch(const std::vector<UpdateItem>& items,
                                                   const WriteOptions& options) {
  return registry::update_batch(write_context(), items, options);
}

// The filter arrives as text; parsing and matching happen in update_where, not here.
Result<BatchResult> CodeUnitRegistry::update_where(std::string_view filter,
                                                   const registry::UpdateList& updates,
                                                   const WriteOptions& options) {
  return registry::update_where(write_context(), filter, updates, options);
}

Result<BatchResult> CodeUnitRegistry::upsert_batch(std::vector<CodeUnit> items,
                                                   const WriteOptions& options) {
  return registry::upsert_batch(write_context(), std::move(items), options);
}

// Const like refresh_dependencies, and likewise passes on_lock_interrupted_.
Result<BatchResult> CodeUnitRegistry::migrate_schema_all() const {
  return migration::migrate_registry(root_, on_lock_interrupted_);
}

// Checksum checks and validation take only the root and a mode, like queries.
Result<ChecksumValidation> CodeUnitRegistry::validate_checksum(std::string_view id,
                                                               ChecksumMode mode) const {
  return checksum::validate_unit_checksums(root_, id, mode);
}

Result<SqlFileChanges> CodeUnitRegistry::find_sql_file_changes(
    ChecksumMode mode, std::optional<std::string_view> filter) const {
  return checksum::find_registry_file_changes(root_, mode, filter);
}

Result<ValidationResult> CodeUnitRegistry::validate(ChecksumMode mode) const {
  return validation::validate_registry_at(root_, mode);
}

Result<ValidationResult> CodeUnitRegistry::validate_unit(std::string_view id,
                                                         ChecksumMode mode) const {
  return validation::validate_unit_at(root_, id, mode);
}

// Built anew for each write, so a write sees the members' values at the moment it is called.
registry::WriteContext CodeUnitRegistry::write_context() {
  return {root_, hooks_, in_before_persist_, on_lock_interrupted_};
}

}  // namespace vemo

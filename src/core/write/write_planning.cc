/*
 * Helpers that plan a write and apply it: drawing ids, checking that a create target is free,
 * setting dotted paths, merging an upsert over its stored unit, checking a planned document, and
 * writing or deleting one unit file. Updates and merges go through the unit's JSON value and back
 * through decode_unit, so their results are decodable units.
 */
#include "core/write/write_planning.h"

#include <fmt/format.h>
#include <unistd.h>

#include "core/storage/files.h"
#include "core/storage/loader.h"
#include "core/storage/paths.h"
#include "core/types/json_path.h"
#include "core/types/schema_migration.h"

namespace vemo::registry {
namespace fs = std::filesystem;

namespace {

// The document's id, drawn and stored in it when it has none.
std::string ensure_id(CodeUnit& document) {
  // The drawn id is stored in the document itself, so callers see it afterwards.
  if (!document.id) document.id = generate_id();
  return *document.id;
}

}  // namespace

Result<std::string> prepare_create(const fs::path& root, CodeUnit& document) {
  auto id = ensure_id(document);
  auto path = unit_file_path(root, id);
  if (!path) return std::unexpected(std::move(path.error()));
  // An existence check that itself fails counts as absent, so the create goes ahead.
  if (paths::entry_exists(*path).value_or(false)) {
    return std::unexpected(Error::code_unit_already_exists(id));
  }
  return id;
}

Result<CodeUnit> apply_updates(const CodeUnit& document, const UpdateList& updates) {
  auto value = document.to_json_value();
  for (const auto& [path, new_value] : updates) {
    // Paths are set in order, so a later path can overwrite an earlier one; the first failing path
    // ends the call and no unit is returned.
    if (auto set = json_path::set(value, path, new_value); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  // The changed JSON can still be refused by the decoder, e.g. a value of the wrong type.
  return decode_unit(std::move(value));
}

Result<std::optional<CodeUnit>> load_upsert_target(const fs::path& root, const CodeUnit& document) {
  // A document without id has no stored counterpart and is planned as a new unit.
  if (!document.id) return std::optional<CodeUnit>();
  auto stored = load_existing_unit(root, *document.id);
  if (stored) return std::optional<CodeUnit>(std::move(*stored));
  // Only CodeUnitNotFound means "store as new"; an unreadable or undecodable stored unit fails.
  if (stored.error().kind() == ErrorKind::CodeUnitNotFound) return std::optional<CodeUnit>();
  return std::unexpected(std::move(stored.error()));
}

Result<std::pair<std::string, CodeUnit>> merge_for_upsert(CodeUnit& incoming,
                                                          const std::optional<CodeUnit>& stored) {
  auto id = ensure_id(incoming);
  // With nothing stored, the incoming document, now holding an id, is the result as it is.
  if (!stored) return std::pair(std::move(id), incoming);
  auto merged = stored->to_json_value();
  // The incoming document's JSON is merged into the stored unit's JSON, and the result is decoded
  // again.
  merge_json(merged, incoming.to_json_value());
  auto unit = decode_unit(std::move(merged));
  if (!unit) return std::unexpected(std::move(unit.error()));
  return std::pair(std::move(id), std::move(*unit));
}

Result<void> check_planned_write(const PendingWrite& entry) {
  // A deletion carries no document and passes.
  if (!entry.after) return {};
  return check_planned_document(*entry.after, entry.id);
}

Result<void> check_planned_document(const CodeUnit& document, std::string_view id) {
  // The loader takes a file's id from its name and refuses a document that names another.
  if (document.id && *document.id != id) {
    return std::unexpected(Error::validation(
        fmt::format("Cannot change the id of code unit '{}' to '{}'", id, *document.id)));
  }
  // The version check's own Result<void> is returned as it is.
  if (auto version = migration::check_schema_version(document.schema_version); !version) {
    return version;
  }
  auto printable = check_printable(document);
  // A printability failure is wrapped as a JSON error.
  if (!printable) return std::unexpected(Error::json(std::move(printable.error())));
  return {};
}

Result<void> apply_pending_write(const fs::path& root, const PendingWrite& entry) {
  auto path = unit_file_path(root, entry.id);
  if (!path) return std::unexpected(std::move(path.error()));
  if (entry.after) return write_unit_file(*path, *entry.after);
  // Deleting a file that is absent succeeds; a failed existence check is also taken as absent, so
  // no unlink is tried.
  if (!paths::entry_exists(*path).value_or(false)) return {};
  // The error carries the OS error that unlink set.
  if (::unlink(path->c_str()) != 0) return std::unexpected(Error::io(OsError::last()));
  return {};
}

}  // namespace vemo::registry

#pragma once

// Planning of the writes: the rules that turn the arguments of one write operation, or of one
// batch item, into a planned write. Every routine runs under the writer's lock, on the thread
// of the write.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/error.h"
#include "core/storage/pending_write.h"
#include "core/types/records.h"

namespace vemo::registry {

// The ordered (dotted path, value) pairs of an update; a later pair for the same path wins.
using UpdateList = std::vector<std::pair<std::string, nlohmann::json>>;

// One item of a batch update: the id of the unit and its updates.
using UpdateItem = std::pair<std::string, UpdateList>;

// Gives a document without id a new one (stored in it) and returns the id;
// CodeUnitAlreadyExists when a file of that id exists, whatever its kind.
[[nodiscard]] Result<std::string> prepare_create(const std::filesystem::path& root,
                                                 CodeUnit& document);

// `document` with every pair of `updates` set, in order, on its JSON value, read back as a
// CodeUnit. The path errors of json_path::set; JsonError when the result is no CodeUnit.
[[nodiscard]] Result<CodeUnit> apply_updates(const CodeUnit& document, const UpdateList& updates);

// Gives a document without id a new one, then merges it over the stored unit when there is one
// (fields it leaves absent keep their stored values; arrays are replaced whole). Returns the id
// and the document to store; JsonError when the merged value is no CodeUnit.
[[nodiscard]] Result<std::pair<std::string, CodeUnit>> merge_for_upsert(
    CodeUnit& incoming, const std::optional<CodeUnit>& stored);

// The stored unit that an upsert merges over (load_existing_unit): none when the document has no
// id or its file does not exist, or is gone when it is read; the loader's error when it exists
// and cannot be read or names another id.
[[nodiscard]] Result<std::optional<CodeUnit>> load_upsert_target(const std::filesystem::path& root,
                                                                 const CodeUnit& document);

// Refuses a planned write whose document no reader would load back from the file of its id:
// ValidationError "Cannot change the id of code unit '{}' to '{}'" (the write's id, then the
// document's) when the document names another id; the reader's own error for a schemaVersion it
// does not take (migration::check_schema_version: below 1, or past the current version);
// JsonError when one of its texts or keys is not valid UTF-8, or when it would be nested deeper
// than the parser's limit (json_text::kMaxDepth). A removal passes. Every write operation checks
// each planned write with it before the hooks run, and every write the hooks hand back before
// anything is written. The merge over the stored file cannot add a fault: the stored value
// passed the same reader, the document's schemaVersion is always written, a document without
// id keeps the stored one, and a merge nests no deeper than its two sides.
[[nodiscard]] Result<void> check_planned_write(const PendingWrite& entry);

// check_planned_write of a write of `document` to the unit file of `id`.
[[nodiscard]] Result<void> check_planned_document(const CodeUnit& document, std::string_view id);

// Writes the entry's `after` merged over its stored file, or removes the file when `after` is
// absent (a file already gone is no error). Safe on pool threads for distinct ids.
[[nodiscard]] Result<void> apply_pending_write(const std::filesystem::path& root,
                                               const PendingWrite& entry);

}  // namespace vemo::registry

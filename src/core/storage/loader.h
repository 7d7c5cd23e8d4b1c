#pragma once

// Reading unit files: one file into a CodeUnit, and the whole registry into an InMemoryIndex.
// Nothing is cached: every call reads the disk afresh, without the writer's lock; since every
// write replaces a file by a rename, each file is seen either whole old or whole new.

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "core/error/error.h"
#include "core/storage/in_memory.h"
#include "core/types/records.h"

namespace vemo::registry {

// Reads, parses, migrates to the current schema version and decodes one unit file, then
// normalises its file paths. IoError when the file cannot be read or is not a regular file
// (symbolic links are followed), JsonError when it is not JSON or not a CodeUnit, and the
// migration's own errors. Safe on any thread.
[[nodiscard]] Result<CodeUnit> load_unit_from_path(const std::filesystem::path& path);

// The unit stored under `id` (load_seen_unit of its unit file): InvalidPath for an id that
// names no unit file (unit_file_path), CodeUnitNotFound when nothing is there or the entry
// cannot be examined. The stored id is not compared with the file name. Every read of one unit
// by its id goes through here.
[[nodiscard]] Result<CodeUnit> load_stored_unit(const std::filesystem::path& root,
                                                std::string_view id);

// The unit stored under `id`, read to be written (load_stored_unit): a stored document that names
// another id is refused as the loader refuses it, with ValidationError "ID/filename mismatch:
// ...". One without id is read as it is. Every write planned from one unit's file reads it here.
[[nodiscard]] Result<CodeUnit> load_existing_unit(const std::filesystem::path& root,
                                                  std::string_view id);

// load_unit_from_path of `path`, the unit file of `id` whose entry was seen. A file that is gone
// when it is opened was removed since (by another process): CodeUnitNotFound, as if it had not
// been seen.
[[nodiscard]] Result<CodeUnit> load_seen_unit(const std::filesystem::path& path,
                                              std::string_view id);

// A document's JSON value read as a CodeUnit; JsonError when it is none.
[[nodiscard]] Result<CodeUnit> decode_unit(nlohmann::json value);

}  // namespace vemo::registry

namespace vemo::loader {

// load_unit_from_path, then the file-name rule: a unit without id takes the file's stem; one
// whose id differs from the stem is a ValidationError "ID/filename mismatch: ...". A name
// without a usable stem is a ValidationError "Cannot derive ID from filename: ...".
[[nodiscard]] Result<CodeUnit> load_unit_file(const std::filesystem::path& path);

// Every unit file of <root>/registry, in listing order, parsed in parallel on the shared pool.
// A registry directory that does not exist gives an empty index; one that cannot be examined
// or listed is an IoError. A listed file that is not there when it is opened (a unit removed
// since the listing) is left out. When files fail, the first error stored is returned (which
// file's depends on scheduling) and no index.
[[nodiscard]] Result<InMemoryIndex> load_registry(const std::filesystem::path& root);

// A test of one unit; it runs on pool threads and cannot fail.
using UnitPredicate = std::function<bool(const CodeUnit&)>;

// The units of load_registry that `keep` accepts, in listing order, without the index: each unit
// is tested on the thread that loaded it and dropped there unless kept, so that only the kept
// units are ever held together. The files read and the errors are those of load_registry.
[[nodiscard]] Result<std::vector<CodeUnit>> load_units_where(const std::filesystem::path& root,
                                                             const UnitPredicate& keep);

// Every unit of load_registry in listing order, without the index.
[[nodiscard]] Result<std::vector<CodeUnit>> load_all_units(const std::filesystem::path& root);

}  // namespace vemo::loader

#pragma once

// Files on disk: the atomic replace of a file through its temporary sibling, the merge of a new
// document over the stored JSON of its unit file, the directory synchronisation that ends an
// operation's writes, and the plain read of a JSON file.
//
// A unit file is UTF-8 text: one JSON value in the pretty layout of json_text::print_pretty,
// followed by exactly one line feed. It is never written in place: a reader, which takes no
// lock, sees either the old or the new content.

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error/error.h"
#include "core/types/records.h"

namespace vemo::registry {

// Deep merge of `source` into `target`. When both are objects, each key of the source is merged
// into the target's member of that key (inserted as null when missing), so target keys that the
// source lacks survive at any depth reached through objects. Otherwise the target becomes a copy
// of the source: arrays are replaced whole and a null source makes the target null.
void merge_json(nlohmann::json& target, const nlohmann::json& source);

// Writes `document` to its unit file, merged over the JSON stored there (merge_json), so that
// keys the document does not carry keep their stored values. A stored file that is missing,
// unreadable or not JSON is replaced whole, without error. Errors are those of
// write_json_atomically.
[[nodiscard]] Result<void> write_unit_file(const std::filesystem::path& path,
                                           const CodeUnit& document);

// Writes `bytes` to `path` through a temporary file beside it, which is flushed to stable
// storage and closed before it is renamed over `path`. The temporary file is "<name>.tmp"
// ("<id>.json.tmp"), or a fixed-length name ending in ".tmp" where that would be longer than a
// file name may be. Whatever is found at the temporary path is removed first and the file is
// created anew, exclusively. IoError on failure; `path` then keeps its previous content and the
// temporary file may remain. Safe to call from several threads at once for different paths.
[[nodiscard]] Result<void> write_file_atomically(const std::filesystem::path& path,
                                                 std::string_view bytes);

// write_file_atomically of `value` pretty-printed, with one trailing line feed.
[[nodiscard]] Result<void> write_json_atomically(const std::filesystem::path& path,
                                                 const nlohmann::json& value);

// Forces the entries of <root>/registry (the renames of an operation) to stable storage. A
// registry directory that does not exist is no error and nothing is done; IoError when its
// status cannot be read otherwise, or when it cannot be opened or synchronised.
[[nodiscard]] Result<void> sync_registry_dir(const std::filesystem::path& root);

// Removes, from <root>/registry, the temporary files that writers killed part-way left behind:
// every entry whose name write_json_atomically could have given a temporary file, and nothing
// else. Only a holder of the writer's lock may call this, since it would remove the temporary
// file of a write in progress. Entries that cannot be removed are left without error.
void remove_leftover_temporary_files(const std::filesystem::path& root);

// Reads and parses one JSON file: IoError when it cannot be opened or read or is not a regular
// file (read_regular_file), JsonError when its content is not exactly one JSON value.
[[nodiscard]] Result<nlohmann::json> read_json_file(const std::filesystem::path& path);

}  // namespace vemo::registry

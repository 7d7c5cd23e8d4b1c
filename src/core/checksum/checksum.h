#pragma once

// File checksums of code-unit documents: the XXH3-128 digest of a file, the recomputation and
// the check of a document's `files.source`, `files.converted` and `files.snapshot` checksums,
// and the scan of the repository for source and converted files that changed, vanished or
// that no unit references.
//
// A document's file path is joined to the repository root by ordinary path joining: a relative
// path is resolved below the root, an absolute one is used as it stands. Only digests are
// computed from such files; nothing here writes outside the caller's documents.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/checksum/checksum_mode.h"
#include "core/error/error.h"
#include "core/types/records.h"

namespace vemo {

// The enumerators' order is their numbering.
enum class ChecksumStatus : std::uint8_t {
  kMatch,
  kMismatch,
  kMissingPath,
  kMissingChecksum,
  kMissingFile,
  kSkipped,
  kIoError,
};

struct ChecksumFieldResult {
  std::string field;  // "files.source", "files.converted" or "files.snapshot"
  ChecksumStatus status = ChecksumStatus::kSkipped;
  std::optional<std::string> stored_checksum;
  std::optional<std::string> computed_checksum;

  bool operator==(const ChecksumFieldResult&) const = default;
};

struct ChecksumValidation {
  // Always three: source, converted, snapshot, whatever the mode.
  std::vector<ChecksumFieldResult> entries;
};

enum class FileType : std::uint8_t { kSource, kConverted };
enum class ChangeType : std::uint8_t { kModified, kRemoved, kAdded };

struct SqlFileChange {
  std::string path;
  FileType file_type = FileType::kSource;
  ChangeType change_type = ChangeType::kModified;

  bool operator==(const SqlFileChange&) const = default;
};

// A tracked file whose digest failed for another reason than its absence.
struct ChangeError {
  std::string id;
  std::string field;  // "source" or "converted"
  std::string message;

  bool operator==(const ChangeError&) const = default;
};

struct SqlFileChanges {
  // Units with at least one change, by id in ascending byte order; the source change first.
  std::map<std::string, std::vector<SqlFileChange>> code_unit_changes;
  // Files below the scanned trees that no selected unit tracks, sorted by path.
  std::vector<SqlFileChange> untracked_files;
  // In the units' order, a unit's source error before its converted one.
  std::vector<ChangeError> errors;
};

namespace checksum {

// The digest of the file's bytes as 32 lower-case hexadecimal digits (XXH3-128, seed 0,
// canonical form). The path is used as given, so a relative one is relative to the working
// directory. Only a regular file is read (symbolic links are followed), and only as far as its
// size when it was opened. FileIoError with op "open" or "read"; a path naming a directory, a
// FIFO, a device or anything else that is not a regular file fails at "read", without waiting.
// Any thread may call this.
[[nodiscard]] Result<std::string> compute_file_checksum(
    const std::filesystem::path& path, Error::Where where = Error::Where::current());

// Recomputes, in `unit`, the checksums that `mode` selects: an entry without path loses its
// checksum, an entry with one gets the digest of root / path. Returns the first digest failure;
// the entries handled before it keep their new values.
[[nodiscard]] Result<void> apply_checksum_mode(CodeUnit& unit, ChecksumMode mode,
                                               const std::filesystem::path& root);

// Compares the stored checksums that `mode` selects with the files under `root`. Never fails:
// every problem, a missing or unreadable file included, is a status.
ChecksumValidation validate_checksums(const CodeUnit& unit, ChecksumMode mode,
                                      const std::filesystem::path& root);

// Every regular file below `dir`, recursively, following symbolic links, in the order the
// listings give them. Unlistable directories and unreadable entries are skipped; a directory
// link that leads back into one of its own ancestors is not entered again.
std::vector<std::filesystem::path> collect_files(const std::filesystem::path& dir);

// Compares the tracked source and converted files of `units` with their stored checksums, in
// the process's data-parallel pool, then scans `source_tree` (source flag) and
// `converted_tree` (converted flag) for files that no unit tracks. The snapshot flag plays no
// part. Never fails: a failed digest becomes an entry of `errors`, an unreadable tree is skipped.
SqlFileChanges find_sql_file_changes(std::span<const CodeUnit> units, ChecksumMode mode,
                                     const std::filesystem::path& root,
                                     const std::filesystem::path& source_tree,
                                     const std::filesystem::path& converted_tree);

}  // namespace checksum
}  // namespace vemo

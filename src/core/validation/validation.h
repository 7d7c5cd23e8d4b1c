#pragma once

// Validation of unit files: what is wrong with them, without changing anything. Files are read
// here rather than through the loader, so that a file which cannot be read, parsed, migrated or
// decoded becomes a finding instead of the failure of the whole call. Runs on the calling
// thread, file after file, and takes no lock: a concurrent writer may be seen half applied.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/checksum/checksum_mode.h"
#include "core/error/error.h"
#include "core/types/records.h"

namespace vemo {

// The enumerators' order is their numbering.
enum class ValidationIssueKind : std::uint8_t {
  kIoError,
  kInvalidJson,
  kSchemaViolation,
  kDeserializationError,
  kMissingId,
  kIdFilenameMismatch,
  kDuplicateId,
  kUnresolvedDependency,
  kChecksumMismatch,
  kNonCanonicalPath,
  kSchemaMigrationError,
  kPerKindStructure,
};

// "io_error", "invalid_json", ... as results show the kind.
std::string_view to_text(ValidationIssueKind kind);

struct ValidationIssue {
  std::string file;  // the file's name, invalid UTF-8 replaced by U+FFFD
  ValidationIssueKind kind = ValidationIssueKind::kIoError;
  std::string message;
  std::optional<std::int32_t> error_code;  // only on schema-migration issues

  bool operator==(const ValidationIssue&) const = default;
};

struct ValidationResult {
  bool is_valid = true;  // exactly when `issues` is empty
  std::uint64_t files_checked = 0;
  std::vector<ValidationIssue> issues;  // in the order they were raised
};

namespace validation {

// Checks one unit file and appends its issues to `issues`. Returns the decoded unit, or nothing
// when the file's checking stopped early (it could not be read, parsed, migrated or decoded).
// Checksums are compared under `root` for the files `mode` selects.
std::optional<CodeUnit> validate_file(const std::filesystem::path& path, std::string_view file_name,
                                      ChecksumMode mode, const std::filesystem::path& root,
                                      std::vector<ValidationIssue>& issues);

// Checks the one file `path`. CodeUnitNotFound, named by the file's stem, when its status cannot
// be read. No registry-wide check runs, so a unit without id is not reported.
[[nodiscard]] Result<ValidationResult> validate_unit_file(const std::filesystem::path& path,
                                                          ChecksumMode mode,
                                                          const std::filesystem::path& root);

// Checks every unit file of `registry_dir`, then the ids across them: missing and duplicate
// ids, and dependencies on ids that no checked file holds. A listed file that is not there when
// it is read (a unit removed since the listing) is neither checked nor counted. A directory that
// does not exist is valid with no file checked; one that cannot be examined or listed is an
// IoError.
[[nodiscard]] Result<ValidationResult> validate_registry(const std::filesystem::path& registry_dir,
                                                         ChecksumMode mode,
                                                         const std::filesystem::path& root);

// validate_registry of <root>/registry, with checksums compared under `root`.
[[nodiscard]] Result<ValidationResult> validate_registry_at(const std::filesystem::path& root,
                                                            ChecksumMode mode);

// validate_unit_file of the unit file of `id` under `root`; InvalidPath for an id that names no
// unit file (unit_file_path).
[[nodiscard]] Result<ValidationResult> validate_unit_at(const std::filesystem::path& root,
                                                        std::string_view id, ChecksumMode mode);

}  // namespace validation
}  // namespace vemo

#include "core/validation/validation.h"

#include <array>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/checksum/checksum.h"
#include "core/storage/files.h"
#include "core/storage/paths.h"
#include "core/storage/regular_file.h"
#include "core/types/json_path.h"
#include "core/types/schema_migration.h"
#include "core/validation/code_unit_schema.h"
#include "core/validation/structure_rules.h"

namespace vemo {

namespace fs = std::filesystem;
using nlohmann::json;

std::string_view to_text(ValidationIssueKind kind) {
  static constexpr std::array<std::string_view, 12> kTexts = {
      "io_error",           "invalid_json",          "schema_violation",
      "deserialization_error", "missing_id",         "id_filename_mismatch",
      "duplicate_id",       "unresolved_dependency", "checksum_mismatch",
      "non_canonical_path", "schema_migration_error", "per_kind_structure"};
  return kTexts[static_cast<std::size_t>(kind)];
}

namespace validation {
namespace {

// The issues of one file, all filed under its name.
class FileIssues {
 public:
  FileIssues(std::string_view file, std::vector<ValidationIssue>& issues)
      : file_(file), issues_(issues) {}

  void add(ValidationIssueKind kind, std::string message,
           std::optional<std::int32_t> error_code = std::nullopt) {
    issues_.push_back({std::string(file_), kind, std::move(message), error_code});
  }

 private:
  std::string_view file_;
  std::vector<ValidationIssue>& issues_;
};

// The file's JSON value, or nothing once the failure to read or parse it is filed.
std::optional<json> read_document(Result<json>&& document, FileIssues& issues) {
  if (document) return std::move(*document);
  const Error& error = document.error();
  if (const JsonError* json_error = error.json_error()) {
    issues.add(ValidationIssueKind::kInvalidJson,
               fmt::format("Invalid JSON: {}", json_error->to_string()));
  } else {
    const OsError* os_error = error.os_error();
    issues.add(ValidationIssueKind::kIoError,
               fmt::format("Failed to read file: {}",
                           os_error ? os_error->to_string() : error.message()));
  }
  return std::nullopt;
}

std::optional<json> migrate(json document, FileIssues& issues) {
  auto migrated = migration::migrate_to_current(std::move(document));
  if (migrated) return std::move(*migrated);
  issues.add(ValidationIssueKind::kSchemaMigrationError,
             fmt::format("Schema migration failed: {}", migrated.error().message()),
             migrated.error().code());
  return std::nullopt;
}

void check_schema(const json& document, FileIssues& issues) {
  for (const auto& error : compiled_schema().validate(document)) {
    issues.add(ValidationIssueKind::kSchemaViolation,
               fmt::format("{} (at {})", error.description, error.instance_pointer));
  }
  for (auto& finding : structure_findings(document)) {
    issues.add(ValidationIssueKind::kPerKindStructure, std::move(finding));
  }
}

void check_path_separators(const json& document, FileIssues& issues) {
  static constexpr std::string_view kEntries[] = {"artifacts", "converted", "snapshot", "source"};
  for (auto entry_name : kEntries) {
    const json* path = json_path::find(document, {"files", entry_name, "path"});
    if (!path || !path->is_string()) continue;
    const auto& text = path->get_ref<const std::string&>();
    if (text.find('\\') == std::string::npos) continue;
    issues.add(ValidationIssueKind::kNonCanonicalPath,
               fmt::format("Field 'files.{}.path' contains backslash separators: '{}'. Paths "
                           "will be normalized to forward slashes on next write.",
                           entry_name, text));
  }
}

std::optional<CodeUnit> decode(json document, FileIssues& issues) {
  auto unit = CodeUnit::from_json_value(std::move(document));
  if (unit) return std::move(*unit);
  issues.add(ValidationIssueKind::kDeserializationError,
             fmt::format("Failed to deserialize: {}", unit.error().to_string()));
  return std::nullopt;
}

void check_id_matches_name(const CodeUnit& unit, const fs::path& path, FileIssues& issues) {
  if (!unit.id) return;
  auto stem = paths::id_from_path(path);
  if (!stem || *stem == *unit.id) return;
  issues.add(ValidationIssueKind::kIdFilenameMismatch,
             fmt::format("ID '{}' does not match filename stem '{}'", *unit.id, *stem));
}

void check_checksums(const CodeUnit& unit, ChecksumMode mode, const fs::path& root,
                     FileIssues& issues) {
  if (!mode.any()) return;
  for (const auto& entry : checksum::validate_checksums(unit, mode, root).entries) {
    switch (entry.status) {
      case ChecksumStatus::kMismatch:
        issues.add(ValidationIssueKind::kChecksumMismatch,
                   fmt::format("Checksum mismatch on field '{}': stored={}, computed={}",
                               entry.field, entry.stored_checksum.value_or(""),
                               entry.computed_checksum.value_or("")));
        break;
      case ChecksumStatus::kMissingFile:
        issues.add(ValidationIssueKind::kChecksumMismatch,
                   fmt::format("File not found for field '{}': path is set but file does not "
                               "exist on disk",
                               entry.field));
        break;
      case ChecksumStatus::kIoError:
        issues.add(ValidationIssueKind::kChecksumMismatch,
                   fmt::format("I/O error reading file for field '{}': unable to compute "
                               "checksum",
                               entry.field));
        break;
      case ChecksumStatus::kMatch:
      case ChecksumStatus::kMissingPath:
      case ChecksumStatus::kMissingChecksum:
      case ChecksumStatus::kSkipped:
        break;
    }
  }
}

// The file's stem as an id, or the empty text when it is not valid UTF-8.
std::string stem_or_empty(const fs::path& path) {
  auto stem = paths::id_from_path(path);
  return stem ? std::move(*stem) : std::string();
}

ValidationResult result_of(std::vector<ValidationIssue> issues, std::uint64_t files_checked) {
  const bool is_valid = issues.empty();
  return {is_valid, files_checked, std::move(issues)};
}

// A unit that passed its file's checks, kept for the checks across files.
struct CheckedUnit {
  std::string file;
  CodeUnit unit;
};

void check_dependencies(const std::vector<CheckedUnit>& units,
                        const std::unordered_set<std::string>& seen,
                        std::vector<ValidationIssue>& issues) {
  for (const auto& [file, unit] : units) {
    FileIssues file_issues(file, issues);
    auto check = [&](const std::optional<Dependencies>& dependencies, auto describe) {
      if (!dependencies) return;
      for (const auto& dependency : dependencies->depends_on) {
        if (!dependency.id || seen.contains(*dependency.id)) continue;
        file_issues.add(ValidationIssueKind::kUnresolvedDependency, describe(*dependency.id));
      }
    };
    check(unit.dependencies, [](const std::string& id) {
      return fmt::format("Depends on '{}' which does not exist in the registry", id);
    });
    if (!unit.parts) continue;
    for (const auto& part : *unit.parts) {
      const std::string part_id = part.id.value_or("<unknown>");
      check(part.dependencies, [&](const std::string& id) {
        return fmt::format("Part '{}' depends on '{}' which does not exist in the registry",
                           part_id, id);
      });
    }
  }
}

// validate_file over the outcome of reading the file.
std::optional<CodeUnit> validate_read_file(Result<json>&& read, const fs::path& path,
                                           std::string_view file_name, ChecksumMode mode,
                                           const fs::path& root,
                                           std::vector<ValidationIssue>& issues) {
  FileIssues file_issues(file_name, issues);
  auto document = read_document(std::move(read), file_issues);
  if (!document) return std::nullopt;
  auto migrated = migrate(std::move(*document), file_issues);
  if (!migrated) return std::nullopt;
  check_schema(*migrated, file_issues);
  check_path_separators(*migrated, file_issues);
  auto unit = decode(std::move(*migrated), file_issues);
  if (!unit) return std::nullopt;
  check_id_matches_name(*unit, path, file_issues);
  check_checksums(*unit, mode, root, file_issues);
  return unit;
}

}  // namespace

std::optional<CodeUnit> validate_file(const fs::path& path, std::string_view file_name,
                                      ChecksumMode mode, const fs::path& root,
                                      std::vector<ValidationIssue>& issues) {
  return validate_read_file(registry::read_json_file(path), path, file_name, mode, root, issues);
}

Result<ValidationResult> validate_unit_file(const fs::path& path, ChecksumMode mode,
                                            const fs::path& root) {
  if (!paths::entry_exists(path).value_or(false)) {
    return std::unexpected(Error::code_unit_not_found(stem_or_empty(path)));
  }
  std::vector<ValidationIssue> issues;
  validate_file(path, paths::display_path(path.filename()), mode, root, issues);
  return result_of(std::move(issues), 1);
}

Result<ValidationResult> validate_registry(const fs::path& registry_dir, ChecksumMode mode,
                                           const fs::path& root) {
  auto files = paths::list_registry_files(registry_dir);
  if (!files) return std::unexpected(std::move(files.error()));

  std::vector<ValidationIssue> issues;
  std::vector<CheckedUnit> units;
  std::unordered_set<std::string> seen;
  std::uint64_t files_checked = 0;
  for (const auto& path : *files) {
    auto read = registry::read_json_file(path);
    // Removed by a writer since the listing: as if it had not been listed.
    if (!read && registry::is_file_not_found(read.error())) continue;
    ++files_checked;
    std::string file = paths::display_path(path.filename());
    auto unit = validate_read_file(std::move(read), path, file, mode, root, issues);
    if (!unit) continue;
    FileIssues file_issues(file, issues);
    if (!unit->id) file_issues.add(ValidationIssueKind::kMissingId, "Code unit has no 'id' field");
    std::string id = unit->id.value_or(stem_or_empty(path));
    if (!seen.insert(id).second) {
      file_issues.add(ValidationIssueKind::kDuplicateId, fmt::format("Duplicate ID '{}'", id));
    }
    units.push_back({std::move(file), std::move(*unit)});
  }
  check_dependencies(units, seen, issues);
  return result_of(std::move(issues), files_checked);
}

Result<ValidationResult> validate_registry_at(const fs::path& root, ChecksumMode mode) {
  return validate_registry(registry::registry_dir(root), mode, root);
}

Result<ValidationResult> validate_unit_at(const fs::path& root, std::string_view id,
                                          ChecksumMode mode) {
  auto path = registry::unit_file_path(root, id);
  if (!path) return std::unexpected(std::move(path.error()));
  return validate_unit_file(*path, mode, root);
}

}  // namespace validation
}  // namespace vemo

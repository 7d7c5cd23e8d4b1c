/*
 * Checks one unit file's text and appends each issue, filed under the file's name, to the caller's
 * vector. check_text first parses into the reusable tape when the text fits, and checks and
 * decodes a document already at the current version straight from it. A longer text, or one
 * needing migration, is parsed again as a generic value, migrated and then checked. Both paths end
 * in check_document, which runs schema and structure rules, path separators, decoding, then the
 * id-to-stem and checksum checks. A failed parse, migration or decode stops the run, and the
 * caller gets no unit.
 */
#include "core/validation/file_checks.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/checksum/checksum.h"
#include "core/storage/paths.h"
#include "core/types/json_text.h"
#include "core/types/json_view.h"
#include "core/types/record_tape.h"
#include "core/types/schema_migration.h"
#include "core/validation/code_unit_schema.h"
#include "core/validation/structure_rules.h"

namespace vemo::validation {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The issues of one file, all filed under its name.
class FileIssues {
 public:
  // Holds only a view of the name and a reference to the vector, so both must outlive this object;
  // the caller's file_name and issues do.
  FileIssues(std::string_view file, std::vector<ValidationIssue>& issues)
      : file_(file), issues_(issues) {}

  void add(ValidationIssueKind kind, std::string message,
           std::optional<std::int32_t> error_code = std::nullopt) {
    // Each issue gets its own copy of the file name, so the issues stay valid after the caller's
    // name goes away.
    issues_.push_back({std::string(file_), kind, std::move(message), error_code});
  }

 private:
  std::string_view file_;
  std::vector<ValidationIssue>& issues_;
};

void add_invalid_json(const JsonError& error, FileIssues& issues) {
  issues.add(ValidationIssueKind::kInvalidJson, fmt::format("Invalid JSON: {}", error.to_string()));
}

// On failure, records the migration error's message and its numeric code, and returns nothing so
// that no later check runs on an unmigrated document.
std::optional<json> migrate(json document, FileIssues& issues) {
  auto migrated = migration::migrate_to_current(std::move(document));
  if (migrated) return std::move(*migrated);
  issues.add(ValidationIssueKind::kSchemaMigrationError,
             fmt::format("Schema migration failed: {}", migrated.error().message()),
             migrated.error().code());
  return std::nullopt;
}

// What the schema check and the structure rules take for each view.
const json& checked(JsonConstRef document) { return document.value(); }
JsonTapeRef checked(JsonTapeRef document) { return document; }

template <typename View>
void check_schema(View document, FileIssues& issues) {
  for (auto& error : compiled_schema().validate(checked(document))) {
    issues.add(ValidationIssueKind::kSchemaViolation,
               fmt::format("{} (at {})", error.description, error.instance_pointer));
  }
  for (auto& finding : structure_findings(checked(document))) {
    issues.add(ValidationIssueKind::kPerKindStructure, std::move(finding));
  }
}

template <typename View>
void check_path_separators(View document, FileIssues& issues) {
  // Only these four entries are examined. A missing "files", a missing entry, or a path that is
  // absent or not a string is skipped without an issue.
  static constexpr std::string_view kEntries[] = {"artifacts", "converted", "snapshot", "source"};
  const std::optional<View> files = document.find_member("files");
  if (!files) return;
  for (auto entry_name : kEntries) {
    const std::optional<View> entry = files->find_member(entry_name);
    const std::optional<View> path = entry ? entry->find_member("path") : std::nullopt;
    if (!path || path->kind() != JsonKind::kString) continue;
    const std::string_view text = path->string();
    // For example, "src\\a.c" raises one issue for that entry. The issue only warns, and checking
    // goes on.
    if (text.find('\\') == std::string_view::npos) continue;
    issues.add(ValidationIssueKind::kNonCanonicalPath,
               fmt::format("Field 'files.{}.path' contains backslash separators: '{}'. Paths "
                           "will be normalized to forward slashes on next write.",
                           entry_name, text));
  }
}

std::optional<CodeUnit> decoded(ReadResult<CodeUnit>&& unit, FileIssues& issues) {
  if (unit) return std::move(*unit);
  issues.add(ValidationIssueKind::kDeserializationError,
             fmt::format("Failed to deserialize: {}", unit.error().to_string()));
  return std::nullopt;
}

// There is no check when the unit has no id or the path yields no stem. An id "x" in a file whose
// stem is "y" raises one mismatch.
void check_id_matches_name(const CodeUnit& unit, const fs::path& path, FileIssues& issues) {
  if (!unit.id) return;
  auto stem = paths::id_from_path(path);
  if (!stem || *stem == *unit.id) return;
  issues.add(ValidationIssueKind::kIdFilenameMismatch,
             fmt::format("ID '{}' does not match filename stem '{}'", *unit.id, *stem));
}

void check_checksums(const CodeUnit& unit, ChecksumMode mode, const fs::path& root,
                     FileIssues& issues) {
  // With no files selected, no checksum is computed and no file is read.
  if (!mode.any()) return;
  for (const auto& entry : checksum::validate_checksums(unit, mode, root).entries) {
    switch (entry.status) {
      case ChecksumStatus::kMismatch:
        issues.add(
            ValidationIssueKind::kChecksumMismatch,
            fmt::format("Checksum mismatch on field '{}': stored={}, computed={}", entry.field,
                        entry.stored_checksum.value_or(""), entry.computed_checksum.value_or("")));
        break;
      // A missing file and an I/O failure are filed under the mismatch kind too. The remaining
      // statuses raise nothing.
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

// The checks of a document at the current version, from the schema on; `decode` gives its unit.
template <typename View, typename Decode>
std::optional<CodeUnit> check_document(View document, Decode&& decode, const fs::path& path,
                                       ChecksumMode mode, const fs::path& root,
                                       FileIssues& issues) {
  check_schema(document, issues);
  check_path_separators(document, issues);
  // Decoding runs after the schema and separator checks, so their issues are reported even when
  // decoding then fails.
  auto unit = decoded(decode(), issues);
  if (!unit) return std::nullopt;
  check_id_matches_name(*unit, path, issues);
  check_checksums(*unit, mode, root, issues);
  return unit;
}

std::optional<CodeUnit> check_value_text(std::string_view text, const fs::path& path,
                                         ChecksumMode mode, const fs::path& root,
                                         FileIssues& issues) {
  auto document = json_text::parse(text);
  if (!document) {
    add_invalid_json(document.error(), issues);
    return std::nullopt;
  }
  auto migrated = migrate(std::move(*document), issues);
  if (!migrated) return std::nullopt;
  // The decode lambda moves the migrated value out. It must run after every check that reads
  // through the JsonConstRef, which check_document's order ensures.
  return check_document(
      JsonConstRef(*migrated), [&] { return CodeUnit::from_json_value(std::move(*migrated)); },
      path, mode, root, issues);
}

}  // namespace

std::optional<CodeUnit> check_text(std::string_view text, JsonTape& tape, const fs::path& path,
                                   std::string_view file_name, ChecksumMode mode,
                                   const fs::path& root, std::vector<ValidationIssue>& issues) {
  FileIssues file_issues(file_name, issues);
  // A text longer than the tape's limit never touches the tape and goes straight to the generic
  // path.
  if (text.size() <= JsonTape::kMaxTextBytes) {
    // A parse failure here is final. The text is not retried as a generic value.
    if (auto parsed = tape.parse(text); !parsed) {
      add_invalid_json(parsed.error(), file_issues);
      return std::nullopt;
    }
    const JsonTapeRef document = tape.root();
    // A document at an older version falls through, and its text is parsed a second time for
    // migration.
    if (migration::is_current_version(document)) {
      return check_document(
          document, [&] { return code_unit_from_tape(document); }, path, mode, root, file_issues);
    }
  }
  return check_value_text(text, path, mode, root, file_issues);
}

std::optional<CodeUnit> check_text_as_value(std::string_view text, const fs::path& path,
                                            std::string_view file_name, ChecksumMode mode,
                                            const fs::path& root,
                                            std::vector<ValidationIssue>& issues) {
  FileIssues file_issues(file_name, issues);
  // This takes the generic path even for a current-version document.
  return check_value_text(text, path, mode, root, file_issues);
}

}  // namespace vemo::validation

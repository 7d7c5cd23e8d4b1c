/*
 * Runs registry validation over fixture unit files and pins each reported issue: its file, kind,
 * exact message and optional error code. Single-file checks are reached through validate_unit,
 * which counts one file and skips the duplicate-id and dependency checks. Those checks are
 * migration, schema, per-kind structure, path form, decoding, id versus filename, and checksums.
 * Whole-registry validate also reports files that cannot be read or parsed. Its issue order
 * follows the file system's listing, so those tests group the issues by file. The last test pins
 * the text form of each issue kind.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/checksum/checksum.h"
#include "core/error/error.h"
#include "core/registry/registry.h"
#include "core/validation/validation.h"
#include "support/registry_fixture.h"

namespace vemo {
namespace {

namespace fs = std::filesystem;
using Kind = ValidationIssueKind;

// One expected issue; error_code stays empty unless the case sets it, and only the migration cases
// here do.
struct Expected {
  std::string file;
  Kind kind;
  std::string message;
  std::optional<std::int32_t> error_code = std::nullopt;
};

std::vector<ValidationIssue> issues_of(std::initializer_list<Expected> expected) {
  std::vector<ValidationIssue> out;
  for (const auto& e : expected) out.push_back({e.file, e.kind, e.message, e.error_code});
  return out;
}

// Dereferences the parsed mode, so only mode names that parse may be passed.
ChecksumMode mode(std::string_view text) { return *ChecksumMode::parse(text); }

class ValidationTest : public testing::RegistryTest {
 protected:
  // A failed call is recorded by the expectation, and an empty result is returned so the test can
  // still report what else differs.
  ValidationResult validate(std::string_view checksum_mode = "none") {
    auto result = registry().validate(mode(checksum_mode));
    EXPECT_TRUE(result.has_value());
    return result ? std::move(*result) : ValidationResult{};
  }
  // Besides returning the issues, checks that exactly one file was looked at and that is_valid
  // agrees with the issue list being empty.
  std::vector<ValidationIssue> unit_issues(std::string_view id,
                                           std::string_view checksum_mode = "none") {
    auto result = registry().validate_unit(id, mode(checksum_mode));
    EXPECT_TRUE(result.has_value());
    if (!result) return {};
    EXPECT_EQ(result->files_checked, 1u);
    EXPECT_EQ(result->is_valid, result->issues.empty());
    return result->issues;
  }
};

struct FileCase {
  const char* name;
  const char* document;
  std::vector<ValidationIssue> issues;
};

// Each case is written as <name>.json and validated alone. A migration failure is the only issue
// for its file: v2 has a numeric id and an unknown kind yet draws nothing else. For bad, the
// per-kind findings and the path-form note still follow the schema violation, and the
// deserialization error comes last.
TEST_F(ValidationTest, FileFindingsInOrder) {
  const FileCase cases[] = {
      {"clean", R"({"id": "clean", "kind": "databaseObject",
                    "source": {"objectType": "table", "name": "T"}})",
       {}},
      {"v2", R"({"schemaVersion": 2, "id": 5, "kind": "x"})",
       issues_of({{"v2.json", Kind::kSchemaMigrationError,
                   "Schema migration failed: " +
                       Error::schema_version_newer_than_supported(2, 1).message(),
                   1020}})},
      {"v0", R"({"schemaVersion": 0})",
       issues_of({{"v0.json", Kind::kSchemaMigrationError,
                   "Schema migration failed: Schema migration failed: schemaVersion must be >= "
                   "1, got: 0",
                   1021}})},
      // Path separators are reported even though the document then fails to decode.
      {"bad", R"({"kind": "parameterizedReference", "planning": {"wave": "x"},
                  "files": {"source": {"path": "src\\a.sql"}}})",
       issues_of({{"bad.json", Kind::kSchemaViolation,
                   R"("x" is not of type "integer" (at /planning/wave))"},
                  {"bad.json", Kind::kPerKindStructure,
                   "files is not allowed when kind is 'parameterizedReference' (allowed values: "
                   "databaseObject, script, etl)"},
                  {"bad.json", Kind::kPerKindStructure,
                   "planning is not allowed when kind is 'parameterizedReference' (allowed "
                   "values: databaseObject, script, etl)"},
                  {"bad.json", Kind::kNonCanonicalPath,
                   "Field 'files.source.path' contains backslash separators: 'src\\a.sql'. Paths "
                   "will be normalized to forward slashes on next write."},
                  {"bad.json", Kind::kDeserializationError,
                   "Failed to deserialize: invalid type: string \"x\", expected i64"}})},
      {"named", R"({"id": "other", "kind": "etl"})",
       issues_of({{"named.json", Kind::kIdFilenameMismatch,
                   "ID 'other' does not match filename stem 'named'"}})},
      {"root", "[]", issues_of({{"root.json", Kind::kSchemaViolation,
                                 R"([] is not of type "object" (at ))"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(std::string(c.name) + ".json", c.document);
    auto issues = unit_issues(c.name);
    // For a root that is not an object, only the first issue is pinned: the schema violation at
    // the empty pointer. Anything after it is left unchecked.
    if (std::string_view(c.name) == "root") issues.resize(std::min<std::size_t>(issues.size(), 1));
    EXPECT_EQ(issues, c.issues);
  }
}

// A directory named like a unit file is listed and counted, then reported as an io_error, while a
// truncated document is invalid_json. Neither issue carries an error code.
TEST_F(ValidationTest, UnreadableAndUnparsableFiles) {
  put("broken.json", "{\"id\": ");
  fs::create_directories(registry_dir() / "folder.json");
  const auto result = validate();
  ASSERT_EQ(result.issues.size(), 2u);
  for (const auto& issue : result.issues) {
    SCOPED_TRACE(issue.message);
    if (issue.file == "broken.json") {
      EXPECT_EQ(issue.kind, Kind::kInvalidJson);
      EXPECT_TRUE(issue.message.starts_with("Invalid JSON: "));
    } else {
      EXPECT_EQ(issue.file, "folder.json");
      EXPECT_EQ(issue.kind, Kind::kIoError);
      EXPECT_TRUE(issue.message.starts_with("Failed to read file: "));
    }
    EXPECT_FALSE(issue.error_code.has_value());
  }
  EXPECT_EQ(result.files_checked, 2u);
  EXPECT_FALSE(result.is_valid);
}

// A FIFO or an endless device among the unit files is an io_error of its own, found without
// waiting. A file removed after the listing (a dangling link stands in for it: listed, gone when
// opened) is as if it had not been listed: no issue, not counted, and dependencies on it are
// unresolved.
TEST_F(ValidationTest, FilesThatAreNotRegularOrAreGoneAfterTheListing) {
  put("a.json", R"({"id": "a", "kind": "parameterizedReference",
                           "dependencies": {"dependsOn": [{"id": "gone"}]}})");
  const auto dir = registry_dir();
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0666), 0);
  // /dev/zero never reaches end of file, so reading it whole would never finish.
  fs::create_symlink("/dev/zero", dir / "zero.json");
  // The link points at a path that does not exist, so it is listed but cannot be opened.
  fs::create_symlink(dir / "removed", dir / "gone.json");

  const auto result = validate();
  // Counts a.json, pipe.json and zero.json; the dangling link is not counted.
  EXPECT_EQ(result.files_checked, 3u);
  std::map<std::string, std::vector<std::pair<Kind, std::string>>> by_file;
  for (const auto& issue : result.issues) {
    by_file[issue.file].emplace_back(issue.kind, issue.message);
  }
  using Found = std::vector<std::pair<Kind, std::string>>;
  EXPECT_EQ(by_file["pipe.json"],
            (Found{{Kind::kIoError, "Failed to read file: Not a regular file (FIFO)"}}));
  EXPECT_EQ(by_file["zero.json"], (Found{{Kind::kIoError,
                                          "Failed to read file: Not a regular "
                                          "file (character device)"}}));
  EXPECT_EQ(by_file["a.json"], (Found{{Kind::kUnresolvedDependency,
                                       "Depends on 'gone' which does not exist in the registry"}}));
  // No entry exists for gone.json, because it draws no issue at all.
  EXPECT_EQ(by_file.size(), 3u);
}

// The dependency on c resolves even though c.json has no id field, and the dependsOn entry without
// an id draws nothing. The dependency on broken does not resolve, because broken.json failed to
// parse. Part dependencies are reported with the part's id, or '<unknown>' when the part has none.
TEST_F(ValidationTest, RegistryWideIdAndDependencyChecks) {
  put("a.json", R"({"id": "a", "kind": "parameterizedReference",
                           "dependencies": {"dependsOn": [{"id": "c"}, {"id": "ghost"}, {}]}})");
  put("b.json", R"({"id": "a", "kind": "parameterizedReference"})");
  put("c.json", R"({"kind": "parameterizedReference",
                           "dependencies": {"dependsOn": [{"id": "broken"}, {"id": "a"}]}})");
  put("d.json", R"({"id": "d", "kind": "etl", "parts": [
                             {"id": "p1", "dependencies": {"dependsOn": [{"id": "x"}]}},
                             {"dependencies": {"dependsOn": [{"id": "y"}, {"id": "c"}]}}]})");
  put("broken.json", "{");

  const auto result = validate();
  EXPECT_EQ(result.files_checked, 5u);
  // The listing order is the file system's, so compare each file's issues on their own.
  using Found = std::vector<std::pair<Kind, std::string>>;
  std::map<std::string, Found> by_file;
  for (const auto& issue : result.issues) {
    by_file[issue.file].emplace_back(issue.kind, issue.message);
  }
  const std::pair<Kind, std::string> duplicate{Kind::kDuplicateId, "Duplicate ID 'a'"};
  const std::pair<Kind, std::string> ghost{
      Kind::kUnresolvedDependency, "Depends on 'ghost' which does not exist in the registry"};
  const std::pair<Kind, std::string> mismatch{Kind::kIdFilenameMismatch,
                                              "ID 'a' does not match filename stem 'b'"};
  // Whichever of a.json and b.json is listed later holds a duplicate of the id a.
  const bool a_later = by_file["a.json"].size() == 2;
  // Within one file, the id-filename mismatch comes before the duplicate id, and both come before
  // dependency issues.
  EXPECT_EQ(by_file["a.json"], (a_later ? Found{duplicate, ghost} : Found{ghost}));
  EXPECT_EQ(by_file["b.json"], (a_later ? Found{mismatch} : Found{mismatch, duplicate}));
  EXPECT_EQ(by_file["c.json"],
            (Found{{Kind::kMissingId, "Code unit has no 'id' field"},
                   {Kind::kUnresolvedDependency,
                    "Depends on 'broken' which does not exist in the registry"}}));
  EXPECT_EQ(by_file["d.json"],
            (Found{{Kind::kUnresolvedDependency,
                    "Part 'p1' depends on 'x' which does not exist in the registry"},
                   {Kind::kUnresolvedDependency,
                    "Part '<unknown>' depends on 'y' which does not exist in the registry"}}));
  EXPECT_EQ(by_file["broken.json"].size(), 1u);
  EXPECT_EQ(by_file.size(), 5u);
}

// lone.json has no id and an unresolvable dependency, yet validating it alone reports neither,
// since both checks need the whole registry.
TEST_F(ValidationTest, ValidateUnitSkipsRegistryChecks) {
  put("lone.json", R"({"kind": "parameterizedReference",
                              "dependencies": {"dependsOn": [{"id": "nowhere"}]}})");
  EXPECT_TRUE(unit_issues("lone").empty());
}

// Under all, every files entry is compared. a.sql matches its stored digest, b.sql does not, the
// snapshot path does not exist, and v's source path is a directory that cannot be hashed. Under
// source only files.source is compared, so u is clean.
TEST_F(ValidationTest, ChecksumFindings) {
  write("src/a.sql", "select 1;\n");
  write("src/b.sql", "select 2;\n");
  fs::create_directories(root() / "src" / "dir.sql");
  const std::string a_digest = *checksum::compute_file_checksum(root() / "src/a.sql");
  // A fixed stored checksum for the entries whose check is expected to fail.
  const std::string other(32, '0');
  put("u.json", R"({"id": "u", "kind": "script",
      "target": {"format": "python"},
      "files": {"source": {"path": "src/a.sql", "checksum": ")" + a_digest + R"("},
                "converted": {"path": "src/b.sql", "checksum": ")" + other + R"("},
                "snapshot": {"path": "src/missing.sql", "checksum": ")" + other + R"("}}})");
  put("v.json", R"({"id": "v", "kind": "databaseObject",
      "source": {"objectType": "table", "name": "V"},
      "files": {"source": {"path": "src/dir.sql", "checksum": ")" + other + R"("}}})");
  put("w.json", R"({"id": "w", "kind": "parameterizedReference"})");

  const std::string b_digest = *checksum::compute_file_checksum(root() / "src/b.sql");
  EXPECT_EQ(unit_issues("u", "all"),
            issues_of({{"u.json", Kind::kChecksumMismatch,
                        "Checksum mismatch on field 'files.converted': stored=" + other +
                            ", computed=" + b_digest},
                       {"u.json", Kind::kChecksumMismatch,
                        "File not found for field 'files.snapshot': path is set but file does "
                        "not exist on disk"}}));
  EXPECT_EQ(unit_issues("u", "source"), issues_of({}));
  EXPECT_EQ(unit_issues("v", "all"),
            issues_of({{"v.json", Kind::kChecksumMismatch,
                        "I/O error reading file for field 'files.source': unable to compute "
                        "checksum"}}));
  EXPECT_TRUE(unit_issues("w", "all").empty());
  // With checksums off, all three units pass every other check, so the issues above come from the
  // checksum mode alone.
  EXPECT_TRUE(validate("none").is_valid);
}

// An unknown id fails the call itself instead of producing an issue. A missing registry directory
// validates as empty and valid, while the regular file written at registry makes the whole call
// fail.
TEST_F(ValidationTest, MissingFilesAndDirectories) {
  auto missing = registry().validate_unit("nobody", mode("all"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), ErrorKind::CodeUnitNotFound);
  EXPECT_NE(missing.error().message().find("nobody"), std::string::npos);

  fs::remove_all(registry_dir());
  const auto empty = validate("all");
  EXPECT_TRUE(empty.is_valid);
  EXPECT_EQ(empty.files_checked, 0u);
  EXPECT_TRUE(empty.issues.empty());

  write("registry", "not a directory");
  EXPECT_FALSE(registry().validate(mode("none")).has_value());
}

TEST(ValidationIssueKindTest, TextForms) {
  const std::pair<Kind, std::string_view> cases[] = {
      {Kind::kIoError, "io_error"},
      {Kind::kInvalidJson, "invalid_json"},
      {Kind::kSchemaViolation, "schema_violation"},
      {Kind::kDeserializationError, "deserialization_error"},
      {Kind::kMissingId, "missing_id"},
      {Kind::kIdFilenameMismatch, "id_filename_mismatch"},
      {Kind::kDuplicateId, "duplicate_id"},
      {Kind::kUnresolvedDependency, "unresolved_dependency"},
      {Kind::kChecksumMismatch, "checksum_mismatch"},
      {Kind::kNonCanonicalPath, "non_canonical_path"},
      {Kind::kSchemaMigrationError, "schema_migration_error"},
      {Kind::kPerKindStructure, "per_kind_structure"},
  };
  // Pins the text form that to_text gives each listed kind.
  for (const auto& [kind, text] : cases) EXPECT_EQ(to_text(kind), text);
}

}  // namespace
}  // namespace vemo

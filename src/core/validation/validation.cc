/*
 * Validates unit files on disk, either one file or a whole registry directory. Each file is read
 * into a reused text buffer and handed to check_text, which appends that file's issues and returns
 * the unit when it gets far enough. The registry pass then adds missing-id and duplicate-id issues
 * and collects dependency references; only after all files are read is each reference checked
 * against the ids seen, so forward references resolve. A result counts as valid exactly when no
 * issue was recorded.
 */
#include "core/validation/validation.h"

#include <array>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "core/storage/files.h"
#include "core/storage/paths.h"
#include "core/storage/regular_file.h"
#include "core/types/json_tape.h"
#include "core/validation/file_checks.h"

namespace vemo {

namespace fs = std::filesystem;

std::string_view to_text(ValidationIssueKind kind) {
  // Indexed by the kind's numeric value, so entry i must be the text of the kind whose value is i,
  // and the size must match the number of kinds.
  static constexpr std::array<std::string_view, 12> kTexts = {
      "io_error",           "invalid_json",          "schema_violation",
      "deserialization_error", "missing_id",         "id_filename_mismatch",
      "duplicate_id",       "unresolved_dependency", "checksum_mismatch",
      "non_canonical_path", "schema_migration_error", "per_kind_structure"};
  return kTexts[static_cast<std::size_t>(kind)];
}

namespace validation {
namespace {

// What validation reuses from one file to the next: the file's bytes and their parse.
struct ReadBuffers {
  // Kept across files in validate_registry, so the text and tape can reuse their storage instead
  // of starting empty for each file.
  std::string text;
  JsonTape tape;
};

void add_read_failure(const registry::ReadFailure& failure, std::string_view file_name,
                      std::vector<ValidationIssue>& issues) {
  issues.push_back({std::string(file_name), ValidationIssueKind::kIoError,
                    fmt::format("Failed to read file: {}", failure.error.to_string()),
                    std::nullopt});
}

// The file's stem as an id, or the empty text when it is not valid UTF-8.
std::string stem_or_empty(const fs::path& path) {
  auto stem = paths::id_from_path(path);
  return stem ? std::move(*stem) : std::string();
}

ValidationResult result_of(std::vector<ValidationIssue> issues, std::uint64_t files_checked) {
  // Any issue of any kind makes the result invalid.
  const bool is_valid = issues.empty();
  return {is_valid, files_checked, std::move(issues)};
}

// A dependency of a unit that passed its file's checks, kept for the checks across files.
struct DependencyReference {
  std::size_t file;                 // in the list of file names
  // A part without an id is recorded as "<unknown>", so its message still names a part.
  std::optional<std::string> part;  // the part's id ("<unknown>" without one); none for the unit
  std::string id;
};

// The references of `unit`, its own first, then part by part; entries without id are skipped.
void add_references(CodeUnit& unit, std::size_t file, std::vector<DependencyReference>& out) {
  auto add = [&](std::optional<Dependencies>& dependencies,
                 const std::optional<std::string>& part) {
    if (!dependencies) return;
    for (auto& dependency : dependencies->depends_on) {
      // The id is moved out of the unit, so the unit's dependency ids must not be read after this
      // call.
      if (dependency.id) out.push_back({file, part, std::move(*dependency.id)});
    }
  };
  add(unit.dependencies, std::nullopt);
  if (!unit.parts) return;
  for (auto& part : *unit.parts) add(part.dependencies, part.id.value_or("<unknown>"));
}

void check_dependencies(const std::vector<std::string>& files,
                        const std::vector<DependencyReference>& references,
                        const std::unordered_set<std::string>& seen,
                        std::vector<ValidationIssue>& issues) {
  for (const auto& [file, part, id] : references) {
    // `seen` holds every id inserted during the pass, stem fallbacks and duplicates included, so a
    // reference to any of them resolves.
    if (seen.contains(id)) continue;
    issues.push_back(
        {files[file], ValidationIssueKind::kUnresolvedDependency,
         part ? fmt::format("Part '{}' depends on '{}' which does not exist in the registry", *part,
                            id)
              : fmt::format("Depends on '{}' which does not exist in the registry", id),
         std::nullopt});
  }
}

}  // namespace

std::optional<CodeUnit> validate_file(const fs::path& path, std::string_view file_name,
                                      ChecksumMode mode, const fs::path& root,
                                      std::vector<ValidationIssue>& issues) {
  ReadBuffers buffers;
  // A read failure is reported as an io_error issue and nothing further is checked for that file.
  if (auto read = registry::read_regular_file(path, buffers.text); !read) {
    add_read_failure(read.error(), file_name, issues);
    return std::nullopt;
  }
  return check_text(buffers.text, buffers.tape, path, file_name, mode, root, issues);
}

Result<ValidationResult> validate_unit_file(const fs::path& path, ChecksumMode mode,
                                            const fs::path& root) {
  // An error from the existence check counts as not existing, giving code_unit_not_found rather
  // than a read failure.
  if (!paths::entry_exists(path).value_or(false)) {
    return std::unexpected(Error::code_unit_not_found(stem_or_empty(path)));
  }
  std::vector<ValidationIssue> issues;
  // The returned unit is not needed here; only the issues and the fixed count of one checked file
  // matter.
  validate_file(path, paths::display_path(path.filename()), mode, root, issues);
  return result_of(std::move(issues), 1);
}

Result<ValidationResult> validate_registry(const fs::path& registry_dir, ChecksumMode mode,
                                           const fs::path& root) {
  auto files = paths::list_registry_files(registry_dir);
  if (!files) return std::unexpected(std::move(files.error()));

  std::vector<ValidationIssue> issues;
  std::vector<std::string> checked_files;
  std::vector<DependencyReference> references;
  std::unordered_set<std::string> seen;
  std::uint64_t files_checked = 0;
  ReadBuffers buffers;
  for (const auto& path : *files) {
    auto read = registry::read_regular_file(path, buffers.text);
    // Removed by a writer since the listing: as if it had not been listed.
    if (!read && read.error().error.is(std::errc::no_such_file_or_directory)) continue;
    ++files_checked;
    std::string file = paths::display_path(path.filename());
    if (!read) {
      add_read_failure(read.error(), file, issues);
      continue;
    }
    auto unit = check_text(buffers.text, buffers.tape, path, file, mode, root, issues);
    if (!unit) continue;
    if (!unit->id) {
      issues.push_back(
          {file, ValidationIssueKind::kMissingId, "Code unit has no 'id' field", std::nullopt});
    }
    // A unit without an id occupies its file's stem instead, so a unit with id "x" in another file
    // and an id-less unit in x.json are reported as duplicates.
    std::string id = unit->id ? std::move(*unit->id) : stem_or_empty(path);
    // On a duplicate, insert leaves the first holder in place and `at` points to the existing id;
    // each later file with that id gets the issue.
    if (auto [at, inserted] = seen.insert(std::move(id)); !inserted) {
      issues.push_back({file, ValidationIssueKind::kDuplicateId,
                        fmt::format("Duplicate ID '{}'", *at), std::nullopt});
    }
    // The file index is taken before the name is appended, so it equals the position of this
    // file's name in checked_files.
    add_references(*unit, checked_files.size(), references);
    checked_files.push_back(std::move(file));
  }
  // Runs after the loop so references to units in later files are found.
  check_dependencies(checked_files, references, seen, issues);
  return result_of(std::move(issues), files_checked);
}

Result<ValidationResult> validate_registry_at(const fs::path& root, ChecksumMode mode) {
  return validate_registry(registry::registry_dir(root), mode, root);
}

Result<ValidationResult> validate_unit_at(const fs::path& root, std::string_view id,
                                          ChecksumMode mode) {
  auto path = registry::unit_file_path(root, id);
  // An id that cannot be turned into a file path fails the call before any file is touched.
  if (!path) return std::unexpected(std::move(path.error()));
  return validate_unit_file(*path, mode, root);
}

}  // namespace validation
}  // namespace vemo

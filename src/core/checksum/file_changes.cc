// The scan for changed, removed and untracked source and converted files.

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/checksum/checksum.h"
#include "core/storage/parallel_pass.h"
#include "core/storage/paths.h"
#include "core/storage/regular_file.h"

namespace vemo::checksum {
namespace {

namespace fs = std::filesystem;

// A tracked field of `Files`, the flag that selects it and the tree scanned for its files.
struct TrackedField {
  const char* name;
  std::optional<FileEntry> Files::*entry;
  bool ChecksumMode::*flag;
  FileType type;
};

constexpr std::array<TrackedField, 2> kTrackedFields{{
    {"source", &Files::source, &ChecksumMode::source, FileType::kSource},
    {"converted", &Files::converted, &ChecksumMode::converted, FileType::kConverted},
}};

// What one unit contributes; `tracked` is indexed like kTrackedFields.
struct UnitFileChanges {
  std::string id;
  std::vector<SqlFileChange> changes;
  std::vector<ChangeError> errors;
  std::array<std::optional<std::string>, kTrackedFields.size()> tracked;
};

// Compares one tracked file with its stored checksum and returns the tracked path, if any.
std::optional<std::string> detect_file_change(const std::string& id, const TrackedField& field,
                                              const std::optional<FileEntry>& entry,
                                              const fs::path& root, UnitFileChanges& out) {
  if (!entry || !entry->path) return std::nullopt;
  const std::string& path = *entry->path;
  if (!entry->checksum) return path;
  auto digest = compute_file_checksum(root / path);
  if (digest) {
    if (*digest != entry->checksum->str()) {
      out.changes.push_back({path, field.type, ChangeType::kModified});
    }
  } else if (registry::is_file_not_found(digest.error())) {
    out.changes.push_back({path, field.type, ChangeType::kRemoved});
  } else {
    out.errors.push_back({id, field.name, digest.error().message()});
  }
  return path;
}

UnitFileChanges unit_file_changes(const CodeUnit& unit, ChecksumMode mode, const fs::path& root) {
  UnitFileChanges result;
  if (!unit.id || !unit.files) return result;
  result.id = *unit.id;
  for (std::size_t i = 0; i < kTrackedFields.size(); ++i) {
    const auto& field = kTrackedFields[i];
    if (!(mode.*field.flag)) continue;
    result.tracked[i] = detect_file_change(result.id, field, (*unit.files).*field.entry, root, result);
  }
  return result;
}

// The scanned file's path as a document would store it, or none when it is not below root.
std::optional<std::string> stored_form(const fs::path& file, const fs::path& root) {
  const fs::path relative = file.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  return paths::normalize_path(paths::display_path(relative));
}

void add_untracked(const fs::path& tree, const fs::path& root, FileType type,
                   const std::unordered_set<std::string>& tracked,
                   std::vector<SqlFileChange>& untracked) {
  // A tree that cannot be looked up is not scanned.
  if (!paths::entry_exists(tree).value_or(false)) return;
  for (const auto& file : collect_files(tree)) {
    auto path = stored_form(file, root);
    if (path && !tracked.contains(*path)) {
      untracked.push_back({*std::move(path), type, ChangeType::kAdded});
    }
  }
}

struct DirIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const DirIdentity&) const = default;
};

// `ancestors` holds the directories being listed above `dir`, so that a link back into one of
// them ends the descent instead of repeating it until the path grows too long.
void collect_below(const fs::path& dir, std::vector<DirIdentity>& ancestors,
                   std::vector<fs::path>& files) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return;
  const DirIdentity identity{info.st_dev, info.st_ino};
  if (std::ranges::find(ancestors, identity) != ancestors.end()) return;
  ancestors.push_back(identity);
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code status_ec;
    const fs::file_status status = it->status(status_ec);  // follows symbolic links
    if (status_ec) continue;
    if (fs::is_directory(status)) {
      collect_below(it->path(), ancestors, files);
    } else if (fs::is_regular_file(status)) {
      files.push_back(it->path());
    }
  }
  ancestors.pop_back();
}

}  // namespace

std::vector<fs::path> collect_files(const fs::path& dir) {
  std::vector<fs::path> files;
  std::vector<DirIdentity> ancestors;
  collect_below(dir, ancestors, files);
  return files;
}

SqlFileChanges find_sql_file_changes(std::span<const CodeUnit> units, ChecksumMode mode,
                                     const fs::path& root, const fs::path& source_tree,
                                     const fs::path& converted_tree) {
  std::vector<UnitFileChanges> per_unit(units.size());
  // Nothing here fails, so the pass returns no error.
  (void)registry::run_parallel_pass(units.size(), registry::OnFailure::kRunEvery,
                                    [&](std::size_t i) -> Result<void> {
                                      per_unit[i] = unit_file_changes(units[i], mode, root);
                                      return {};
                                    });

  SqlFileChanges result;
  std::array<std::unordered_set<std::string>, kTrackedFields.size()> tracked;
  for (auto& unit : per_unit) {
    for (std::size_t i = 0; i < kTrackedFields.size(); ++i) {
      if (unit.tracked[i]) tracked[i].insert(*std::move(unit.tracked[i]));
    }
    std::ranges::move(unit.errors, std::back_inserter(result.errors));
    if (!unit.changes.empty()) {
      result.code_unit_changes.insert_or_assign(std::move(unit.id), std::move(unit.changes));
    }
  }

  const std::array<const fs::path*, kTrackedFields.size()> trees{&source_tree, &converted_tree};
  for (std::size_t i = 0; i < kTrackedFields.size(); ++i) {
    if (!(mode.*kTrackedFields[i].flag)) continue;
    add_untracked(*trees[i], root, kTrackedFields[i].type, tracked[i], result.untracked_files);
  }
  std::ranges::stable_sort(result.untracked_files, {}, &SqlFileChange::path);
  return result;
}

}  // namespace vemo::checksum

// Recomputing and checking the three file checksums of one document.

#include <optional>

#include "core/checksum/checksum.h"
#include "core/error/internal_fault.h"
#include "core/storage/regular_file.h"

namespace vemo::checksum {
namespace {

// One checksummed field of `Files` with the mode flag that selects it.
struct ChecksumField {
  const char* name;
  // The member pointers let one loop visit the source, converted and snapshot entries through the
  // same code.
  std::optional<FileEntry> Files::*entry;
  bool ChecksumMode::*flag;
};

// apply_checksum_mode also walks this order, so when a digest fails, the entries before it have
// already been rewritten.
constexpr ChecksumField kFields[] = {
    {"files.source", &Files::source, &ChecksumMode::source},
    {"files.converted", &Files::converted, &ChecksumMode::converted},
    {"files.snapshot", &Files::snapshot, &ChecksumMode::snapshot},
};

FileEntryChecksum to_entry_checksum(const std::string& digest) {
  auto checksum = FileEntryChecksum::from_str(digest);
  // compute_file_checksum only yields 32 lower-case hex digits, so a rejected digest is treated as
  // an internal fault, not as bad input.
  if (!checksum) fail_internal("xxHash3-128 digest always satisfies ^[a-f0-9]{32}$");
  return *std::move(checksum);
}

std::optional<std::string> stored_text(const FileEntry& entry) {
  if (!entry.checksum) return std::nullopt;
  return entry.checksum->str();
}

// The entry is null when the document lacks it or has no `files`.
ChecksumFieldResult check_entry(const char* name, const FileEntry* entry,
                                const std::filesystem::path& root) {
  // Both a missing entry and an entry without a path report kMissingPath; only the pathless entry
  // still carries its stored checksum.
  if (entry == nullptr) return {name, ChecksumStatus::kMissingPath, std::nullopt, std::nullopt};
  auto stored = stored_text(*entry);
  if (!entry->path) return {name, ChecksumStatus::kMissingPath, std::move(stored), std::nullopt};
  auto digest = compute_file_checksum(root / *entry->path);
  if (!digest) {
    // Only a not-found OS error becomes kMissingFile. Any other failure, such as a denied open, is
    // kIoError, and the stored checksum is still reported.
    const bool not_found = registry::is_file_not_found(digest.error());
    return {name, not_found ? ChecksumStatus::kMissingFile : ChecksumStatus::kIoError,
            std::move(stored), std::nullopt};
  }
  // The file is hashed before the stored checksum is checked, so kMissingChecksum still reports
  // the file's current digest.
  if (!stored) return {name, ChecksumStatus::kMissingChecksum, std::nullopt, *std::move(digest)};
  const auto status = *stored == *digest ? ChecksumStatus::kMatch : ChecksumStatus::kMismatch;
  return {name, status, std::move(stored), *std::move(digest)};
}

}  // namespace

Result<void> apply_checksum_mode(CodeUnit& unit, ChecksumMode mode,
                                 const std::filesystem::path& root) {
  // With no flag selected or no files object, the unit is left untouched and the call succeeds.
  if (!mode.any() || !unit.files) return {};
  for (const auto& field : kFields) {
    auto& entry = (*unit.files).*field.entry;
    if (!(mode.*field.flag) || !entry) continue;
    // A pathless entry cannot be hashed, so its checksum is dropped rather than left stale.
    if (!entry->path) {
      entry->checksum.reset();
      continue;
    }
    auto digest = compute_file_checksum(root / *entry->path);
    // On failure, the fields already handled keep their new checksums; this entry and the later
    // ones keep their old ones.
    if (!digest) return std::unexpected(std::move(digest.error()));
    entry->checksum = to_entry_checksum(*digest);
  }
  return {};
}

ChecksumValidation validate_checksums(const CodeUnit& unit, ChecksumMode mode,
                                      const std::filesystem::path& root) {
  ChecksumValidation validation;
  validation.entries.reserve(std::size(kFields));
  for (const auto& field : kFields) {
    // An unselected field is recorded as kSkipped with no checksums, even when the document stores
    // one.
    if (!(mode.*field.flag)) {
      validation.entries.push_back({field.name, ChecksumStatus::kSkipped, {}, {}});
      continue;
    }
    const FileEntry* entry = nullptr;
    // A null entry stands both for a document without files and for a missing entry; check_entry
    // reports either as kMissingPath.
    if (unit.files && ((*unit.files).*field.entry)) entry = &*((*unit.files).*field.entry);
    validation.entries.push_back(check_entry(field.name, entry, root));
  }
  return validation;
}

}  // namespace vemo::checksum

#include "core/types/schema_migration.h"

#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/types/json_text.h"
#include "core/types/record_fields.h"

namespace vemo::migration {
namespace {

constexpr std::string_view kVersionKey = "schemaVersion";

// The position of a CodeUnit field in the positional (array) form of a document.
constexpr std::size_t field_position(std::string_view name) {
  std::size_t position = 0;
  std::size_t found = kFieldCount<CodeUnit>;
  for_each_field<CodeUnit>([&](const auto& field) {
    if (field.name == name) found = position;
    ++position;
  });
  return found;
}

constexpr std::size_t kVersionPosition = field_position(kVersionKey);
static_assert(kVersionPosition < kFieldCount<CodeUnit>);
// Longest shown text of a bad version value, in bytes.
constexpr std::size_t kShownVersionBytes = 50;

Error migration_error(std::string message, Error::Where where = Error::Where::current()) {
  return Error::schema_migration(std::move(message), std::nullopt, where);
}

// The stored version value, or null when the document carries none.
const nlohmann::json* find_version(const nlohmann::json& document) {
  if (document.is_object()) {
    const auto it = document.find(kVersionKey);
    return it == document.end() ? nullptr : &*it;
  }
  // A positional document carries its version as an element and is checked like the member, so
  // that a version the library cannot read is never taken for its own.
  if (document.is_array() && document.size() > kVersionPosition) {
    return &document[kVersionPosition];
  }
  return nullptr;
}

// At most kShownVersionBytes of the value's compact text, cut before a character that would
// not fit whole, and "..." when something was cut.
std::string shown_text(const nlohmann::json& value) {
  std::string text = json_text::print_compact(value);
  if (text.size() <= kShownVersionBytes) return text;
  std::size_t cut = kShownVersionBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return fmt::format("{}...", text);
}

// An integer value that fits a signed 64-bit integer; nothing for any other value.
std::optional<std::int64_t> as_int64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// The version rule for an integer: a version is at least 1.
Result<void> check_at_least_one(std::int64_t version) {
  if (version < 1) {
    return std::unexpected(
        migration_error(fmt::format("schemaVersion must be >= 1, got: {}", version)));
  }
  return {};
}

}  // namespace

std::span<const MigrationStep> migration_steps() { return {}; }

Result<std::int64_t> read_schema_version(const nlohmann::json& document) {
  const auto* value = find_version(document);
  if (value == nullptr) return 1;
  const auto version = as_int64(*value);
  if (!version) {
    return std::unexpected(
        migration_error("schemaVersion must be a positive integer, got: " + shown_text(*value)));
  }
  if (auto valid = check_at_least_one(*version); !valid) return std::unexpected(valid.error());
  return *version;
}

Result<void> check_schema_version(std::int64_t version, std::int64_t target) {
  if (auto valid = check_at_least_one(version); !valid) return valid;
  if (target < version) {
    return std::unexpected(Error::schema_version_newer_than_supported(version, target));
  }
  return {};
}

bool is_current_version(JsonTapeRef document) {
  std::optional<JsonTapeRef> version;
  if (document.kind() == JsonKind::kObject) {
    version = document.find_member(kVersionKey);
  } else if (document.kind() == JsonKind::kArray && document.size() > kVersionPosition) {
    version = document.element(kVersionPosition);
  }
  const std::int64_t current = current_schema_version();
  if (!version) return current == 1;
  return version->kind() == JsonKind::kUnsigned &&
         version->unsigned_integer() == static_cast<std::uint64_t>(current);
}

Result<void> set_schema_version(nlohmann::json& document, std::int64_t version) {
  if (!document.is_object()) {
    return std::unexpected(migration_error("document root must be a JSON object"));
  }
  document[kVersionKey] = version;
  return {};
}

Result<nlohmann::json> migrate_document(nlohmann::json document, std::int64_t target,
                                        std::span<const MigrationStep> steps) {
  const auto start = read_schema_version(document);
  if (!start) return std::unexpected(start.error());
  if (auto taken = check_schema_version(*start, target); !taken) {
    return std::unexpected(taken.error());
  }
  if (*start == target) return document;

  for (const auto& step : steps) {
    const auto current = read_schema_version(document);
    if (!current) return std::unexpected(current.error());
    if (step.from != *current) continue;
    if (step.requires_registry) {
      return std::unexpected(Error::registry_schema_migration_required(*current, *current + 1));
    }
    if (auto applied = step.apply(document); !applied) {
      return std::unexpected(migration_error(
          fmt::format("v{} to v{}: {}", *current, *current + 1, applied.error().message())));
    }
    if (auto set = set_schema_version(document, *current + 1); !set) {
      return std::unexpected(set.error());
    }
  }

  const auto reached = read_schema_version(document);
  if (!reached) return std::unexpected(reached.error());
  if (*reached != target) {
    return std::unexpected(migration_error(fmt::format(
        "Migration chain incomplete: document at v{}, reached v{}, expected v{}. Add missing "
        "migration functions.",
        *start, *reached, target)));
  }
  return document;
}

Result<nlohmann::json> migrate_to_current(nlohmann::json document) {
  return migrate_document(std::move(document), current_schema_version(), migration_steps());
}

}  // namespace vemo::migration

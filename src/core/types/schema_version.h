#pragma once

#include <cstdint>

namespace vemo::migration {

// The schema version this library writes and reads without migration.
inline constexpr std::int64_t kCurrentSchemaVersion = 1;

constexpr std::int64_t current_schema_version() { return kCurrentSchemaVersion; }

}  // namespace vemo::migration

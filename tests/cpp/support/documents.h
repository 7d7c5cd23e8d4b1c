#pragma once

// Documents for tests, built from JSON text or from the few fields a test is about.

#include <gtest/gtest.h>

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/types/records.h"

namespace vemo::testing {

// The document that `json_text` describes; fails the test when it does not decode.
inline CodeUnit unit_from_json(std::string_view json_text) {
  auto read = CodeUnit::from_json_value(nlohmann::json::parse(json_text));
  EXPECT_TRUE(read.has_value()) << read.error().to_string();
  return read ? std::move(*read) : CodeUnit{};
}

// Dependencies: an id and the ids its entries name.

inline Dependency dependency(std::string id) { return Dependency{.id = std::move(id)}; }

// A unit whose unit-level `dependsOn` names `depends_on`; no `dependencies` when empty.
inline CodeUnit unit(std::string id, std::initializer_list<const char*> depends_on = {}) {
  CodeUnit result{.id = std::move(id)};
  if (depends_on.size() == 0) return result;
  result.dependencies = Dependencies{};
  for (const char* name : depends_on) result.dependencies->depends_on.push_back(dependency(name));
  return result;
}

// The unit with one more part, whose `dependsOn` names `depends_on`.
inline CodeUnit with_part(CodeUnit unit, std::initializer_list<const char*> depends_on) {
  Part part{.dependencies = Dependencies{}};
  for (const char* name : depends_on) part.dependencies->depends_on.push_back(dependency(name));
  if (!unit.parts) unit.parts.emplace();
  unit.parts->push_back(std::move(part));
  return unit;
}

// Tracked files: entries and a unit that references them.

inline FileEntry file_entry(std::optional<std::string> path,
                            std::optional<std::string> checksum = std::nullopt) {
  FileEntry result;
  result.path = std::move(path);
  if (checksum) result.checksum = *FileEntryChecksum::from_str(*checksum);
  return result;
}

inline CodeUnit unit_with_files(std::optional<std::string> id, std::optional<FileEntry> source,
                                std::optional<FileEntry> converted = std::nullopt,
                                std::optional<FileEntry> snapshot = std::nullopt) {
  CodeUnit result;
  result.id = std::move(id);
  result.files = Files{};
  result.files->source = std::move(source);
  result.files->converted = std::move(converted);
  result.files->snapshot = std::move(snapshot);
  return result;
}

}  // namespace vemo::testing

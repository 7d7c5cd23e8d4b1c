#pragma once

// Registries of generated units for the benchmarks. Unit n of a registry of `count` is
// "unit-<n, five digits>", about 3.8 KB of pretty text: statuses, files, dependencies on a few
// earlier units, issues, a signature. Its dependency-derived fields (topological rank, each
// dependency's missing flag, the sorted `requiredBy` list, the transitive flag) are the ones a
// dependency refresh computes for a registry of units 0 to count - 1, so refreshing such a
// registry writes nothing. Units from `count` up extend the same registry: created, they depend
// on stored units.

#include <fmt/format.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/registry/registry.h"
#include "core/storage/paths.h"
#include "core/types/json_text.h"

namespace vemo::bench {

namespace generator_detail {

inline constexpr const char* kStatuses[] = {"pending", "inProgress", "completed", "failed"};
inline constexpr const char* kSeverities[] = {"low", "medium", "high", "critical"};
inline constexpr const char* kObjectTypes[] = {"table", "view", "procedure", "function", "macro"};

inline std::string checksum(int n, int salt) { return fmt::format("{:016x}{:016x}", n, salt); }

inline nlohmann::json status(int n, int stage) {
  return {{"status", kStatuses[(n + stage) % 4]},
          {"updatedAt", fmt::format("2024-0{}-1{}T08:{:02}:00Z", 1 + stage % 9, n % 10, n % 60)}};
}

// Unit n depends on n - 7k for k = 1 .. 2 + n % 6, as far as those exist.
inline int dependency_count(int n) {
  int k = 0;
  while (k < 2 + n % 6 && n - (k + 1) * 7 >= 0) ++k;
  return k;
}

}  // namespace generator_detail

inline std::string unit_id(int n) { return fmt::format("unit-{:05}", n); }

// Unit n as it is stored in a registry of units 0 to count - 1 (see the top of this file).
inline nlohmann::json generated_unit(int n, int count) {
  using namespace generator_detail;
  using nlohmann::json;
  const std::string name = fmt::format("OBJECT_{:05}", n);
  const std::string lower = fmt::format("object_{:05}", n);
  const char* object_type = kObjectTypes[n % 5];
  json unit = {
      {"id", unit_id(n)},
      {"kind", "databaseObject"},
      {"schemaVersion", 1},
      {"updatedAt", "2024-05-01T10:00:00.120Z"},
      {"source",
       {{"platform", "teradata"},
        {"format", "bteq"},
        {"objectType", object_type},
        {"database", "SALES"},
        {"schema", "DW"},
        {"name", name},
        {"canonicalName", fmt::format("teradata.sales.dw.{}", lower)}}},
      {"target",
       {{"format", "quillmoreSQL"},
        {"objectType", object_type},
        {"database", "SALES"},
        {"schema", "DW"},
        {"name", name},
        {"canonicalName", fmt::format("sales.dw.{}", lower)}}},
      {"files",
       {{"source",
         {{"path", fmt::format("source/sales/dw/{}.sql", lower)}, {"checksum", checksum(n, 1)}}},
        {"converted",
         {{"path", fmt::format("quillmore/sales/dw/{}.sql", lower)},
          {"checksum", checksum(n, 2)}}}}},
      {"codeStatus",
       {{"registration", status(n, 0)},
        {"conversion", status(n, 1)},
        {"assessment", {{"status", "completed"}, {"containsCommit", n % 3 == 0}}},
        {"aiVerification", {{"status", kStatuses[(n + 3) % 4]}}},
        {"resync", status(n, 2)}}},
      {"cloudStatus",
       {{"deployment", {{"status", "pending"}, {"deployedTo", "dev"}, {"details", json::object()}}},
        {"testing", {{"status", kStatuses[n % 4]}, {"details", {{"runs", n % 7}}}}}}},
      {"planning", {{"wave", n % 6}, {"topologicalRank", n / 7}, {"generatedBy", "planner"}}},
      {"extensions", {{"owner", "sales"}, {"tags", {"daily", "orders"}}, {"weight", 0.25 * n}}},
  };
  // Each unit depends on the unit 7 before it, so its rank is one more than that unit's: n / 7.
  auto& depends_on = unit["dependencies"]["dependsOn"];
  depends_on = json::array();
  for (int k = 1; k <= dependency_count(n); ++k) {
    depends_on.push_back({{"id", unit_id(n - k * 7)},
                          {"isMissing", false},
                          {"relationTypes", {"SELECT", "INSERT"}}});
  }
  // Unit n + 7k depends on n when k <= its dependency count; ascending n is ascending id.
  auto& required_by = unit["dependencies"]["requiredBy"];
  required_by = json::array();
  for (int k = 1; k <= 7 && n + k * 7 < count; ++k) {
    if (k <= dependency_count(n + k * 7)) required_by.push_back(unit_id(n + k * 7));
  }
  unit["dependencies"]["hasTransitiveMissingDependencies"] = false;
  unit["issues"] = json::array();
  for (int i = 0; i < n % 5; ++i) {
    unit["issues"].push_back({{"code", fmt::format("SSC-EWI-{:04}", i)},
                              {"count", i + 1},
                              {"severity", kSeverities[i % 4]}});
  }
  auto& columns = unit["signature"]["columns"];
  columns = json::array();
  for (int i = 0; i < 3 + n % 10; ++i) {
    columns.push_back({{"name", fmt::format("COLUMN_{}", i)},
                       {"type", i % 2 ? "VARCHAR(100)" : "DECIMAL(18,2)"},
                       {"targetType", i % 2 ? "VARCHAR(100)" : "NUMBER(18,2)"},
                       {"nullable", i % 3 != 0}});
  }
  return unit;
}

// The unit's file text as the registry stores it.
inline std::string generated_unit_text(int n, int count) {
  return json_text::print_pretty(generated_unit(n, count)) + '\n';
}

// The file texts of a registry of `count` units, unit n at position n.
inline std::vector<std::string> generated_texts(int count) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) texts.push_back(generated_unit_text(n, count));
  return texts;
}

// Makes a registry under `root` (an existing directory without one) holding unit n of `texts`
// as <root>/registry/unit-<n>.json, and returns the bytes written. Throws std::runtime_error
// when the registry cannot be made.
inline std::int64_t write_generated_registry(const std::filesystem::path& root,
                                             const std::vector<std::string>& texts) {
  if (auto made = CodeUnitRegistry::init(root.string()); !made) {
    throw std::runtime_error(made.error().message());
  }
  const auto dir = registry::registry_dir(root);
  std::int64_t bytes = 0;
  for (std::size_t n = 0; n < texts.size(); ++n) {
    std::ofstream out(dir / (unit_id(static_cast<int>(n)) + ".json"), std::ios::binary);
    out << texts[n];
    if (!out.flush()) throw std::runtime_error("cannot write " + unit_id(static_cast<int>(n)));
    bytes += static_cast<std::int64_t>(texts[n].size());
  }
  return bytes;
}

// A registry of `count` generated units under a fresh directory of the temporary directory,
// removed with the value. Throws std::runtime_error when it cannot be made.
class GeneratedRegistry {
 public:
  // One registry per size, made on first use and removed at exit.
  static const GeneratedRegistry& of_size(int count) {
    static std::map<int, GeneratedRegistry> made;
    auto it = made.find(count);
    if (it == made.end()) it = made.try_emplace(count, count).first;
    return it->second;
  }

  explicit GeneratedRegistry(int count) : texts_(generated_texts(count)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vemo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    bytes_ = write_generated_registry(root_, texts_);
  }
  GeneratedRegistry(const GeneratedRegistry&) = delete;
  GeneratedRegistry& operator=(const GeneratedRegistry&) = delete;

  ~GeneratedRegistry() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  const std::filesystem::path& root() const { return root_; }
  // The generated file of unit n at position n, as written.
  const std::vector<std::string>& texts() const { return texts_; }
  // The size of all unit files together.
  std::int64_t bytes() const { return bytes_; }

 private:
  std::vector<std::string> texts_;
  std::filesystem::path root_;
  std::int64_t bytes_ = 0;
};

}  // namespace vemo::bench

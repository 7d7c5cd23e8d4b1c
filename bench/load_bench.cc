// Loading a whole registry, the path of every query and every write, against the floor of
// merely reading the same files and parsing them with nlohmann::json on the same pool.
// Registries of 1,000 and 20,000 generated units (about 3 KB each: statuses, files,
// dependencies, issues, a signature) are written once per size under the temporary directory.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "core/registry/registry.h"
#include "core/storage/loader.h"
#include "core/storage/paths.h"
#include "core/types/json_text.h"

namespace vemo {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kStatuses[] = {"pending", "inProgress", "completed", "failed"};
constexpr const char* kSeverities[] = {"low", "medium", "high", "critical"};
constexpr const char* kObjectTypes[] = {"table", "view", "procedure", "function", "macro"};

std::string unit_id(int n) { return fmt::format("unit-{:05}", n); }

std::string checksum(int n, int salt) { return fmt::format("{:016x}{:016x}", n, salt); }

json status(int n, int stage) {
  return {{"status", kStatuses[(n + stage) % 4]},
          {"updatedAt", fmt::format("2024-0{}-1{}T08:{:02}:00Z", 1 + stage % 9, n % 10, n % 60)}};
}

// One unit of a registry of `count`, depending on a few earlier units.
json generated_unit(int n, int count) {
  const std::string name = fmt::format("OBJECT_{:05}", n);
  const char* object_type = kObjectTypes[n % 5];
  json unit = {
      {"id", unit_id(n)},
      {"kind", "databaseObject"},
      {"schemaVersion", 1},
      {"updatedAt", "2024-05-01T10:00:00.120Z"},
      {"source",
       {{"platform", "teradata"}, {"format", "bteq"}, {"objectType", object_type},
        {"database", "SALES"}, {"schema", "DW"}, {"name", name},
        {"canonicalName", fmt::format("teradata.sales.dw.object_{:05}", n)}}},
      {"target",
       {{"format", "quillmoreSQL"}, {"objectType", object_type}, {"database", "SALES"},
        {"schema", "DW"}, {"name", name}}},
      {"files",
       {{"source",
         {{"path", fmt::format("source/sales/dw/{}.sql", name)}, {"checksum", checksum(n, 1)}}},
        {"converted",
         {{"path", fmt::format("quillmore/sales/dw/{}.sql", name)},
          {"checksum", checksum(n, 2)}}}}},
      {"codeStatus",
       {{"registration", status(n, 0)},
        {"conversion", status(n, 1)},
        {"assessment", {{"status", "completed"}, {"containsCommit", n % 3 == 0}}},
        {"stabilization", status(n, 2)}}},
      {"cloudStatus",
       {{"deployment", {{"status", "pending"}, {"deployedTo", "dev"}, {"details", json::object()}}},
        {"testing", {{"status", kStatuses[n % 4]}, {"details", {{"runs", n % 7}}}}}}},
      {"planning", {{"wave", n % 6}, {"topologicalRank", n % 40}, {"generatedBy", "planner"}}},
      {"extensions", {{"owner", "sales"}, {"tags", {"daily", "orders"}}, {"weight", 0.25 * n}}},
  };
  auto& depends_on = unit["dependencies"]["dependsOn"];
  depends_on = json::array();
  for (int k = 1; k <= 2 + n % 6 && n - k * 7 >= 0; ++k) {
    depends_on.push_back({{"id", unit_id(n - k * 7)},
                          {"isMissing", false},
                          {"relationTypes", {"SELECT", "INSERT"}}});
  }
  auto& required_by = unit["dependencies"]["requiredBy"];
  required_by = json::array();
  for (int k = 1; k <= 3 && n + k * 7 < count; ++k) required_by.push_back(unit_id(n + k * 7));
  unit["dependencies"]["hasTransitiveMissingDependencies"] = false;
  unit["issues"] = json::array();
  for (int i = 0; i < n % 5; ++i) {
    unit["issues"].push_back({{"code", fmt::format("SSC-EWI-{:04}", i)},
                              {"count", i + 1},
                              {"severity", kSeverities[i % 4]}});
  }
  auto& columns = unit["signature"]["columns"];
  columns = json::array();
  for (int i = 0; i < 6 + n % 10; ++i) {
    columns.push_back({{"name", fmt::format("COLUMN_{}", i)},
                       {"type", i % 2 ? "VARCHAR(100)" : "DECIMAL(18,2)"},
                       {"targetType", i % 2 ? "VARCHAR(100)" : "NUMBER(18,2)"},
                       {"nullable", i % 3 != 0}});
  }
  return unit;
}

// A generated registry of `count` units, made once per process and removed at exit.
class GeneratedRegistry {
 public:
  static const GeneratedRegistry& of_size(int count) {
    static std::map<int, GeneratedRegistry> made;
    auto it = made.find(count);
    if (it == made.end()) it = made.try_emplace(count, count).first;
    return it->second;
  }

  explicit GeneratedRegistry(int count) {
    std::string pattern = (fs::temp_directory_path() / "vemo-load-bench-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    const auto dir = registry::registry_dir(root_);
    fs::create_directories(dir);
    for (int n = 0; n < count; ++n) {
      const auto text = json_text::print_pretty(generated_unit(n, count)) + '\n';
      std::ofstream(dir / (unit_id(n) + ".json"), std::ios::binary) << text;
      bytes_ += static_cast<std::int64_t>(text.size());
    }
  }
  GeneratedRegistry(const GeneratedRegistry&) = delete;

  const fs::path& root() const { return root_; }
  // The size of all unit files together.
  std::int64_t bytes() const { return bytes_; }

  ~GeneratedRegistry() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

 private:
  fs::path root_;
  std::int64_t bytes_ = 0;
};

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void BM_LoadRegistry(benchmark::State& state) {
  const auto& registry = GeneratedRegistry::of_size(static_cast<int>(state.range(0)));
  const auto& root = registry.root();
  for (auto _ : state) {
    auto index = loader::load_registry(root);
    if (!index) state.SkipWithError(index.error().message().c_str());
    benchmark::DoNotOptimize(index);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * registry.bytes());
}

// The floor: the same listing, each file read and parsed into an nlohmann::json on the pool.
void BM_ReadAndParseOnly(benchmark::State& state) {
  const auto& registry = GeneratedRegistry::of_size(static_cast<int>(state.range(0)));
  const auto& root = registry.root();
  for (auto _ : state) {
    auto files = paths::list_json_files(registry::registry_dir(root));
    std::vector<json> values(files->size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, files->size()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (auto i = range.begin(); i != range.end(); ++i) {
                          values[i] = json::parse(read_bytes((*files)[i]));
                        }
                      });
    benchmark::DoNotOptimize(values);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * registry.bytes());
}

BENCHMARK(BM_LoadRegistry)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndParseOnly)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vemo

BENCHMARK_MAIN();

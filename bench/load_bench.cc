// Loading a whole registry, the path of every query and every write, against the floor of
// merely reading the same files and parsing them with nlohmann::json on the same pool.
// Registries of 1,000 and 20,000 generated units (bench/generated_registry.h) are written once
// per size under the temporary directory.

#include <benchmark/benchmark.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/generated_registry.h"
#include "core/registry/registry.h"
#include "core/storage/loader.h"
#include "core/storage/paths.h"

namespace vemo {
namespace {

namespace fs = std::filesystem;
using bench::GeneratedRegistry;
using nlohmann::json;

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

// Parse time of a typical filter, and evaluation time per unit.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "core/filter/filter.h"
#include "core/filter/like.h"
#include "core/types/json_text.h"

namespace {

using namespace vemo;

constexpr std::string_view kTypicalFilter =
    "codeStatus.conversion.status = 'completed' AND planning.wave <= 3 AND "
    "source.objectType IN ('table', 'view', 'materializedView') AND source.name ILIKE 'usp_%'";

constexpr std::string_view kUnit = R"json({
  "codeStatus": {"conversion": {"status": "completed", "updatedAt": "2024-05-01T10:00:00Z"},
                 "registration": {"status": "completed"}},
  "dependencies": {"dependsOn": [{"id": "b1f6c1de-3c1e-4a57-9f0e-1d2b3c4d5e6f",
                                  "isMissing": false}],
                   "hasTransitiveMissingDependencies": false,
                   "requiredBy": ["0c7d2a44-8f1e-4b7a-a3c2-5e6f7a8b9c0d",
                                  "7e8f9a0b-1c2d-4e3f-8a9b-0c1d2e3f4a5b"]},
  "extensions": {},
  "files": {"source": {"path": "./source/dbo/usp_LoadOrders.sql"}},
  "id": "4f3c2b1a-0e9d-4c8b-a7f6-e5d4c3b2a190",
  "inScope": true,
  "isMissing": false,
  "kind": "databaseObject",
  "planning": {"topologicalRank": 2, "wave": 2},
  "schemaVersion": 1,
  "source": {"name": "USP_LoadOrders", "objectType": "table", "platform": "sqlServer",
             "schema": "dbo"}
})json";

void BM_ParseTypicalFilter(benchmark::State& state) {
  for (auto _ : state) {
    auto expression = filter::parse_filter(kTypicalFilter);
    benchmark::DoNotOptimize(expression);
  }
}
BENCHMARK(BM_ParseTypicalFilter);

// Evaluates `where` on the sample unit once per iteration.
void evaluate_per_unit(benchmark::State& state, std::string_view where) {
  const auto expression = filter::parse_filter(where);
  const auto unit = json_text::parse(kUnit);
  if (!expression || !unit) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    const bool selected = filter::is_truthy(filter::evaluate(*expression, *unit));
    benchmark::DoNotOptimize(selected);
  }
}

// The typical filter on a unit that it selects: every term is evaluated.
void BM_EvaluateTypicalFilterPerUnit(benchmark::State& state) {
  evaluate_per_unit(state, kTypicalFilter);
}
BENCHMARK(BM_EvaluateTypicalFilterPerUnit);

// A LIKE test on an array field, which is printed as compact JSON for every unit.
void BM_EvaluateArrayLikePerUnit(benchmark::State& state) {
  evaluate_per_unit(state,
                    "dependencies.requiredBy LIKE '%\"7e8f9a0b-1c2d-4e3f-8a9b-0c1d2e3f4a5b\"%'");
}
BENCHMARK(BM_EvaluateArrayLikePerUnit);

// Matches `pattern` against a text of "a" only, as long as the first argument, once per
// iteration.
void like_over_as(benchmark::State& state, const std::string& pattern) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'a');
  for (auto _ : state) {
    const bool matched = filter::like_match(text, pattern);
    benchmark::DoNotOptimize(matched);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A LIKE test whose run after "%" nearly matches at every position of the text: "%aa...ab"
// over a text of "a" only. Arguments: text length, pattern length.
void BM_LikeLongRunOverNearMatches(benchmark::State& state) {
  like_over_as(state, "%" + std::string(static_cast<std::size_t>(state.range(1)) - 2, 'a') + "b");
}
BENCHMARK(BM_LikeLongRunOverNearMatches)
    ->Args({1 << 16, 1'000})
    ->Args({1 << 20, 10'000})
    ->Unit(benchmark::kMillisecond);

// The same with a "_" in the run, which is then searched for character by character, a word of
// state per 64 characters of the run: "%aa...a_b%". Arguments: text length, pattern length.
void BM_LikeLongRunWithUnderscoreOverNearMatches(benchmark::State& state) {
  like_over_as(state,
               "%" + std::string(static_cast<std::size_t>(state.range(1)) - 4, 'a') + "_b%");
}
BENCHMARK(BM_LikeLongRunWithUnderscoreOverNearMatches)
    ->Args({1 << 16, 64})
    ->Args({1 << 16, 1'000})
    ->Args({1 << 20, 10'000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

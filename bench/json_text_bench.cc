// Parse and pretty-print throughput of a unit-sized document (a few KB), beside the JSON
// library's own parser on the same text for scale.

#include <benchmark/benchmark.h>

#include <string>

#include "core/types/json_text.h"

namespace {

using nlohmann::json;

// Builds the sample directly as nlohmann values: twelve dependencies, twenty columns and six
// issues around fixed scalar fields.
json sample_document() {
  json dependencies = json::array();
  for (int i = 0; i < 12; ++i) {
    // The id ends in i % 10, so rounds 10 and 11 repeat the ids of rounds 0 and 1. isMissing is
    // true for i = 0, 5 and 10.
    dependencies.push_back({{"id", "0b9c5e1a-7d4f-4c2e-9a61-00000000000" + std::to_string(i % 10)},
                            {"isMissing", i % 5 == 0},
                            {"relationTypes", {"reads", "calls"}}});
  }
  json columns = json::array();
  for (int i = 0; i < 20; ++i) {
    // nullable is false where i is a multiple of 3, that is 0, 3, …, 18, seven of twenty.
    columns.push_back({{"name", "COLUMN_" + std::to_string(i)},
                       {"nullable", i % 3 != 0},
                       {"type", "DECIMAL(18,2)"},
                       {"targetType", "NUMBER(18,2)"}});
  }
  json issues = json::array();
  for (int i = 0; i < 6; ++i) {
    issues.push_back(
        {{"code", "SSC-EWI-00" + std::to_string(i)}, {"count", i + 1}, {"severity", "medium"}});
  }
  // The "notes" string holds a newline, escaped quotes and a non-ASCII character, so parse and
  // print go through escaping. topologicalRank -1 adds a negative integer.
  return {
      {"codeStatus",
       {{"conversion", {{"status", "completed"}, {"updatedAt", "2024-03-05T07:08:09.120Z"}}},
        {"assessment", {{"status", "inProgress"}, {"containsCommit", false}}}}},
      {"dependencies",
       {{"dependsOn", dependencies},
        {"hasTransitiveMissingDependencies", true},
        {"requiredBy", {"a1", "b2", "c3"}}}},
      {"extensions", {{"score", 0.875}, {"notes", "line one\nline \"two\" \u00e9"}}},
      {"files",
       {{"source",
         {{"path", "./source/sales/orders.sql"}, {"checksum", "0123456789abcdef0123456789abcdef"}}},
        {"converted", {{"path", "./quillmore/sales/orders.sql"}}}}},
      {"id", "0b9c5e1a-7d4f-4c2e-9a61-3f2d8c7b6a59"},
      {"inScope", true},
      {"isMissing", false},
      {"issues", issues},
      {"kind", "databaseObject"},
      {"planning", {{"topologicalRank", -1}, {"wave", 3}}},
      {"schemaVersion", 1},
      {"signature", {{"columns", columns}}},
      {"source",
       {{"name", "ORDERS"},
        {"objectType", "table"},
        {"platform", "teradata"},
        {"schema", "SALES"},
        {"database", "PROD"}}},
      {"updatedAt", "2024-03-05T07:08:09Z"},
  };
}

// Printed once on first use and shared by both parse benchmarks, so they read identical bytes.
const std::string& sample_text() {
  static const std::string text = vemo::json_text::print_pretty(sample_document());
  return text;
}

void BM_Parse(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) {
    auto value = vemo::json_text::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse);

// The same text through nlohmann::json::parse, as a reference for BM_Parse.
void BM_LibraryParse(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) {
    auto value = json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LibraryParse);

void BM_PrintPretty(benchmark::State& state) {
  const json value = sample_document();
  // The output string is declared outside the loop and cleared each round, so the appending
  // overload can reuse its buffer rather than build a new string.
  std::string out;
  for (auto _ : state) {
    out.clear();
    vemo::json_text::print_pretty(value, out);
    benchmark::DoNotOptimize(out.data());
  }
  // Uses the length of the last round's output, which is the printed size of the value.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_PrintPretty);

}  // namespace

BENCHMARK_MAIN();

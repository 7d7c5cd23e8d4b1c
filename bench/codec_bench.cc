// Decode and encode throughput of a typical unit document (a few KB: statuses, files,
// dependencies, issues, parts, a signature). Bytes processed are those of the pretty text.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "core/types/json_tape.h"
#include "core/types/json_text.h"
#include "core/types/record_tape.h"
#include "core/types/records.h"

namespace vemo {
namespace {

using nlohmann::json;

// Builds the benchmark document by parsing a fixed literal, then appending the list-valued parts
// in code, and prints it once as pretty text.
std::string typical_document_text() {
  json doc = json::parse(R"({
    "id": "0b6f3c1e-8a52-4a8e-9d61-3f1c2b7a9e10", "kind": "databaseObject",
    "schemaVersion": 1, "inScope": true, "isMissing": false,
    "updatedAt": "2024-05-01T10:00:00.120Z",
    "source": {"platform": "teradata", "format": "bteq", "objectType": "procedure",
               "database": "SALES", "schema": "DW", "name": "LOAD_ORDERS",
               "canonicalName": "teradata.sales.dw.load_orders"},
    "target": {"format": "quillmoreSQL", "objectType": "procedure", "database": "SALES",
               "schema": "DW", "name": "LOAD_ORDERS", "canonicalName": "sales.dw.load_orders"},
    "files": {"source": {"path": "source/sales/dw/load_orders.sql",
                         "checksum": "0123456789abcdef0123456789abcdef"},
              "converted": {"path": "quillmore/sales/dw/load_orders.sql",
                            "checksum": "fedcba9876543210fedcba9876543210"},
              "artifacts": {"path": "artifacts/load_orders"}},
    "codeStatus": {
      "registration": {"status": "completed", "extractorVersion": "3.2.1",
                       "sourceId": "src-1234", "updatedAt": "2024-04-01T08:00:00Z"},
      "conversion": {"status": "completed", "converterVersion": "7.0.4",
                     "updatedAt": "2024-04-02T09:30:00Z"},
      "assessment": {"status": "completed", "containsCommit": true},
      "aiVerification": {"status": "inProgress",
                         "convertedChecksum": "fedcba9876543210fedcba9876543210"},
      "reviewer": "data-team"},
    "cloudStatus": {"deployment": {"status": "pending", "deployedTo": "dev",
                                   "details": {"attempts": 2, "lastError": null}},
                    "testing": {"status": "pending", "details": {}}},
    "planning": {"wave": 2, "topologicalRank": 4, "generatedBy": "planner"},
    "signature": {"parameters": {"arguments": [
                    {"name": "P_DATE", "type": "DATE", "direction": "in", "required": true},
                    {"name": "P_COUNT", "type": "INTEGER", "direction": "out"}],
                  "returns": []}},
    "extensions": {"owner": "sales", "tags": ["daily", "orders"], "priority": 0.75}
  })");
  // Twelve rounds. They give dependsOn ids "dep-0000" to "dep-0011", where only i == 3 is marked
  // missing, and signature columns COL_0 to COL_11, where the even ones are nullable, six of
  // twelve.
  for (int i = 0; i < 12; ++i) {
    // The literal has no "dependencies" key. operator[] creates it as null, and nlohmann's
    // push_back turns a null into an array on the first round.
    doc["dependencies"]["dependsOn"].push_back(
        {{"id", fmt::format("dep-{:04}", i)},
         {"isMissing", i == 3},
         {"relationTypes", json::array({"SELECT", "INSERT"})}});
    // "signature" already holds "parameters" from the literal, so "columns" is added beside it
    // rather than replacing it.
    doc["signature"]["columns"].push_back(
        {{"name", fmt::format("COL_{}", i)}, {"type", "VARCHAR(100)"}, {"nullable", i % 2 == 0}});
  }
  // Set after the loop, into the same object the loop created, so dependsOn keeps its twelve
  // entries.
  doc["dependencies"]["requiredBy"] = json::array({"unit-a", "unit-b", "unit-c"});
  doc["dependencies"]["hasTransitiveMissingDependencies"] = true;
  // Five issues, ISSUE000 to ISSUE004, with counts 1 to 5.
  for (int i = 0; i < 5; ++i) {
    doc["issues"].push_back(
        {{"code", fmt::format("ISSUE{:03}", i)}, {"count", i + 1}, {"severity", "medium"}});
  }
  // Three parts, each carrying one nested issue and a target, so nested arrays inside array
  // elements are decoded too.
  for (int i = 0; i < 3; ++i) {
    doc["parts"].push_back({{"id", fmt::format("part-{}", i)},
                            {"name", fmt::format("Step {}", i)},
                            {"partType", "task"},
                            {"issues", json::array({{{"code", "P1"}, {"count", 1}}})},
                            {"target", {{"format", "python"}, {"path", "quillmore/p.py"}}}});
  }
  // This pretty text is both the input the decoders read and the size every benchmark reports as
  // bytes processed.
  return json_text::print_pretty(doc);
}

// The function-local static is built on the first call only, so every benchmark shares one string
// and none pays for generating it inside its timed loop.
const std::string& document_text() {
  static const std::string text = typical_document_text();
  return text;
}

// The loader's path: JSON text to a CodeUnit.
void BM_DecodeText(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    // Decodes from the text anew each round; the result is discarded.
    auto unit = code_unit_from_json_text(text);
    // Keeps the compiler from dropping the decode as unused.
    benchmark::DoNotOptimize(unit);
  }
  // Throughput is rounds times the text's length. For example, 1,000 rounds over a 5,000-byte text
  // report 5,000,000 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeText);

// The parse alone, to tell the two parts of the loader's path apart.
void BM_ParseText(benchmark::State& state) {
  const std::string& text = document_text();
  for (auto _ : state) {
    auto value = json_text::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseText);

// The loader's path without the generic value: the text parsed into a reused tape and the unit
// read from it.
void BM_DecodeTextThroughTape(benchmark::State& state) {
  const std::string& text = document_text();
  // The tape lives outside the loop, so every round reparses into the same tape object instead of
  // a fresh one.
  JsonTape tape;
  for (auto _ : state) {
    if (!tape.parse(text)) state.SkipWithError("parse failed");
    auto unit = code_unit_from_tape(tape.root());
    benchmark::DoNotOptimize(unit);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeTextThroughTape);

// Parses once before the loop, so only reading the unit from the tape is timed. Together with
// BM_ParseTextToTape it splits what BM_DecodeTextThroughTape times as one.
void BM_DecodeTape(benchmark::State& state) {
  const std::string& text = document_text();
  JsonTape tape;
  if (!tape.parse(text)) state.SkipWithError("parse failed");
  for (auto _ : state) {
    auto unit = code_unit_from_tape(tape.root());
    benchmark::DoNotOptimize(unit);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeTape);

void BM_ParseTextToTape(benchmark::State& state) {
  const std::string& text = document_text();
  JsonTape tape;
  for (auto _ : state) {
    // The parse's result is kept only so that DoNotOptimize has something to hold.
    auto parsed = tape.parse(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseTextToTape);

// A generic value to a CodeUnit. The reader consumes its input, so each round reads a copy;
// BM_CopyValue measures that copy alone.
void BM_DecodeValue(benchmark::State& state) {
  // Parsed once and untimed; each round decodes from the same const value.
  const json value = *json_text::parse(document_text());
  for (auto _ : state) {
    auto unit = CodeUnit::from_json_value(value);
    benchmark::DoNotOptimize(unit);
  }
  // Bytes are still those of the pretty text, not of the value, so figures compare directly with
  // the text benchmarks.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document_text().size()));
}
BENCHMARK(BM_DecodeValue);

void BM_CopyValue(benchmark::State& state) {
  const json value = *json_text::parse(document_text());
  for (auto _ : state) {
    // Only the deep copy is timed here, which is the part BM_DecodeValue's comment attributes to
    // copying.
    json copy = value;
    benchmark::DoNotOptimize(copy);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document_text().size()));
}
BENCHMARK(BM_CopyValue);

void BM_EncodeValue(benchmark::State& state) {
  // Decoded once from the text before the loop, so only encoding is timed.
  const CodeUnit unit = *code_unit_from_json_text(document_text());
  for (auto _ : state) {
    json value = unit.to_json_value();
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document_text().size()));
}
BENCHMARK(BM_EncodeValue);

// The writer's path: CodeUnit to the pretty text of a unit file.
void BM_EncodeText(benchmark::State& state) {
  const CodeUnit unit = *code_unit_from_json_text(document_text());
  for (auto _ : state) {
    // Each round encodes and then prints. The reported bytes are those of the source text, not of
    // this newly printed one.
    std::string text = json_text::print_pretty(unit.to_json_value());
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document_text().size()));
}
BENCHMARK(BM_EncodeText);

}  // namespace
}  // namespace vemo

// Defines main, which runs every benchmark registered above.
BENCHMARK_MAIN();

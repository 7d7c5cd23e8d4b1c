// Fuzzing of the JSON readers: the text parser and printers, the decoding of a unit document
// into a CodeUnit, the loader's reading of a unit file and the checks of a file by validation. Budget and replay: see
// fuzz_support.h (VEMO_FUZZ_ITERATIONS, VEMO_FUZZ_SECONDS, VEMO_FUZZ_SEED, VEMO_FUZZ_REPLAY).
//
// What must hold for every input: no crash, no sanitizer report, no exception; a failure is a
// clean error with a message (and, from the parser, a line and column inside the text); text
// that parses prints back to text that parses to the same value and prints the same again; a
// unit that decodes writes out to a document that decodes to the same unit.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/storage/loader.h"
#include "core/storage/paths.h"
#include "core/types/json_tape.h"
#include "core/types/json_text.h"
#include "core/types/record_tape.h"
#include "core/types/records.h"
#include "core/types/schema_migration.h"
#include "core/validation/file_checks.h"
#include "fuzz/fuzz_support.h"
#include "support/document_generator.h"
#include "support/temp_dir.h"

namespace vemo::fuzz {
namespace {

using nlohmann::json;

// clang-format off
constexpr std::string_view kJsonTokens[] = {
    "{",        "}",          "[",          "]",        ",",         ":",         "\"",
    "\\",       "null",       "true",       "false",    "nul",       "tru",       "0",
    "-",        "1.5e3",      "\"\"",       "{}",       "[]",        "\"a\":",    ",\"a\":1",
    "\\u0000",  "\\ud800",    "\\udc00",    "\\ud83d\\ude00", "\\ud800\\u0041", "\\uZZZZ",
    "\\x41",    "\\n",        " ",          "\t",       "\r\n",      "\x0c",      "/*",
    "//",       "'",          "NaN",        "Infinity", "\"id\":",   "\"kind\":", "\"script\"",
    "\"source\":", "\"objectType\":", "\"schemaVersion\":", "\"updatedAt\":",
    "\"2024-02-30T25:61:61Z\"", "\"extensions\":", "\"files\":", "\"checksum\":",
    "\"scriptBindings\":", "\"scriptMetadata\":", "\"IO\":", "\"dependencies\":",
    "\"codeStatus\":", "{\"completed\":null}", "\"0123456789abcdef0123456789abcdef\""};
// clang-format on

// Small texts beside the generated documents: each kind of value, escapes, a positional
// document and a unit with every section in its usual shape.
const std::vector<std::string>& hand_written_seeds() {
  static const std::vector<std::string> seeds = {
      "null",
      "[true, false, -1, 0, 18446744073709551615, -9223372036854775808, 1.5, -0.0, 1e300]",
      R"({"a": "\u00e9\ud83d\ude00\n\t\"\\\/", "b": [], "c": {}, "a": 2})",
      R"([null, null, null, null, {"x": 1}, "u1", true, false, null, "script"])",
      R"({
  "id": "orders_load",
  "kind": "script",
  "schemaVersion": 1,
  "source": {"objectType": "table", "name": "ORDERS", "platform": "oracle"},
  "codeStatus": {"conversion": {"status": "completed"}, "custom": {"x": [1, 2]}},
  "files": {"source": {"path": "src/orders.sql", "checksum": "0123456789abcdef0123456789abcdef"}},
  "dependencies": {"dependsOn": [{"id": "customers", "relationTypes": ["reads"]}]},
  "planning": {"wave": 3, "topologicalRank": -1},
  "issues": [{"code": "E1", "severity": {"high": null}}],
  "scriptBindings": [{"name": "IN", "kind": "string"}],
  "scriptMetadata": {"IO": [{"direction": "input", "path": {"kind": "binding", "value": "IN"}}]},
  "updatedAt": "2024-01-02T03:04:05.123+02:00",
  "extensions": {"deep": [[[{"k": null}]]]}
})",
  };
  return seeds;
}

// Generated unit documents in the file layout, then the hand-written seeds.
std::vector<std::string> unit_corpus() {
  std::vector<std::string> corpus;
  testing::DocumentGenerator generator(20240917);
  for (int i = 0; i < 24; ++i) {
    corpus.push_back(json_text::print_pretty(generator.make<CodeUnit>().to_json_value()));
  }
  for (const std::string& seed : hand_written_seeds()) corpus.push_back(seed);
  return corpus;
}

std::string check_parse_error(const JsonError& error, std::string_view text) {
  if (error.message.empty()) return "a parse error without a message";
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (error.line < 1 || error.line > lines || error.column < 1 || error.column > text.size() + 1) {
    return "a parse error outside the text: " + error.to_string();
  }
  return {};
}

// Prints `value` both ways and parses each text again.
std::string check_round_trip(const json& value) {
  for (const bool pretty : {false, true}) {
    const std::string printed =
        pretty ? json_text::print_pretty(value) : json_text::print_compact(value);
    auto again = json_text::parse(printed);
    if (!again) {
      return "printed text does not parse: " + again.error().to_string() + "\nprinted: \"" +
             escape(printed) + "\"";
    }
    if (*again != value) return "printed text parses to another value: \"" + escape(printed) + "\"";
    const std::string reprinted =
        pretty ? json_text::print_pretty(*again) : json_text::print_compact(*again);
    if (reprinted != printed) {
      return "printing is not stable: \"" + escape(printed) + "\" then \"" + escape(reprinted) +
             "\"";
    }
  }
  return {};
}

// Decodes `value` as a unit; one that decodes must survive writing out and reading back.
std::string check_decode(json value) {
  auto unit = CodeUnit::from_json_value(std::move(value));
  if (!unit) {
    return unit.error().message.empty() ? "a decoding error without a message" : "";
  }
  const std::string written = json_text::print_pretty(unit->to_json_value());
  auto reread = code_unit_from_json_text(written);
  if (!reread) {
    return "a decoded unit, written out, does not decode: " + reread.error().to_string() +
           "\nwritten: \"" + escape(written) + "\"";
  }
  if (!(*reread == *unit)) {
    return "a decoded unit, written out, decodes to another unit: \"" + escape(written) + "\"";
  }
  return {};
}

// The flat parse agrees with the generic one, and so do the units read from each.
std::string check_tape(const std::string& text, const std::expected<json, JsonError>& parsed) {
  static JsonTape tape;
  const auto taped = tape.parse(text);
  if (taped.has_value() != parsed.has_value()) {
    return parsed ? "the tape refuses a text that parses: " + taped.error().to_string()
                  : "the tape takes a text that does not parse";
  }
  if (!parsed) {
    if (taped.error().to_string() == parsed.error().to_string()) return {};
    return "the tape fails with " + taped.error().to_string() + " instead of " +
           parsed.error().to_string();
  }
  const json taken = tape.root().take_json();
  if (taken != *parsed || json_text::print_compact(taken) != json_text::print_compact(*parsed)) {
    return "the tape holds another value: " + json_text::print_compact(taken);
  }
  auto expected = CodeUnit::from_json_value(*parsed);
  auto unit = code_unit_from_tape(tape.root());
  if (unit.has_value() != expected.has_value()) {
    return expected ? "the tape's unit fails: " + unit.error().message
                    : "the tape's unit reads where the value's fails: " + expected.error().message;
  }
  if (!expected) {
    if (unit.error().message == expected.error().message) return {};
    return "the tape's unit fails with " + unit.error().message + " instead of " +
           expected.error().message;
  }
  return *unit == *expected ? std::string() : "the tape's unit differs";
}

std::string check_unit_text(const std::string& text) {
  auto parsed = json_text::parse(text);
  if (auto failure = check_tape(text, parsed); !failure.empty()) return failure;
  if (!parsed) return check_parse_error(parsed.error(), text);
  if (auto failure = check_round_trip(*parsed); !failure.empty()) return failure;
  return check_decode(std::move(*parsed));
}

TEST(JsonFuzz, TextParsesPrintsBackAndDecodesOrFailsCleanly) {
  const std::vector<std::string> corpus = unit_corpus();
  run_fuzz(fuzz_settings(1, 20000), Mutator(corpus, kJsonTokens), check_unit_text);
}

// ---------------------------------------------------------------------------------------------
// Mutations of the parsed document, so that most inputs are well-formed JSON and reach the
// record readers with values of the wrong kind, range or shape.

class TreeMutator {
 public:
  explicit TreeMutator(std::vector<json> documents) : documents_(std::move(documents)) {}

  std::string input(std::uint64_t seed, std::uint64_t index) const {
    std::mt19937_64 random(seed * 0x9E3779B97F4A7C15ULL + index);
    json document = documents_[random() % documents_.size()];
    for (auto n = 1 + random() % 3; n > 0; --n) mutate(document, random);
    return random() % 2 == 0 ? json_text::print_compact(document)
                             : json_text::print_pretty(document);
  }

 private:
  // Every value of `value`, itself first.
  static void collect(json& value, std::vector<json*>& out) {
    out.push_back(&value);
    if (value.is_structured()) {
      for (auto& element : value) collect(element, out);
    }
  }

  json replacement(std::mt19937_64& random) const {
    // clang-format off
    static const json kValues[] = {
        nullptr, true, false, 0, -1, 3, std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::uint64_t>::max(), 9223372036854775807ULL,
        9223372036854775808ULL, 1.5, -0.0, 1e300, "", "x", "script", "table", "completed",
        "2024-01-02T03:04:05Z", "2024-02-30T00:00:00Z", "9999-12-31T23:59:60.999999999Z",
        "0000-01-01T00:00:00+23:59", "2024-01-02t03:04:05.1234567891z", "2024-01-02",
        "0123456789abcdef0123456789abcdef", "0123456789ABCDEF0123456789ABCDEF",
        "0123456789abcdef", "./", "./../../x", "/abs\\dir/", std::string("a\0b", 3),
        json::array(), json::object(), json::parse(R"({"completed": null})"),
        json::parse(R"({"completed": 1})"), json::parse(R"({"a": null, "b": null})"),
        json::parse(R"([[], {}, null, ""])"), json::parse(R"([null, null, null])")};
    // clang-format on
    json value = kValues[random() % std::size(kValues)];
    if (random() % 8 == 0) {  // nested up to the parser's limit
      for (std::size_t depth = random() % json_text::kMaxDepth; depth > 0; --depth) {
        value = random() % 2 == 0 ? json::array({std::move(value)})
                                  : json::object({{"k", std::move(value)}});
      }
    }
    return value;
  }

  void mutate(json& document, std::mt19937_64& random) const {
    std::vector<json*> nodes;
    collect(document, nodes);
    json& node = *nodes[random() % nodes.size()];
    switch (random() % 5) {
      case 0:
        node = replacement(random);
        return;
      case 1: {  // graft a value of another document
        json other = documents_[random() % documents_.size()];
        std::vector<json*> others;
        collect(other, others);
        node = *others[random() % others.size()];
        return;
      }
      case 2:  // an object in the positional form, an array as an object
        if (node.is_object()) {
          json array = json::array();
          for (auto& member : node) array.push_back(member);
          node = std::move(array);
        } else if (node.is_array()) {
          json object = json::object();
          for (std::size_t i = 0; i < node.size(); ++i) object[std::to_string(i)] = node[i];
          node = std::move(object);
        }
        return;
      case 3:  // the tagged form of a text
        if (node.is_string()) node = json::object({{node.get<std::string>(), nullptr}});
        return;
      default:  // drop a member or an element
        if (node.is_object() && !node.empty()) {
          auto it = node.begin();
          std::advance(it, static_cast<std::ptrdiff_t>(random() % node.size()));
          node.erase(it);
        } else if (node.is_array() && !node.empty()) {
          node.erase(random() % node.size());
        }
        return;
    }
  }

  std::vector<json> documents_;
};

TreeMutator unit_tree_mutator() {
  std::vector<json> documents;
  for (const std::string& text : unit_corpus()) {
    auto parsed = json_text::parse(text);
    EXPECT_TRUE(parsed.has_value()) << parsed.error().to_string();
    if (parsed) documents.push_back(std::move(*parsed));
  }
  return TreeMutator(std::move(documents));
}

TEST(JsonFuzz, MutatedDocumentsDecodeOrFailCleanly) {
  const TreeMutator mutator = unit_tree_mutator();
  run_fuzz(
      fuzz_settings(2, 4000),
      [&](std::uint64_t seed, std::uint64_t index) { return mutator.input(seed, index); },
      check_unit_text);
}

// ---------------------------------------------------------------------------------------------
// The loader: the texts of both mutators above, in turn, as unit files.

// A unit file is read as its generic value would be (parsed, migrated, decoded, paths
// normalised), with the same unit or the same error.
std::string check_read_as_generic_value(const std::string& text, const Result<CodeUnit>& read) {
  Result<CodeUnit> expected = std::unexpected(Error::validation("unset"));
  if (auto value = json_text::parse(text); !value) {
    expected = std::unexpected(Error::json(std::move(value.error())));
  } else if (auto migrated = migration::migrate_to_current(std::move(*value)); !migrated) {
    expected = std::unexpected(std::move(migrated.error()));
  } else {
    expected = registry::decode_unit(std::move(*migrated));
    if (expected) paths::normalize_unit_paths(*expected);
  }
  if (read.has_value() != expected.has_value()) {
    return read ? "a file reads whose generic value fails: " + expected.error().message()
                : "a file fails whose generic value reads: " + read.error().message();
  }
  if (read) return *read == *expected ? std::string() : "a file reads as another unit";
  if (read.error().kind() == expected.error().kind() &&
      read.error().message() == expected.error().message()) {
    return {};
  }
  return "a file fails with " + read.error().message() + " instead of " +
         expected.error().message();
}

TEST(JsonFuzz, UnitFilesLoadOrFailCleanly) {
  const testing::TempDir dir;
  const auto path = dir / "orders_load.json";
  const std::vector<std::string> corpus = unit_corpus();
  const Mutator text_mutator(corpus, kJsonTokens);
  const TreeMutator tree_mutator = unit_tree_mutator();
  auto source = [&](std::uint64_t seed, std::uint64_t index) {
    return index % 2 == 0 ? text_mutator.input(seed, index / 2)
                          : tree_mutator.input(seed, index / 2);
  };
  run_fuzz(fuzz_settings(3, 3000), source, [&](const std::string& text) {
    {
      // A new file each time: ext4 flushes a file truncated over old contents when it is closed.
      std::filesystem::remove(path);
      std::ofstream file(path, std::ios::binary);
      file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    if (auto failure = check_read_as_generic_value(text, registry::load_unit_from_path(path));
        !failure.empty()) {
      return failure;
    }
    auto loaded = loader::load_unit_file(path);
    if (!loaded) {
      return loaded.error().message().empty() ? std::string("a load error without a message")
                                              : std::string();
    }
    if (!code_unit_from_json_text(text)) return std::string("a file loads that does not decode");
    if (loaded->id != "orders_load") {
      return "the loaded unit's id is '" + loaded->id.value_or("") + "'";
    }
    return std::string();
  });
}

// ---------------------------------------------------------------------------------------------
// Validation: a file checked from its parse raises the issues, and decodes the unit, that the
// same file checked through its generic value does.

// Documents that break the schema and the structure rules in the ways those are written for.
const std::vector<std::string>& rule_seeds() {
  static const std::vector<std::string> seeds = {
      R"({"id": "orders_load", "kind": "etl", "schemaVersion": 1,
  "dependencies": {"dependsOn": [{"id": "a"}], "requiredBy": ["b"]},
  "issues": [{"code": "E1", "severity": "high", "count": 2}],
  "parts": [{"id": "p1", "target": {"format": "dbt", "modelName": "m", "path": "a\\b"},
             "cloudStatus": {"testing": {"status": "pending"}, "dataMigration": {}, "zz": 1},
             "dependencies": {"dependsOn": [{"id": "x"}, {"isMissing": true}]}},
            {"target": {"format": "sql", "modelName": "n"}, "cloudStatus": null},
            {"target": {"modelName": "o"}, "format": "dbt"},
            {"target": {"format": null, "modelName": "q"}, "format": "sql"}],
  "codeStatus": {"stabilization": {"status": "done", "convertedChecksum": "ABC"}},
  "files": {"source": {"path": "src\\a.sql", "checksum": "0123456789abcdef0123456789abcdeg"},
            "artifacts": {"path": "x\\y"}}})",
      R"({"id": "orders_load", "kind": "script", "schemaVersion": 1.0,
  "codeStatus": {"conversion": {"status": "completed"}, "aiVerification":
                 {"convertedChecksum": "0123456789abcdef0123456789abcdef\n"}},
  "source": {"platform": "oracle", "format": "", "objectType": "tabel"},
  "files": {"converted": {"path": "out/a.sql"}}, "signature": {"columns": [{"name": 1}]},
  "scriptBindings": [{"name": "IN", "kind": "table"}, {"kind": "other"}],
  "scriptMetadata": {"IO": [{"direction": "input", "ordinal": 2.5, "path": {"kind": "x"}}]}})",
      R"({"id": "other", "kind": "databaseObject", "schemaVersion": 1,
  "source": null, "target": {"name": "T"}, "planning": {"wave": -3, "topologicalRank": 1e2},
  "cloudStatus": {"deployment": {"status": "completed", "details": {"a": [1]}}}})",
      R"({"kind": "parameterizedReference", "files": {}, "codeStatus": {}, "planning": {},
  "parts": {}, "scriptBindings": [], "isMissing": "no", "inScope": null, "updatedAt": 5})",
      R"({"id": "orders_load", "schemaVersion": 2})",
      R"({"id": "orders_load", "schemaVersion": 0, "kind": 3})",
      R"({"id": "orders_load", "schemaVersion": "1"})",
      R"([1, "orders_load", true])",
      R"("orders_load")",
  };
  return seeds;
}

std::string describe(const std::vector<ValidationIssue>& issues) {
  std::string out;
  for (const auto& issue : issues) {
    out += std::string(to_text(issue.kind)) + ": " + issue.message + "\n";
  }
  return out;
}

TEST(JsonFuzz, FileChecksFromTheParseAgreeWithTheGenericValue) {
  std::vector<std::string> corpus = unit_corpus();
  for (const std::string& seed : rule_seeds()) corpus.push_back(seed);
  std::vector<json> documents;
  for (const std::string& text : corpus) {
    if (auto parsed = json_text::parse(text)) documents.push_back(std::move(*parsed));
  }
  const Mutator text_mutator(corpus, kJsonTokens);
  const TreeMutator tree_mutator(std::move(documents));
  auto source = [&](std::uint64_t seed, std::uint64_t index) {
    return index % 2 == 0 ? text_mutator.input(seed, index / 2)
                          : tree_mutator.input(seed, index / 2);
  };
  const std::filesystem::path path = "registry/orders_load.json";
  JsonTape tape;
  run_fuzz(fuzz_settings(4, 6000), source, [&](const std::string& text) {
    std::vector<ValidationIssue> from_parse;
    std::vector<ValidationIssue> from_value;
    auto unit = validation::check_text(text, tape, path, "orders_load.json", ChecksumMode{},
                                       ".", from_parse);
    auto expected = validation::check_text_as_value(text, path, "orders_load.json",
                                                    ChecksumMode{}, ".", from_value);
    if (from_parse != from_value) {
      return "the issues differ:\n" + describe(from_parse) + "instead of:\n" +
             describe(from_value);
    }
    if (unit.has_value() != expected.has_value() || (unit && !(*unit == *expected))) {
      return std::string("the decoded units differ");
    }
    return std::string();
  });
}

}  // namespace
}  // namespace vemo::fuzz

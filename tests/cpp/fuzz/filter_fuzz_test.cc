// Fuzzing of the filter language from a corpus of typical filters: lexer, parser and evaluator.
// Budget and replay: see fuzz_support.h (VEMO_FUZZ_ITERATIONS, VEMO_FUZZ_SECONDS,
// VEMO_FUZZ_SEED, VEMO_FUZZ_REPLAY). tests/cpp/filter/robustness_test.cc builds texts from
// random tokens; this one starts from filters as callers write them, so that most inputs get
// far into the grammar before they go wrong.
//
// What must hold for every input: no crash, no sanitizer report, no exception; the text parses
// or fails with a FilterError that has a message; an expression that parses evaluates on each
// of a few units without a crash.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/filter/filter.h"
#include "core/types/json_text.h"
#include "fuzz/fuzz_support.h"
#include "support/document_generator.h"

namespace vemo::fuzz {
namespace {

// clang-format off
constexpr std::string_view kSqlTokens[] = {
    " AND ",   " OR ",     "NOT ",      " IN ",     " NOT IN ",  " BETWEEN ", " LIKE ",
    " ILIKE ", " ESCAPE ", " IS ",      " NULL",    " TRUE",     " FALSE",    " UNKNOWN",
    " IS DISTINCT FROM ",  " SIMILAR TO ", "(",     ")",         ",",         ".",
    "=",       "<>",       "!=",        "<=",       ">=",        "<=>",       "||",
    "+",       "-",        "*",         "/",        "%",         "::",        "::text",
    "[",       "]",        "[1]",       "'",        "''",        "\"",        "\"\"",
    "E'\\x41'", "E'\\u00e9'", "E'\\",   "$$",       "$tag$",     "N'",        "X'0",
    "B'10'",   "U&'\\0041'", "--",     "/*",       "*/",        "\n",        ";",
    "SELECT ", " FROM t", " WHERE ",   " UNION SELECT 1", "CASE ", " WHEN ", " THEN ",
    " ELSE ",  " END",     "CAST(",     " AS ",     "int",       "LOWER(",    "UPPER(",
    "COALESCE(", "COUNT(*)", "EXISTS ", " ANY ",   " ALL ",     "INTERVAL ", "DATE ",
    "?",       "$1",       ":name",     "@",        "#",         "`",         "kind",
    "planning.wave",       "extensions.\"a b\"", "codeStatus.conversion.status", "'%'",
    "'_'",     "'\\'",     "'%%%%%%%%a'", "1e400",  "-0",        "0x10",      ".5e-3"};
// clang-format on

// Filters as callers write them, covering each construct of the grammar.
const std::vector<std::string> kFilterSeeds = {
    "kind = 'script'",
    "source.objectType = 'table' AND planning.wave <= 3",
    "codeStatus.conversion.status = 'completed' OR codeStatus.conversion.status IS NULL",
    "NOT (inScope = TRUE) AND isMissing IS NOT TRUE",
    "planning.wave BETWEEN 1 AND 3",
    "planning.wave NOT BETWEEN '1' AND 2.5e0",
    "kind IN ('script', 'etl', NULL)",
    "kind NOT IN ('table')",
    "source.name LIKE 'ORD%' AND source.name NOT ILIKE '%\\_tmp' ESCAPE '\\'",
    "\"source\".\"objectType\" <> 'view'",
    "extensions.\"dotted.name\" = 1",
    "id IS DISTINCT FROM 'x'",
    "LOWER(source.name) = 'orders'",
    "CAST(planning.wave AS int) >= 2",
    "planning.wave::text = '3'",
    "CASE WHEN kind = 'script' THEN 1 ELSE 0 END = 1",
    "E'a\\nb' = $$a\nb$$",
    "-planning.topologicalRank > -1 || 'x'",
    "dependencies.requiredBy = '[\"b\"]'",
    "updatedAt >= '2024-01-01T00:00:00Z'",
    "files.source.checksum = '0123456789abcdef0123456789abcdef'",
    "kind IN (SELECT kind FROM t WHERE x = 1)",
    "EXISTS (SELECT 1)",
    "kind = ANY (SELECT 1)",
    "INTERVAL '1' DAY",
    "1 = 1 = 1",
    "extensions.x[1] = 2",
};

// The units the expressions are evaluated on: a hand-written one with values of every kind,
// an empty object, a value that is no object, and generated documents.
std::vector<nlohmann::json> evaluation_units() {
  std::vector<nlohmann::json> units = {
      *json_text::parse(R"json({
        "id": "a-1", "kind": "script", "inScope": true, "isMissing": false,
        "source": {"objectType": "table", "name": "ORDERS_tmp"},
        "planning": {"wave": 3, "topologicalRank": -1},
        "dependencies": {"requiredBy": ["b"], "dependsOn": []},
        "extensions": {"dotted.name": 1, "x": [1, 2], "nan": "NaN", "big": 1e308,
                       "max": 18446744073709551615, "min": -9223372036854775808,
                       "text": "stra\u00dfe \u0130", "nul": "a\u0000b", "deep": [[[[{}]]]]}
      })json"),
      nlohmann::json::object(),
      nlohmann::json::array({1, "x"}),
  };
  testing::DocumentGenerator generator(7);
  for (int i = 0; i < 3; ++i) units.push_back(generator.make<CodeUnit>().to_json_value());
  return units;
}

TEST(FilterFuzz, FiltersParseOrFailWithFilterErrorAndEvaluate) {
  const std::vector<nlohmann::json> units = evaluation_units();
  run_fuzz(fuzz_settings(4, 20000), Mutator(kFilterSeeds, kSqlTokens),
           [&](const std::string& text) -> std::string {
             auto expression = filter::parse_filter(text);
             if (!expression) {
               if (expression.error().kind() != ErrorKind::FilterError) {
                 return "a parse failure that is no FilterError: " + expression.error().message();
               }
               if (expression.error().message().empty()) return "a FilterError without a message";
               return {};
             }
             for (const nlohmann::json& unit : units) {
               (void)filter::is_truthy(filter::evaluate(*expression, unit));
             }
             return {};
           });
}

}  // namespace
}  // namespace vemo::fuzz

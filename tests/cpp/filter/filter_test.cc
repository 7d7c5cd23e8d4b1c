/*
 * Tests the filter language by parsing SQL-style WHERE expressions and evaluating them against a
 * JSON code unit, checking the resulting FilterValue, which is Null, text, a double or a bool.
 * Most tests pass a list of expressions to expect_values, which evaluates each one against kUnit.
 * One test evaluates expressions against several small units and checks which of them are selected
 * by truthiness. The last test checks exact parse error messages with their line and column. The
 * cases pin how names are looked up, which forms give Null, how truthiness, comparison, IN,
 * BETWEEN and LIKE treat numbers and text, and which trailing SQL is ignored.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "filter/filter_test_support.h"

namespace vemo::filter {
namespace {

using testing::describe;
using testing::document;
using testing::parse_error;
using testing::selects;
using testing::value_of;

// The extensions object holds one member per edge case the tests read: doubles whose text form
// needs padding, a value beyond exact double range, text that only looks numeric, a keyword and a
// dotted name used as member names, and non-ASCII text for the case-mapping tests.
constexpr std::string_view kUnit = R"json({
  "id": "a-1",
  "kind": "script",
  "inScope": true,
  "isMissing": false,
  "source": {"objectType": "table", "name": "USP_Load"},
  "planning": {"wave": 3, "topologicalRank": -1},
  "dependencies": {"requiredBy": ["b-2", "c-3"], "dependsOn": []},
  "files": {"converted": {"path": "quillmore/a.sql"}},
  "extensions": {
    "null": null, "half": 0.5, "big": 1e20, "tiny": 1e-7, "negativeZero": -0.0,
    "e23": 1e23, "small": 1.5e-7, "whole": 123.0, "tenth": 0.1, "negativeBig": -2.5e20,
    "max": 18446744073709551615, "nan": "NaN", "spaced": " 3", "hex": "0x10",
    "select": 7, "object": {"b": 1, "a": [true, null]}, "dotted.name": 1,
    "capital": "\u0130", "sigma": "\u0391\u03a3", "sharp": "stra\u00dfe"
  }
})json";

struct ValueCase {
  std::string_view where;
  FilterValue expected;
};

// All expressions run against the same parsed kUnit; a failed parse inside value_of fails the test
// and compares Null.
void expect_values(const std::vector<ValueCase>& cases) {
  const nlohmann::json unit = document(kUnit);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const FilterValue actual = value_of(c.where, unit);
    // describe names the alternative as well as the value, so a failure message tells Number 1
    // apart from Text '1'.
    EXPECT_EQ(actual, c.expected) << describe(actual) << " instead of " << describe(c.expected);
  }
}

// Each dotted part names a member exactly, case included, and a missing part or a step into a
// non-object gives Null rather than an error. Quotes let one part hold a dot, keywords are allowed
// after the first part, and the integer 2^64-1 reads as its nearest double.
TEST(FilterTest, FieldsReadMembersByExactName) {
  expect_values({
      {"kind", std::string("script")},
      {"\"kind\"", std::string("script")},
      {"KIND", Null{}},
      {"source.objectType", std::string("table")},
      {"\"source\".\"objectType\"", std::string("table")},
      {"source.objectType.length", Null{}},  // a string has no members
      {"nothing.at.all", Null{}},
      {"extensions.select", 7.0},  // later parts may be keywords
      {"extensions.\"dotted.name\"", 1.0},
      {"\"source.objectType\"", Null{}},  // one name holding a dot
      {"planning.wave", 3.0},
      {"inScope", true},
      {"extensions.null", Null{}},
      {"extensions.max", 18446744073709551615.0},
      // Arrays and objects read as their compact JSON text, keys ascending.
      {"dependencies.requiredBy", std::string(R"(["b-2","c-3"])")},
      {"extensions.object", std::string(R"({"a":[true,null],"b":1})")},
  });
}

// Plain quoted strings take '' as their only escape, while E-strings also process backslash
// escapes. Forms the grammar accepts but evaluation does not support parse without error and give
// Null; these include bit and hex strings, dollar quoting, hex numbers and placeholders. 1e400
// overflows to infinity rather than failing.
TEST(FilterTest, LiteralsAndTheirNullForms) {
  expect_values({
      {"1.5", 1.5},
      {".5e1", 5.0},
      {"1e400", std::numeric_limits<double>::infinity()},
      {"'it''s'", std::string("it's")},
      {"'a\\nb'", std::string("a\\nb")},  // no escapes in a plain string
      {"E'a\\nb\\'c'", std::string("a\nb'c")},
      {"N'x'", std::string("x")},
      {"TRUE", true},
      {"false", false},
      {"NULL", Null{}},
      {"(kind)", std::string("script")},
      {"X'FF'", Null{}},
      {"B'01'", Null{}},
      {"R'x'", Null{}},
      {"U&'x'", Null{}},
      {"Q'[x]'", Null{}},
      {"$$x$$", Null{}},
      {"$tag$x$tag$", Null{}},
      {"\"\"\"x\"\"\"", Null{}},
      {"0x1F", Null{}},
      {"$1", Null{}},
      {"?", Null{}},
      {":name", Null{}},
  });
}

// Arithmetic, functions, casts, CASE, subqueries, arrays and other SQL forms parse but evaluate to
// Null, which is falsy. Unary minus is among them, so -1 is Null and never equals a stored -1.
TEST(FilterTest, UnsupportedFormsAreNull) {
  expect_values({
      {"-1", Null{}},
      {"+1", Null{}},
      {"1 + 1", Null{}},
      {"7 % 2 * 3 / 1 - 1", Null{}},
      {"kind || 'x'", Null{}},
      {"1 <=> 1", Null{}},
      {"kind IS DISTINCT FROM 'x'", Null{}},
      {"kind IS NOT DISTINCT FROM 'script'", Null{}},
      {"kind IS UNKNOWN", Null{}},
      {"kind IS NOT UNKNOWN", Null{}},
      {"LOWER(kind)", Null{}},
      {"COUNT(DISTINCT kind)", Null{}},
      {"CAST(kind AS VARCHAR(10))", Null{}},
      {"kind::text", Null{}},
      {"kind::timestamp with time zone[]", Null{}},
      {"CASE WHEN kind = 'script' THEN 1 ELSE 0 END", Null{}},
      {"CASE kind WHEN 'script' THEN 1 END", Null{}},
      {"kind SIMILAR TO 's%'", Null{}},
      {"kind RLIKE 's.*'", Null{}},
      {"kind NOT REGEXP 's'", Null{}},
      {"planning.wave = ANY (SELECT 1)", Null{}},
      {"kind != ALL ('script')", Null{}},
      {"kind IN (SELECT kind FROM t WHERE x = 1)", Null{}},
      {"EXISTS (SELECT 1)", Null{}},
      {"NOT EXISTS (SELECT 1)", Null{}},
      {"(SELECT 1)", Null{}},
      {"(1, 2)", Null{}},
      {"ARRAY[1, 2]", Null{}},
      {"[1, 2]", Null{}},
      {"INTERVAL '1' DAY", Null{}},
      {"kind[1]", Null{}},
      {"kind[1:2]", Null{}},
      {"DATE '2020-01-01'", Null{}},
      {"kind COLLATE \"C\"", Null{}},
      {"1 XOR 0", Null{}},
      {"7 DIV 2", Null{}},
      {"source.*", Null{}},
  });
}

// Null, zero, the empty string and false are falsy and anything else is truthy. AND, OR and NOT
// give a bool in every case here, so kind AND NULL is false rather than unknown. NOT binds looser
// than IS and = but tighter than AND, so NOT kind = 'script' AND TRUE is (NOT true) AND TRUE,
// which is false. AND binds tighter than OR, so the unparenthesised case is false OR (true AND
// true), which is true.
TEST(FilterTest, LogicalOperatorsUseTruthiness) {
  expect_values({
      {"NOT kind", false},
      {"NOT NULL", true},
      {"NOT 0", true},
      {"NOT ''", true},
      {"nothing IS NULL", true},
      {"kind IS NOT NULL", true},
      {"NULL IS FALSE", true},
      {"NULL IS NOT TRUE", true},
      {"'' IS TRUE", false},
      {"'x' IS NOT FALSE", true},
      {"0 IS FALSE", true},
      {"'NaN' IS TRUE", true},  // a NaN is truthy
      {"kind AND NULL", false},
      {"1 AND 'x'", true},
      {"NULL OR 2", true},
      {"0 OR ''", false},
      {"0.0 OR FALSE", false},
      {"NOT files.converted IS NULL", true},  // NOT binds looser than IS
      {"NOT kind = 'etl'", true},
      {"NOT kind = 'script' AND TRUE", false},
      {"kind = 'etl' OR kind = 'script' AND planning.wave = 3", true},
      {"(kind = 'etl' OR kind = 'script') AND planning.wave = 4", false},
      {"kind like 's%' and not kind is null", true},
  });
}

// When both sides read as numbers, text included, they compare as doubles: '3.0' equals 3, TRUE
// counts as 1, and '10' < '9' is false because 10 > 9. 1 = 1 = 1 groups from the left into TRUE =
// 1, which is true. Text with a leading space or a 0x prefix is not read as a number, so it
// compares as text.
TEST(FilterTest, ComparisonsAreNumericWhenBothSidesReadAsNumbers) {
  expect_values({
      {"planning.wave = 3", true},
      {"planning.wave = '3'", true},
      {"planning.wave = '3.0'", true},
      {"'1e3' = 1000", true},
      {"TRUE = 1", true},
      {"'10' < '9'", false},
      {"'inf' > 1e308", true},
      {"'-Infinity' < 0", true},
      {"extensions.negativeZero = 0", true},
      {"planning.topologicalRank < 0", true},
      {"planning.topologicalRank = '-1'", true},
      {"planning.topologicalRank = -1", false},  // -1 is Null
      {"1 = 1 = 1", true},
      // Otherwise text forms compare byte by byte.
      {"inScope = 'true'", true},
      {"inScope = 'yes'", false},
      {"'ab' < 'abc'", true},
      {"'x10' < 'x9'", true},
      {"5 < 'abc'", true},
      {"extensions.spaced = 3", false},
      {"extensions.hex = 16", false},
      {"'\u00e9' > 'z'", true},  // UTF-8 bytes, not code units
      // Null and NaN are incomparable: only != and <> hold.
      {"nothing = nothing", false},
      {"NULL = NULL", false},
      {"NULL < 1", false},
      {"NULL >= 1", false},
      {"nothing != 1", true},
      {"nothing <> NULL", true},
      {"extensions.nan = extensions.nan", false},
      {"'NaN' <= 1", false},
      {"'nan' != 'NaN'", true},
  });
}

TEST(FilterTest, InComparesTextForms) {
  expect_values({
      {"kind IN ('script', 'etl')", true},
      {"kind NOT IN ('script')", false},
      {"kind NOT IN (NULL, 'x')", true},
      {"kind IN ()", false},
      {"nothing IN (NULL)", false},
      {"nothing NOT IN ('x')", false},
      {"planning.wave IN ('3')", true},
      {"planning.wave IN ('3.0')", false},
      {"1 IN ('1')", true},
      {"inScope IN ('true')", true},
      {"'NaN' IN ('NaN')", true},
      {"extensions.half IN ('0.5')", true},
      {"extensions.big IN ('100000000000000000000')", true},
      {"extensions.tiny IN ('0.0000001')", true},
      {"extensions.negativeZero IN ('-0')", true},
      {"extensions.negativeZero IN (0)", false},
      {"1e400 IN ('inf')", true},
  });
}

// A number's text form has the fewest digits that read back as the same double, padded with
// zeros and never with an exponent, wherever text forms are compared.
TEST(FilterTest, NumbersTakeTheirShortestPlainTextForm) {
  // The shortest round-trip digits of 1e23 are a 1 followed by 23 zeros, so it matches that text,
  // written without an exponent. 2^64 is 18446744073709551616, but its shortest round-trip digits
  // are 18446744073709552; padded with three zeros, only '18446744073709552000' matches.
  expect_values({
      {"extensions.e23 IN ('100000000000000000000000')", true},
      {"1e23 IN ('100000000000000000000000')", true},
      {"extensions.e23 LIKE '1%0'", true},
      {"extensions.e23 BETWEEN '1' AND '2x'", true},
      {"extensions.small IN ('0.00000015')", true},
      {"extensions.small LIKE '0.00000015'", true},
      {"extensions.whole IN ('123')", true},
      {"extensions.whole LIKE '123'", true},
      {"extensions.tenth IN ('0.1')", true},
      {"extensions.tenth < '0.1x'", true},
      {"extensions.negativeBig LIKE '-250000000000000000000'", true},
      {"extensions.max IN ('18446744073709552000')", true},  // the nearest double is 2^64
      {"extensions.max IN ('18446744073709551616')", false},
  });
}

// With all three numeric, 1 <= 3 <= 3 holds. Once any bound is not a number, all three compare as
// text, so '10' BETWEEN 9 AND 'x' fails because "10" sorts before "9". A Null or NaN anywhere
// makes BETWEEN false and NOT BETWEEN true.
TEST(FilterTest, BetweenIsNumericOnlyWhenAllThreeAre) {
  expect_values({
      {"planning.wave BETWEEN 1 AND 3", true},
      {"planning.wave BETWEEN 4 AND 9", false},
      {"planning.wave NOT BETWEEN 4 AND 9", true},
      {"3 BETWEEN 3 AND 3", true},
      {"planning.wave BETWEEN '1' AND 2", false},
      {"'b' BETWEEN 'a' AND 'c'", true},
      {"'b' BETWEEN 1 AND 'c'", true},  // "1" <= "b" <= "c" as text
      {"'10' BETWEEN 9 AND 'x'", false},
      {"nothing BETWEEN 1 AND 2", false},
      {"nothing NOT BETWEEN 1 AND 2", true},
      {"'b' BETWEEN NULL AND 'c'", false},
      {"'NaN' BETWEEN 0 AND 1", false},
      {"'NaN' NOT BETWEEN 0 AND 1", true},
  });
}

// LIKE must match the whole text, case matters, and % and _ count characters rather than bytes.
// Without an ESCAPE clause a backslash is an ordinary character. Each NOT form is the plain
// negation of the positive result, so a Null side makes LIKE false and NOT LIKE true. Numbers and
// arrays are matched through their text forms.
TEST(FilterTest, LikeMatchesWholeTextsByCharacter) {
  expect_values({
      {"kind LIKE 's%'", true},
      {"kind LIKE 'S%'", false},
      {"kind LIKE 'scrip'", false},
      {"kind LIKE '%rip%'", true},
      {"kind LIKE 's_r_p_'", true},
      {"kind LIKE '%%%t'", true},
      {"'' LIKE '%'", true},
      {"'' LIKE '_'", false},
      {"extensions.sharp LIKE 'stra_e'", true},  // "ß" is one character of two bytes
      {"'a\\b' LIKE 'a\\b'", true},
      {"'a\\%' LIKE 'a\\%'", true},
      {"'ab' LIKE 'a\\%'", false},  // no escape character: the backslash must match itself
      {"planning.wave LIKE '3'", true},
      {"dependencies.requiredBy LIKE '%\"b-2\"%'", true},
      {"dependencies.requiredBy LIKE '%\"b-\"%'", false},
      {"nothing LIKE '%'", false},
      {"nothing NOT LIKE 'e%'", true},
      {"kind LIKE NULL", false},
      {"kind NOT LIKE NULL", true},
      {"kind LIKE 's%' ESCAPE '!'", true},
      {"kind LIKE ANY ('s%')", false},
      {"kind NOT LIKE ANY ('s%')", true},
      // ILIKE lower-cases both sides with the full Unicode mapping.
      {"kind ILIKE 'SCRIPT'", true},
      {"source.name ILIKE 'usp_%'", true},
      {"'usp1x' ILIKE 'USP_%'", true},
      {"kind NOT ILIKE 'S%'", false},
      {"extensions.capital ILIKE 'i_'", true},  // U+0130 lowers to "i" and a combining dot
      {"extensions.capital ILIKE 'i'", false},
      {"extensions.sigma ILIKE '\u03b1\u03c2'", true},  // a final sigma
      {"extensions.sharp ILIKE 'STRASSE'", false},      // lower-casing, not case folding
  });
}

// Only the first statement's expression is evaluated. ORDER BY, GROUP BY, LIMIT and similar
// clauses, and any later statements, are parsed and then ignored, and comments may nest.
TEST(FilterTest, ClausesAfterTheExpressionAndFurtherStatementsAreIgnored) {
  expect_values({
      {"kind = 'script' ORDER BY id LIMIT 1", true},
      {"kind = 'script' GROUP BY kind, id HAVING COUNT(*) > 1 ORDER BY id DESC NULLS LAST, kind "
       "LIMIT 5 OFFSET 2",
       true},
      {"kind = 'script' OFFSET 1 ROWS FETCH FIRST 2 ROWS ONLY", true},
      {"kind = 'etl'; SELECT 1", false},
      {"kind = 'script'; SELECT a FROM t JOIN u ON t.x = u.y WHERE b; ;", true},
      {"kind = 'script';", true},
      {"kind = 'script' -- and a comment", true},
      {"/* one /* nested */ comment */ kind\n=\t'script'", true},
  });
}

// Units named by what they are; the cases list the names of the units each filter selects.
struct SelectionCase {
  // Filter text, followed by the names of the selected units, separated by single spaces in the
  // order of the units list.
  std::string_view where;
  std::string_view selected;
};

TEST(FilterTest, SelectsUnitsWhoseValueIsTruthy) {
  // Four small units, each missing different fields, so the cases show how absent members behave
  // across a whole selection; bare has no members at all.
  const std::vector<std::pair<std::string_view, nlohmann::json>> units = {
      {"table", document(R"({"kind": "databaseObject", "inScope": true,
                            "source": {"objectType": "table", "name": "USP_Load"},
                            "planning": {"wave": 3, "topologicalRank": -1},
                            "files": {"converted": {"path": "a.sql"}}})")},
      {"script", document(R"({"kind": "script", "inScope": false, "source": {"name": "usp1x"},
                             "planning": {"wave": 1}})")},
      {"etl", document(R"({"kind": "etl", "inScope": true, "planning": {"wave": 5},
                          "dependencies": {"requiredBy": ["B"]}})")},
      {"bare", document("{}")},
  };
  // bare is selected when a filter is truthy on Null members, as with NOT LIKE and NOT BETWEEN,
  // and by constant truthy filters such as 1 and 'x'.
  const std::vector<SelectionCase> cases = {
      {"source.objectType = 'table'", "table"},
      {"SOURCE.OBJECTTYPE = 'table'", ""},
      {"planning.wave <= 3", "table script"},
      {"planning.wave = '3'", "table"},
      {"planning.topologicalRank = -1", ""},
      {"planning.topologicalRank < 0", "table"},
      {"files.converted IS NOT NULL", "table"},
      {"NOT files.converted IS NULL", "table"},
      {"kind IN ('script', 'etl')", "script etl"},
      {"kind NOT IN ('script')", "table etl"},
      {"kind NOT LIKE 'e%'", "table script bare"},
      {"source.name ILIKE 'usp_%'", "table script"},
      {"dependencies.requiredBy LIKE '%\"B\"%'", "etl"},
      {"inScope", "table etl"},
      {"inScope = 1", "table etl"},
      {"inScope = 'true'", "table etl"},
      {"inScope = 'yes'", ""},
      {"planning.wave BETWEEN 1 AND 2", "script"},
      {"planning.wave NOT BETWEEN 1 AND 2", "table etl bare"},
      {"1", "table script etl bare"},
      {"0", ""},
      {"NULL", ""},
      {"'x'", "table script etl bare"},
      {"LOWER(kind) = 'script'", ""},
      {"kind = 'script' ORDER BY id LIMIT 1", "script"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    std::string selected;
    for (const auto& [name, unit] : units) {
      // selects applies the same truthiness rule to the filter's value that the logical operators
      // use.
      if (!selects(c.where, unit)) continue;
      // Names are joined with one space so the result compares with a single expected string, and
      // no match leaves it empty.
      if (!selected.empty()) selected += ' ';
      selected += name;
    }
    EXPECT_EQ(selected, c.selected);
  }
}

struct ErrorCase {
  std::string_view where;
  std::string_view message;
};

TEST(FilterTest, ParseFailuresAreFilterErrors) {
  // Every parse failure message starts with this prefix, followed by the parser's own text and a
  // position.
  constexpr std::string_view kParse = "Filter error: Failed to parse filter expression: ";
  const std::vector<ErrorCase> cases = {
      {"", "sql parser error: expected an expression, found end of input at line 1, column 23"},
      {"   ", "sql parser error: expected an expression, found end of input at line 1, column 26"},
      {"kind =",
       "sql parser error: expected an expression, found end of input at line 1, column 29"},
      {"kind = 'a'\nAND",
       "sql parser error: expected an expression, found end of input at line 2, column 4"},
      {"kind = 'a' garbage",
       "sql parser error: expected end of statement, found garbage at line 1, column 34"},
      {"(kind = 'a'", "sql parser error: expected \")\", found end of input at line 1, column 34"},
      {"kind = 'a')", "sql parser error: expected end of statement, found ) at line 1, column 33"},
      {"kind = 'open", "sql parser error: unterminated string literal at line 1, column 30"},
      {"\"kind = 1", "sql parser error: unterminated quoted identifier at line 1, column 23"},
      {"$$x", "sql parser error: unterminated string literal at line 1, column 23"},
      {"kind /* x", "sql parser error: unterminated comment at line 1, column 28"},
      {"kind = 1 # 2", "sql parser error: unexpected character \"#\" at line 1, column 32"},
      {"kind IS 3",
       "sql parser error: expected NULL, TRUE, FALSE, UNKNOWN or DISTINCT FROM, found 3 at line 1, "
       "column 31"},
      {"\u00e9 = 'x' AND",
       "sql parser error: expected an expression, found end of input at line 1, column 34"},
      {"source. = 1",
       "sql parser error: expected a name after \".\", found = at line 1, column 31"},
      {"kind = 'a'; DROP TABLE x",
       "sql parser error: expected a query, found DROP at line 1, column 35"},
      {"kind = 'a'; SELECT",
       "sql parser error: expected an expression, found end of input at line 1, column 41"},
      {"kind BETWEEN 1", "sql parser error: expected AND, found end of input at line 1, column 37"},
      {"select = 1", "sql parser error: expected an expression, found select at line 1, column 23"},
      {"CASE WHEN 1 THEN 2",
       "sql parser error: expected END, found end of input at line 1, column 41"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(parse_error(c.where), std::string(kParse) + std::string(c.message));
  }
  // Set operations parse but are rejected as an unexpected query structure, and that message has
  // no parse prefix.
  EXPECT_EQ(parse_error("kind = 'script' UNION SELECT 1"),
            "Filter error: Unexpected query structure");
  EXPECT_EQ(parse_error("kind = 'script' EXCEPT (SELECT 1) ORDER BY 1"),
            "Filter error: Unexpected query structure");
}

}  // namespace
}  // namespace vemo::filter
